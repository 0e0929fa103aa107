// The per-draw walk of the pending memory fills on the software device under a private X display,
// validation off: every draw applies the pending fills to its target, and fills that cover nothing stay
// in the list, so the walk over 0, 16 and the full 1,024 such fills is what each draw pays.

#include <benchmark/benchmark.h>

#include "bench_vulkan_renderer.h"
#include "fast/backends/vulkan/pica_targets/gfx_vulkan_pica_target_state.h"

namespace Fast {

struct GfxRenderingAPIVulkanPicaFillTestAccess {
    using R = GfxRenderingAPIVulkan;
    static R::NativePicaRenderTarget& Target(R& r, const R::NativePicaRenderTargetKey& key) {
        return r.GetOrCreateNativePicaRenderTarget(key, 0, 0);
    }
    static void Pend(R& r, const Renderer3ds::PicaMemoryFillView& fill) { r.mPicaTargets->mPendingPicaMemoryFills.Submit(fill); }
    static std::size_t Pending(R& r) { return r.mPicaTargets->mPendingPicaMemoryFills.Size(); }
    static void Apply(R& r, R::NativePicaRenderTarget& target) { r.ApplyPendingNativePicaMemoryFills(target); }
};

}  // namespace Fast

namespace {

using Access = Fast::GfxRenderingAPIVulkanPicaFillTestAccess;

void BM_ApplyPendingFillsThatCoverNothing(benchmark::State& state) {
    setenv("TAVRO_GRAPHICS_NRI_SWAPCHAIN", "0", 1);
    WithBenchRenderer("pica fill bench", [&](Fast::GfxRenderingAPIVulkan& renderer) {
        const Fast::GfxRenderingAPIVulkan::NativePicaRenderTargetKey key{1, 0x18000000, 0x18100000, 320, 240, 0, 3,
                                                                          1000};
        auto& target = Access::Target(renderer, key);
        // Half in another namespace, half ranges inside the colour buffer that never cover it whole.
        const auto count = static_cast<std::uint32_t>(state.range(0));
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint64_t ns = (i & 1) != 0 ? 2 : 1;
            Access::Pend(renderer, {ns, 0x18000000 + i * 16, 0x18000000 + i * 16 + 8, i, 0x0001});
        }
        for (auto _ : state) Access::Apply(renderer, target);
        if (Access::Pending(renderer) != count) state.SkipWithError("a fill was consumed");
    });
}
BENCHMARK(BM_ApplyPendingFillsThatCoverNothing)->Arg(0)->Arg(16)->Arg(1024);

}  // namespace
