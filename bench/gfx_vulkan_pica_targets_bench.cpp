// Native PICA render targets of the Vulkan backend on the software device under a private X display,
// validation off: the per-draw lookup of an existing target among sixteen, and the full reset that a
// change of internal resolution scale stalls on, with four targets to rebuild.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <memory>

#include "fast/backends/gfx_sdl2/gfx_window_backend_sdl2.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "tavro_test/virtual_display.h"
#include "tavro_test/vulkan_test_context.h"

namespace Fast {

// Times finding a render target that already exists and resetting a renderer that holds four.
// WithRenderer builds the display, window and renderer for each run, and TargetKey supplies
// distinct keys, so both benchmarks fill the renderer through the same get-or-create call that the
// lookup then measures.
struct GfxRenderingAPIVulkanPicaTargetTestAccess {
    using R = GfxRenderingAPIVulkan;
    static R::NativePicaRenderTarget& Target(R& r, const R::NativePicaRenderTargetKey& key) {
        return r.GetOrCreateNativePicaRenderTarget(key, 0, 0);
    }
    static void Reset(R& r) { r.ResetNativePicaRenderTargets(true); }
};

}  // namespace Fast

namespace {

using Access = Fast::GfxRenderingAPIVulkanPicaTargetTestAccess;
using Key = Fast::GfxRenderingAPIVulkan::NativePicaRenderTargetKey;

// Neighbouring keys lie 0x40000 apart in both address ranges. Index 15 gives 0x183C0000 in the
// first range, just below the second range's start at 0x18400000; index 16 would land on it, so
// keep indices below 16.
Key TargetKey(std::uint32_t index) {
    return Key{1, 0x18000000u + index * 0x40000u, 0x18400000u + index * 0x40000u, 64, 64, 0, 3, 1000};
}

template <typename Body>
void WithRenderer(benchmark::State& state, Body body) {
    tavro_test::PrepareGpuTestEnvironment();
    // Cleared after the environment is prepared, so that a value set there does not remain.
    unsetenv("TAVRO_VULKAN_VALIDATION");
    setenv("TAVRO_GRAPHICS_NRI_SWAPCHAIN", "0", 1);
    tavro_test::VirtualDisplay display;
    auto window = std::make_unique<Fast::GfxWindowBackendSDL2>();
    window->Init("pica target bench", "Vulkan", false, 320, 240, 0, 0);
    {
        // The renderer holds a raw pointer to the window, so this inner block ends its life before
        // the window is destroyed.
        Fast::GfxRenderingAPIVulkan renderer(window.get());
        renderer.Init();
        body(state, renderer);
        renderer.Shutdown();
    }
    window->Destroy();
}

void BM_LookupExistingTargetAmongSixteen(benchmark::State& state) {
    WithRenderer(state, [](benchmark::State& s, Fast::GfxRenderingAPIVulkan& renderer) {
        for (std::uint32_t i = 0; i < 16; ++i) Access::Target(renderer, TargetKey(i));
        std::uint32_t next = 0;
        for (auto _ : s) {
            benchmark::DoNotOptimize(&Access::Target(renderer, TargetKey(next)));
            // 5 and 16 share no factor, so the walk 0, 5, 10, 15, 4 and so on visits all sixteen
            // keys before repeating and never asks for the same target twice in a row.
            next = (next + 5) % 16;
        }
        s.SetItemsProcessed(s.iterations());
    });
}

void BM_ResetWithFourTargets(benchmark::State& state) {
    WithRenderer(state, [](benchmark::State& s, Fast::GfxRenderingAPIVulkan& renderer) {
        for (auto _ : s) {
            s.PauseTiming();
            // Asking for the same four keys before each reset gives every timed call the same set,
            // whatever the previous reset left.
            for (std::uint32_t i = 0; i < 4; ++i) Access::Target(renderer, TargetKey(i));
            s.ResumeTiming();
            Access::Reset(renderer);
        }
    });
}

BENCHMARK(BM_LookupExistingTargetAmongSixteen)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_ResetWithFourTargets)->Unit(benchmark::kMillisecond);

}  // namespace
