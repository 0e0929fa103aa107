// The CPU cost of one presentation on the software device under a private X display, validation off,
// with every effect pass unavailable: the display graph plans, binds, letterboxes and records the
// scanout of a 240 x 400 display image. Frame start and end, and the first frame that makes the display
// image and the scanout pipelines, are outside the timing.

#include <benchmark/benchmark.h>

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
        Fast::Renderer3ds::PicaDisplayTransferView view;
        view.completion_id = 1;
        view.target_namespace = 1;
        view.input_physical_address = 0x18000000;
        view.output_physical_address = 0x1F000000;
        view.input_width = view.output_width = 240;
        view.input_height = view.output_height = 400;
        std::string error;
        // The first frame makes the display image and, with the first presentation, the scanout pipelines.
        renderer.StartFrame();
        bool ready = renderer.SubmitPicaDisplayTransfer(view, &error);
        view.present = true;
        ready = ready && renderer.SubmitPicaDisplayTransfer(view, &error);
        renderer.EndFrame();
        renderer.FinishRender();
        if (!ready) state.SkipWithError(error.c_str());
        for (auto _ : state) {
            state.PauseTiming();
            renderer.StartFrame();
            state.ResumeTiming();
            if (!renderer.SubmitPicaDisplayTransfer(view, &error)) {
                state.SkipWithError(error.c_str());
                break;
            }
            state.PauseTiming();
            renderer.EndFrame();
            renderer.FinishRender();
            state.ResumeTiming();
        }
    });
}
BENCHMARK(BM_PresentDisplayImage)->Unit(benchmark::kMicrosecond)->Iterations(30);

}  // namespace
