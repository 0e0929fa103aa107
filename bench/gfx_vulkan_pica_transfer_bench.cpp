// The CPU cost of one presentation on the software device under a private X display, validation off,
// with every effect pass unavailable: the display graph plans, binds, letterboxes and records the
// scanout of a 240 x 400 display image. Frame start and end, and the first frame that makes the display
// image and the scanout pipelines, are outside the timing.

#include <benchmark/benchmark.h>

#include "bench_display_transfer.h"
#include "bench_vulkan_renderer.h"

namespace Fast {

struct GfxRenderingAPIVulkanPicaTransferTestAccess {
    using R = GfxRenderingAPIVulkan;
    static R::NativePicaRenderTarget& Target(R& r, const R::NativePicaRenderTargetKey& key) {
        return r.GetOrCreateNativePicaRenderTarget(key, 0, 0);
    }
};

}  // namespace Fast

namespace {

using Access = Fast::GfxRenderingAPIVulkanPicaTransferTestAccess;

void BM_PresentDisplayImage(benchmark::State& state) {
    setenv("TAVRO_GRAPHICS_NRI_SWAPCHAIN", "0", 1);
    WithBenchRenderer("pica transfer bench", [&](Fast::GfxRenderingAPIVulkan& renderer) {
        Access::Target(renderer, {1, 0x18000000, 0x18100000, 240, 400, 0, 3, 1000});
        TimeDisplayTransferPresentations(state, renderer);
    });
}
BENCHMARK(BM_PresentDisplayImage)->Unit(benchmark::kMicrosecond)->Iterations(30);

}  // namespace
