// What PBR materials of a texture pack cost: the worker's rebuild of a pack of 2,000 materials, each
// with a descriptor, a normal and an ORM map, and on the render thread the lookup of a loaded
// material (the render thread only looks up and queues).
// Targets: rebuild under 1 s; resolve of a loaded material under 200 ns.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tavro_native/texturepack/razizi_texture_identity.h"
#include "tavro_native/texturepack/razizi_texture_pack_impl.h"
#include "tavro_native/texturepack/razizi_texture_png.h"

namespace {

namespace fs = std::filesystem;
using Tavro::Renderer::RaziziResolveStatus;
using Tavro::Renderer::RaziziTexturePackConfiguration;
using Impl = Tavro::Renderer::RaziziTexturePackRuntime::Impl;

constexpr int kMaterials = 2000;
// Material i gets the hash kFirstHash + i, so the pack covers 0x5000 to 0x57CF without a gap or a
// duplicate.
constexpr std::uint64_t kFirstHash = 0x5000;

// A pack of kMaterials materials in 20 sub-folders, with the pack's replacement for each.
class MaterialPack {
public:
    MaterialPack() {
        // mkdtemp writes the final name over the X characters in place, hence a mutable string.
        // root_ is set only once the folder exists, which is what the destructor tests.
        std::string folder = (fs::temp_directory_path() / "tavro_pbr_material_bench_XXXXXX").string();
        if (!mkdtemp(folder.data())) return;
        root_ = folder;
        fs::create_directories(Pack());
        std::ofstream(Pack() / "pack.json") << R"({"options": {"use_new_hash": true}})";
        const std::vector<std::uint8_t> pixels(4 * 4 * 4, 128);
        // The source picture lies beside the pack folder, not in it, so it is no part of the pack.
        // It is encoded once and then copied three times per material.
        const fs::path image = root_ / "image.png";
        Tavro::Renderer::WriteRaziziTexturePng(image, 4, 4, pixels);
        for (int i = 0; i < kMaterials; ++i) {
            const std::uint64_t hash = kFirstHash + static_cast<std::uint64_t>(i);
            // 2,000 materials over 20 folders make 100 in each; material 27 (hash 0x501B) goes to
            // group7.
            const fs::path sub = Pack() / ("group" + std::to_string(i % 20));
            fs::create_directories(sub);
            const std::string name = Tavro::Renderer::Hex16(hash);
            fs::copy_file(image, sub / Tavro::Renderer::MakeRaziziTextureFilename(4, 4, hash, 0, 0));
            fs::copy_file(image, sub / (name + "_n.png"));
            fs::copy_file(image, sub / (name + "_orm.png"));
            // The temporary stream closes at the end of the statement, so each descriptor is
            // complete on disk before a runtime reads the pack.
            std::ofstream(sub / (name + ".material.json"))
                << R"({"schema": "corvane.pbr-material", "version": 1, "normal": {"scale": 1.5},)"
                << R"( "orm": {"roughnessFactor": 0.5, "minimumRoughness": 0.05}, "specularLevel": 1.2,)"
                << R"( "seamSoftening": {"enabled": true, "channels": {"emissive": true}}})";
        }
    }
    ~MaterialPack() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        if (!root_.empty()) fs::remove_all(root_, ignored);
    }
    fs::path Pack() const { return root_ / "pack"; }
    RaziziTexturePackConfiguration Configuration() const {
        RaziziTexturePackConfiguration configuration;
        configuration.loadCustomTextures = true;
        configuration.userDirectory = root_;
        configuration.loadDirectory = Pack();
        return configuration;
    }

private:
    fs::path root_;
};

// Has the shape of getenv but finds nothing, whatever name it is asked for; both benchmarks hand
// it to their runtime.
const char* NoVariable(const char*) {
    return nullptr;
}

void BM_RebuildTwoThousandMaterials(benchmark::State& state) {
    // Declared before the runtime, so it is destroyed after it: the folder stays on disk for as
    // long as the runtime exists.
    MaterialPack pack;
    Impl runtime({}, NoVariable);
    runtime.Configure(pack.Configuration());
    // Lets the build started by Configure finish first, so that the loop times reloads alone.
    runtime.WaitUntilIdle();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        runtime.Reload();
        // The rebuild runs on the worker, so an iteration ends when the runtime is idle, not when
        // Reload returns. The span is measured by hand because the CPU time of this thread would
        // leave the worker's share out.
        runtime.WaitUntilIdle();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    const auto status = runtime.Snapshot();
    // Looks at the state after the last reload: a pack that was indexed only in part would give a
    // time that is too short.
    if (status.indexedMaterials != kMaterials || status.failedMaterialCount != 0) {
        state.SkipWithError(("the materials were not indexed: " + status.lastError).c_str());
    }
}
BENCHMARK(BM_RebuildTwoThousandMaterials)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ResolveLoadedMaterial(benchmark::State& state) {
    MaterialPack pack;
    Impl runtime({}, NoVariable);
    runtime.Configure(pack.Configuration());
    runtime.WaitUntilIdle();
    // Material 7, hash 0x5007, stored in group7.
    const std::uint64_t hash = kFirstHash + 7;
    // Read once the runtime is idle and used for every lookup; nothing reloads the pack in
    // between.
    const std::uint64_t generation = runtime.Generation();
    (void)runtime.ResolveMaterialOrQueue(hash, generation);
    runtime.WaitUntilIdle();
    // The call above queues the load and the wait lets it finish, so this second lookup has to
    // report Ready. If it does not, SkipWithError makes the loop below run no iterations, and no
    // time for an unloaded material is reported.
    if (runtime.ResolveMaterialOrQueue(hash, generation).status != RaziziResolveStatus::Ready) {
        state.SkipWithError("the material was not loaded");
    }
    for (auto _ : state) benchmark::DoNotOptimize(runtime.ResolveMaterialOrQueue(hash, generation));
}
BENCHMARK(BM_ResolveLoadedMaterial)->Unit(benchmark::kNanosecond);

}  // namespace
