// Cost of the legacy compatibility path on the software device under a private X display,
// validation off: GetOrCreatePipeline when the key is found among 200 pipelines (one ordered-map
// lookup on the key built from the program and the draw state), and CreateAndLoadNewShader of the
// interface's textured program with both stages compiled by shaderc (disk cache off) and read back
// from the disk cache.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "bench_vulkan_renderer.h"
#include "fast/backends/gfx_sdl2/gfx_window_backend_sdl2.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_legacy_draw_state.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_shader_stores.h"
#include "fast/interpreter/cc_features.h"
#include "fast/spirv/shaderc_compiler_contract.h"
#include "tavro_test/virtual_display.h"
#include "tavro_test/vulkan_test_context.h"

namespace Fast {

// The draw state and stores that the legacy setters and configuration fill otherwise.
struct GfxRenderingAPIVulkanLegacyTestAccess {
    using R = GfxRenderingAPIVulkan;
    static std::size_t PipelineCount(R& r) { return r.mLegacy->mPipelines.size(); }
    static Renderer::SpirvCache& SpirvCache(R& r) { return r.mShaderStores->mSpirvCache; }
    static void SetBlend(R& r, const Renderer3ds::NativeBlendState& blend) { r.mLegacy->mBlendState = blend; }
};

}  // namespace Fast

namespace {

using Access = Fast::GfxRenderingAPIVulkanLegacyTestAccess;
namespace fs = std::filesystem;

// The interface overlay's textured program: texture 0 times input 1, with alpha.
constexpr std::uint64_t kTexturedId0 = 0x01080108ull;
constexpr std::uint64_t kTexturedId1 = Fast::CombinerOption::kAlpha;

void BM_GetOrCreatePipelineHit200(benchmark::State& state) {
    WithBenchRenderer("legacy pipeline bench", [&](Fast::GfxRenderingAPIVulkan& renderer) {
        auto* handle = renderer.CreateAndLoadNewShader(kTexturedId0, kTexturedId1);
        const auto& program = *reinterpret_cast<const Fast::VulkanShaderProgram*>(handle);
        // 200 blend states, each its own key; the lookup then asks for one in the middle.
        for (std::uint8_t source = 0; source < 10; ++source) {
            for (std::uint8_t destination = 0; destination < 10; ++destination) {
                for (std::uint8_t enabled = 0; enabled < 2; ++enabled) {
                    Access::SetBlend(renderer, {enabled, 0, 0, source, destination, 1, 0, {}});
                    renderer.GetOrCreatePipeline(program);
                }
            }
        }
        if (Access::PipelineCount(renderer) != 200) state.SkipWithError("expected 200 pipelines");
        Access::SetBlend(renderer, {1, 0, 0, 6, 7, 1, 0, {}});
        for (auto _ : state) benchmark::DoNotOptimize(renderer.GetOrCreatePipeline(program));
        if (Access::PipelineCount(renderer) != 200) state.SkipWithError("the lookup created a pipeline");
    });
}

void BM_CreateAndLoadNewShaderCold(benchmark::State& state) {
    WithBenchRenderer("legacy pipeline bench", [&](Fast::GfxRenderingAPIVulkan& renderer) {
        Access::SpirvCache(renderer).Configure({}, {});  // no disk cache: every call compiles both stages
        for (auto _ : state) benchmark::DoNotOptimize(renderer.CreateAndLoadNewShader(kTexturedId0, kTexturedId1));
    });
}

void BM_CreateAndLoadNewShaderDiskCache(benchmark::State& state) {
    const fs::path folder = fs::temp_directory_path() / ("legacy_bench_cache_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    WithBenchRenderer("legacy pipeline bench", [&](Fast::GfxRenderingAPIVulkan& renderer) {
        Access::SpirvCache(renderer).Configure(folder, Fast::Renderer::ShadercCompilerContract());
        renderer.CreateAndLoadNewShader(kTexturedId0, kTexturedId1);  // stores both entries
        const std::uint64_t hitsBefore = Access::SpirvCache(renderer).Stats().hits;
        for (auto _ : state) benchmark::DoNotOptimize(renderer.CreateAndLoadNewShader(kTexturedId0, kTexturedId1));
        const std::uint64_t hits = Access::SpirvCache(renderer).Stats().hits - hitsBefore;
        if (hits < 2 * static_cast<std::uint64_t>(state.iterations())) state.SkipWithError("not read from disk");
    });
    fs::remove_all(folder);
}

BENCHMARK(BM_GetOrCreatePipelineHit200)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_CreateAndLoadNewShaderCold)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CreateAndLoadNewShaderDiskCache)->Unit(benchmark::kMicrosecond);

}  // namespace
