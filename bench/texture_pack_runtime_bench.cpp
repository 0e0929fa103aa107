// What the texture-pack runtime costs its callers: the worker's rebuild of a 10,000-file pack, and
// on the render thread a resolve of an already decoded 64x64 RGBA8 texture (hash included), a poll,
// and the tail of resolve latencies while rebuilds publish. The resolve path reads no file, so the
// "pack_deleted" runs (the pack folder removed after publishing) answer alike.
// Targets: rebuild under 150 ms; resolve under 10 us; poll under 200 ns; p99 resolve during
// rebuilds under 50 us.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tavro_native/texturepack/razizi_texture_identity.h"
#include "tavro_native/texturepack/razizi_texture_pack_impl.h"
#include "tavro_native/texturepack/razizi_texture_png.h"

namespace {

namespace fs = std::filesystem;
using Tavro::Renderer::RaziziResolveStatus;
using Tavro::Renderer::RaziziTexturePackConfiguration;
using Tavro::Renderer::RaziziTextureRequest;
using Impl = Tavro::Renderer::RaziziTexturePackRuntime::Impl;

constexpr int kPackFiles = 10000;

// A pack of kPackFiles replacement names in 100 sub-folders, plus one real 64x64 image for the
// resolved texture.
class PackFolder {
public:
    PackFolder() : native_(64 * 64 * 4), rgba_(64 * 64 * 4) {
        std::string folder = (fs::temp_directory_path() / "tavro_texture_pack_bench_XXXXXX").string();
        if (!mkdtemp(folder.data())) return;
        root_ = folder;
        for (std::size_t i = 0; i < native_.size(); ++i) native_[i] = static_cast<std::uint8_t>(i * 13);
        fs::create_directories(Pack());
        std::ofstream(Pack() / "pack.json") << R"({"options": {"use_new_hash": true}})";
        for (int i = 0; i < kPackFiles; ++i) {
            const fs::path sub = Pack() / ("group" + std::to_string(i % 100));
            fs::create_directories(sub);
            std::ofstream(sub / Tavro::Renderer::MakeRaziziTextureFilename(64, 64, 0x1000 + i, 0, 0)) << "x";
        }
        Tavro::Renderer::WriteRaziziTexturePng(
            Pack() / Tavro::Renderer::MakeRaziziTextureFilename(64, 64, Tavro::Renderer::ComputeRaziziTextureHash(Request(), true), 0, 0),
            64, 64, rgba_);
    }
    ~PackFolder() {
        std::error_code ignored;
        if (!root_.empty()) fs::remove_all(root_, ignored);
    }
    fs::path Pack() const { return root_ / "pack"; }
    RaziziTextureRequest Request() const {
        return {.width = 64, .height = 64, .format = 0, .mipLevel = 0, .nativeBytes = native_, .rgba8Bytes = rgba_};
    }
    RaziziTexturePackConfiguration Configuration() const {
        RaziziTexturePackConfiguration configuration;
        configuration.loadCustomTextures = true;
        configuration.userDirectory = root_;
        configuration.loadDirectory = Pack();
        return configuration;
    }

private:
    fs::path root_;
    std::vector<std::uint8_t> native_;
    std::vector<std::uint8_t> rgba_;
};

const char* NoVariable(const char*) {
    return nullptr;
}

// A runtime over a fresh pack with the test texture decoded and Ready.
struct ReadyRuntime {
    explicit ReadyRuntime(bool deletePack) : runtime({}, NoVariable) {
        runtime.Configure(pack.Configuration());
        runtime.WaitUntilIdle();
        runtime.ResolveOrQueue(pack.Request());
        runtime.WaitUntilIdle();
        if (deletePack) fs::remove_all(pack.Pack());
    }
    PackFolder pack;
    Impl runtime;
};

void BM_RebuildTenThousandFilePack(benchmark::State& state) {
    PackFolder pack;
    Impl runtime({}, NoVariable);
    runtime.Configure(pack.Configuration());
    runtime.WaitUntilIdle();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        runtime.Reload();
        runtime.WaitUntilIdle();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    if (runtime.Snapshot().indexedTextures != kPackFiles + 1) state.SkipWithError("the pack was not indexed");
}
BENCHMARK(BM_RebuildTenThousandFilePack)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ResolveReady64x64(benchmark::State& state) {
    ReadyRuntime ready(state.range(0) != 0);
    const RaziziTextureRequest request = ready.pack.Request();
    if (ready.runtime.ResolveOrQueue(request).status != RaziziResolveStatus::Ready) state.SkipWithError("not Ready");
    for (auto _ : state) benchmark::DoNotOptimize(ready.runtime.ResolveOrQueue(request));
}
BENCHMARK(BM_ResolveReady64x64)->ArgName("pack_deleted")->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

void BM_PollQueued(benchmark::State& state) {
    ReadyRuntime ready(state.range(0) != 0);
    const std::uint64_t hash = Tavro::Renderer::ComputeRaziziTextureHash(ready.pack.Request(), true);
    if (ready.runtime.PollQueued(hash).status != RaziziResolveStatus::Ready) state.SkipWithError("not Ready");
    for (auto _ : state) benchmark::DoNotOptimize(ready.runtime.PollQueued(hash));
}
BENCHMARK(BM_PollQueued)->ArgName("pack_deleted")->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

// Resolves on this thread while another thread keeps asking for rebuilds of the 10,000-file pack;
// reports the 99th percentile of the resolve times.
void BM_ResolveDuringRebuilds(benchmark::State& state) {
    ReadyRuntime ready(false);
    const RaziziTextureRequest request = ready.pack.Request();
    std::atomic<bool> stop{false};
    std::thread reloader([&] {
        while (!stop.load()) {
            ready.runtime.Reload();
            ready.runtime.WaitUntilIdle();
        }
    });
    std::vector<double> micros;
    micros.reserve(1 << 20);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(ready.runtime.ResolveOrQueue(request));
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    stop.store(true);
    reloader.join();
    std::sort(micros.begin(), micros.end());
    if (!micros.empty()) state.counters["p99_us"] = micros[micros.size() * 99 / 100];
    state.counters["rebuilds"] = static_cast<double>(ready.runtime.Snapshot().generation);
}
BENCHMARK(BM_ResolveDuringRebuilds)->MinTime(2.0)->Unit(benchmark::kMicrosecond);

}  // namespace
