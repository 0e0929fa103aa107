// Savestate cost of the renderer's targets on the software device under a private X display, validation
// off: one capture, and one restore after a reset, of two 1080 x 1920 targets with depth and stencil.
// The reset before each restore is outside the timing.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench_vulkan_renderer.h"

namespace Fast {

struct GfxRenderingAPIVulkanPicaStateTestAccess {
    using R = GfxRenderingAPIVulkan;
    // Makes the target and returns its native extent.
    static std::pair<std::uint32_t, std::uint32_t> MakeTarget(R& r, const R::NativePicaRenderTargetKey& key) {
        const R::NativePicaRenderTarget& target = r.GetOrCreateNativePicaRenderTarget(key, 0, 0);
        return {target.width, target.height};
    }
    static float Scale(R& r) { return r.mInternalResolutionScale; }
};

}  // namespace Fast

namespace {

using Access = Fast::GfxRenderingAPIVulkanPicaStateTestAccess;
using Fast::Renderer3ds::PicaRenderTargetColorSnapshot;

constexpr std::uint16_t kWidth = 1080;
constexpr std::uint16_t kHeight = 1920;

// Two targets at the settings' scale of 1, so their images are the guest extent.
bool MakeTargets(benchmark::State& state, Fast::GfxRenderingAPIVulkan& renderer) {
    if (Access::Scale(renderer) != 1.0f) {
        state.SkipWithError("the renderer does not run at scale 1");
        return false;
    }
    for (const std::uint32_t address : {0x18000000u, 0x18800000u}) {
        const auto extent = Access::MakeTarget(renderer, {1, address, address + 0x400000, kWidth, kHeight, 0, 3, 1000});
        if (extent.first != kWidth || extent.second != kHeight) {
            state.SkipWithError("target extent is not 1080 x 1920");
            return false;
        }
    }
    return true;
}

void BM_PicaColorTargetCapture(benchmark::State& state) {
    setenv("TAVRO_GRAPHICS_NRI_SWAPCHAIN", "0", 1);
    WithBenchRenderer("pica state bench", [&](Fast::GfxRenderingAPIVulkan& renderer) {
        if (!MakeTargets(state, renderer)) return;
        std::vector<PicaRenderTargetColorSnapshot> targets;
        std::string error;
        for (auto _ : state) {
            if (!renderer.CapturePicaColorTargets(targets, &error) || targets.size() != 2) {
                state.SkipWithError(error.c_str());
                break;
            }
            benchmark::DoNotOptimize(targets.data());
        }
    });
}

void BM_PicaColorTargetRestore(benchmark::State& state) {
    setenv("TAVRO_GRAPHICS_NRI_SWAPCHAIN", "0", 1);
    WithBenchRenderer("pica state bench", [&](Fast::GfxRenderingAPIVulkan& renderer) {
        if (!MakeTargets(state, renderer)) return;
        std::vector<PicaRenderTargetColorSnapshot> targets;
        std::string error;
        if (!renderer.CapturePicaColorTargets(targets, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        for (auto _ : state) {
            state.PauseTiming();
            const bool reset = renderer.ResetPicaState(&error);
            state.ResumeTiming();
            if (!reset || !renderer.RestorePicaColorTargets(targets, &error)) {
                state.SkipWithError(error.c_str());
                break;
            }
        }
    });
}

BENCHMARK(BM_PicaColorTargetCapture)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PicaColorTargetRestore)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
