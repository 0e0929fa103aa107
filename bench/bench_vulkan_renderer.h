#pragma once

// A Vulkan renderer on a fresh SDL window under a private X display, validation off and nothing
// presented, for the body of one benchmark.

#include <stdlib.h>

#include <memory>

#include "fast/backends/gfx_sdl2/gfx_window_backend_sdl2.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "tavro_test/virtual_display.h"
#include "tavro_test/vulkan_test_context.h"

template <typename Body>
void WithBenchRenderer(const char* windowTitle, Body body) {
    tavro_test::PrepareGpuTestEnvironment();
    unsetenv("TAVRO_VULKAN_VALIDATION");
    setenv("CORVANE_BENCHMARK_NO_PRESENT", "1", 1);
    tavro_test::VirtualDisplay display;
    auto window = std::make_unique<Fast::GfxWindowBackendSDL2>();
    window->Init(windowTitle, "Vulkan", false, 320, 240, 0, 0);
    {
        Fast::GfxRenderingAPIVulkan renderer(window.get());
        renderer.Init();
        body(renderer);
        renderer.Shutdown();
    }
    window->Destroy();
}
