// Guide attachments of native PICA render targets on the software device under a private X display,
// validation off: the preparation every native pass begin pays on a target whose guides are ready.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "bench_vulkan_renderer.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"

namespace Fast {

struct GfxRenderingAPIVulkanPicaGuideTestAccess {
    using R = GfxRenderingAPIVulkan;
    static R::NativePicaRenderTarget& Target(R& r, const R::NativePicaRenderTargetKey& key) {
        return r.GetOrCreateNativePicaRenderTarget(key, 0, 0);
    }
    static std::uint8_t& Requirements(R& r) { return r.mFrameSettings->attachmentContract; }
    static void Prepare(R& r, R::NativePicaRenderTarget& target) { r.PrepareNativePicaTargetAttachments(target); }
};

}  // namespace Fast

namespace {

using Access = Fast::GfxRenderingAPIVulkanPicaGuideTestAccess;
using Key = Fast::GfxRenderingAPIVulkan::NativePicaRenderTargetKey;

void BM_PrepareAttachmentsOfPreparedTarget(benchmark::State& state) {
    setenv("TAVRO_GRAPHICS_NRI_SWAPCHAIN", "0", 1);
    WithBenchRenderer("pica guide bench", [&](Fast::GfxRenderingAPIVulkan& renderer) {
        Access::Requirements(renderer) = static_cast<std::uint8_t>(state.range(0));
        auto& target = Access::Target(renderer, Key{1, 0x18000000, 0x18100000, 320, 240, 0, 3, 1000});
        Access::Prepare(renderer, target);
        for (auto _ : state) {
            Access::Prepare(renderer, target);
            benchmark::DoNotOptimize(target.guide_set);
        }
        state.SetItemsProcessed(state.iterations());
    });
}

// Base guides only, then with the diffuse albedo guide.
BENCHMARK(BM_PrepareAttachmentsOfPreparedTarget)->Arg(0x3f)->Arg(0x7f)->Unit(benchmark::kNanosecond);

}  // namespace
