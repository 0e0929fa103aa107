// Cost of one empty frame through the Vulkan backend's own frame operations (StartFrame, EndFrame and
// FinishRender with nothing drawn), on the software device under a private X display, validation off,
// vsync off. Presenting mode acquires and presents a swap-chain image; no-present mode
// ("CORVANE_BENCHMARK_NO_PRESENT" "1") renders into the off-screen targets.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <memory>

#include "fast/backends/gfx_sdl2/gfx_window_backend_sdl2.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "tavro_test/virtual_display.h"
#include "tavro_test/vulkan_test_context.h"

namespace {

void RunFrames(benchmark::State& state, bool present) {
    tavro_test::PrepareGpuTestEnvironment();
    unsetenv("TAVRO_VULKAN_VALIDATION");
    setenv("TAVRO_GRAPHICS_NRI_SWAPCHAIN", "0", 1);
    setenv("CORVANE_BENCHMARK_NO_PRESENT", present ? "0" : "1", 1);
    // The settings ask for the window as it is, so the first frame adopts it.
    Fast::Tavro::GraphicsSettingsRuntime& runtime = Fast::Tavro::GraphicsSettingsRuntime::Instance();
    Fast::Tavro::GraphicsSettings settings = runtime.Snapshot();
    settings.Window.Mode = Fast::Tavro::GraphicsWindowMode::Windowed;
    settings.Output.Width = 320;
    settings.Output.Height = 240;
    settings.Presentation.VSync = false;
    runtime.Apply(settings, false);

    tavro_test::VirtualDisplay display;
    auto window = std::make_unique<Fast::GfxWindowBackendSDL2>();
    window->Init("frame bench", "Vulkan", false, 320, 240, 0, 0);
    {
        Fast::GfxRenderingAPIVulkan renderer(window.get());
        renderer.Init();
        for (auto _ : state) {
            renderer.StartFrame();
            renderer.EndFrame();
            renderer.FinishRender();
        }
        state.SetItemsProcessed(state.iterations());
        renderer.Shutdown();
    }
    window->Destroy();
}

void BM_EmptyBackendFrameNoPresent(benchmark::State& state) { RunFrames(state, false); }
void BM_EmptyBackendFramePresented(benchmark::State& state) { RunFrames(state, true); }

BENCHMARK(BM_EmptyBackendFrameNoPresent)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmptyBackendFramePresented)->Unit(benchmark::kMicrosecond);

}  // namespace
