// Resource manager: cache-hit latency, and loading many small zip entries with several workers.
#include <benchmark/benchmark.h>
#include <zip.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "vorn/Context.h"
#include "vorn/resource/ResourceManager.h"

namespace {

// Builds a temporary zip of 1,000 tiny shader entries once per process, then times the resource
// manager reading from it. Each benchmark mounts the archive in a fresh context with a chosen
// worker count and destroys that context at the end. One measures repeated loads of a single
// cached entry; the other empties the cache outside the timing and loads all entries
// asynchronously.
constexpr int kEntries = 1000;

std::string EntryPath(int i) { return "entries/" + std::to_string(i) + ".shd"; }

// A shader resource behind the 64-byte header.
std::string EntryBytes(int i) {
    std::string bytes(64, '\0');
    const std::array<char, 4> type{'D', 'A', 'H', 'S'};  // "SHAD", little-endian
    std::memcpy(bytes.data() + 4, type.data(), type.size());
    // The terminating zero is part of the entry, so entry 0 has 64 + 9 = 73 bytes.
    return bytes + "shader " + std::to_string(i) + '\0';
}

// A zip of kEntries small entries in a folder of its own, removed at exit.
class EntryArchive {
public:
    EntryArchive() {
        // The process id keeps concurrent runs out of each other's folder.
        mFolder = std::filesystem::temp_directory_path() / ("resource_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(mFolder);
        const std::string path = (mFolder / "entries.vkz").string();
        int error = 0;
        zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        // libzip reads the source buffers when the archive is closed, not when they are added, so
        // the strings must stay alive and unchanged until zip_close.
        mBytes.reserve(kEntries);
        for (int i = 0; i < kEntries; ++i) {
            mBytes.push_back(EntryBytes(i));
            // The final 0 leaves the buffer owned by mBytes; libzip does not free it.
            zip_source_t* source = zip_source_buffer(archive, mBytes.back().data(), mBytes.back().size(), 0);
            zip_file_add(archive, EntryPath(i).c_str(), source, ZIP_FL_OVERWRITE);
        }
        zip_close(archive);
    }
    ~EntryArchive() { std::filesystem::remove_all(mFolder); }
    std::string Path() const { return (mFolder / "entries.vkz").string(); }

private:
    std::filesystem::path mFolder;
    std::vector<std::string> mBytes;
};

const EntryArchive& Archive() {
    static const EntryArchive archive;
    return archive;
}

// A fresh context whose resource manager has the given number of workers.
std::shared_ptr<Vorn::ResourceManager> Mount(int workers) {
    Vorn::Context::DestroyInstance();
    Vorn::Context* context = Vorn::Context::CreateUninitializedInstance("bench", "resource_bench", "bench.json");
    // The manager is told how many threads to leave free, not how many to use: with 8 hardware
    // threads and 2 workers, 8 - 1 - 2 = 5.
    const int reserved = static_cast<int>(std::thread::hardware_concurrency()) - 1 - workers;
    context->InitResourceManager({Archive().Path()}, {}, static_cast<uint32_t>(reserved), true);
    return context->GetResourceManager();
}

void BM_CacheHit(benchmark::State& state) {
    const auto manager = Mount(1);
    // This first load fills the cache, so the loop below measures hits only.
    if (!manager->LoadResource(EntryPath(0))) state.SkipWithError("entry did not load");
    for (auto _ : state) benchmark::DoNotOptimize(manager->LoadResource(EntryPath(0)));
    Vorn::Context::DestroyInstance();
}
BENCHMARK(BM_CacheHit);

void BM_LoadSmallZipEntries(benchmark::State& state) {
    const auto manager = Mount(static_cast<int>(state.range(0)));
    std::vector<std::shared_future<std::shared_ptr<Vorn::IResource>>> futures;
    futures.reserve(kEntries);
    for (auto _ : state) {
        state.PauseTiming();
        manager->UnloadResources("entries/*");
        // The futures hold shared pointers to the loaded resources, so they are released too
        // before the next round.
        futures.clear();
        state.ResumeTiming();
        // All requests are queued before the first wait, which lets the workers overlap.
        for (int i = 0; i < kEntries; ++i) futures.push_back(manager->LoadResourceAsync(EntryPath(i)));
        for (const auto& future : futures) {
            if (!future.get()) state.SkipWithError("entry did not load");
        }
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
    Vorn::Context::DestroyInstance();
}
// Real time is used because the loading runs on other threads, which the main thread's CPU time
// would not include.
BENCHMARK(BM_LoadSmallZipEntries)->Arg(1)->Arg(2)->Arg(6)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
