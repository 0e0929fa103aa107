// The CPU cost of one presentation with every stage of the display graph a step that only records a
// bound output: the cost of the stage table, the stage records, the outcome rule and the picture-source
// rule over the plain presentation of a 240 x 400 display image. Frame start and end are outside the
// timing.

#include <benchmark/benchmark.h>

#include "bench_display_transfer.h"
#include "bench_vulkan_renderer.h"
#include "fast/backends/vulkan/display/gfx_vulkan_display_path_state.h"

namespace Fast {

struct GfxRenderingAPIVulkanDisplayGraphTestAccess {
    using R = GfxRenderingAPIVulkan;
    static R::NativePicaRenderTarget& Target(R& r, const R::NativePicaRenderTargetKey& key) {
        return r.GetOrCreateNativePicaRenderTarget(key, 0, 0);
    }
    static Renderer3ds::PicaDisplayStageStep& Step(R& r, Tavro::DisplayEffectPass pass) {
        return r.mDisplayPath->mStageSteps[static_cast<std::size_t>(pass)];
    }
};

}  // namespace Fast

namespace {

using Access = Fast::GfxRenderingAPIVulkanDisplayGraphTestAccess;
using Pass = Fast::Tavro::DisplayEffectPass;

void BM_PresentWithFakeStages(benchmark::State& state) {
    setenv("TAVRO_GRAPHICS_NRI_SWAPCHAIN", "0", 1);
    WithBenchRenderer("display stages bench", [&](Fast::GfxRenderingAPIVulkan& renderer) {
        Access::Target(renderer, {1, 0x18000000, 0x18100000, 240, 400, 0, 3, 1000});
        for (const Pass pass : {Pass::Motion, Pass::AmbientOcclusion, Pass::GlobalIllumination, Pass::HiZ,
                                Pass::WorkingColor, Pass::Reflections, Pass::Composite, Pass::TAA,
                                Pass::TemporalUpscaler, Pass::NIS, Pass::SMAA}) {
            Access::Step(renderer, pass) = [pass](Fast::Renderer3ds::PicaDisplayStageContext& context) {
                Fast::Renderer3ds::PicaDisplayStageRecord& record = context.stages[pass];
                record.attempted = record.bound = true;
                record.width = context.targetWidth;
                record.height = context.targetHeight;
            };
        }
        TimeDisplayTransferPresentations(state, renderer);
    });
}
BENCHMARK(BM_PresentWithFakeStages)->Unit(benchmark::kMicrosecond)->Iterations(30);

}  // namespace
