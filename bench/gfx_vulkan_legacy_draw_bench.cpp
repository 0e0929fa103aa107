// Cost of the legacy drawing interface on the software device under a private X display, validation
// off: a DrawTrianglesCached hit against DrawTriangles for a 6-vertex quad and a 600-vertex mesh (ns a
// draw, recording only), a frame of 1,000 legacy draws from frame start to present (us), and the
// synchronous ReadSwapchainRgba8 of a 1280 x 720 swap chain (ms, the frame's submission included).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "fast/backends/gfx_sdl2/gfx_window_backend_sdl2.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/interpreter/cc_features.h"
#include "tavro_test/virtual_display.h"
#include "tavro_test/vulkan_test_context.h"

namespace {

// Texture 0 as the colour: position and one texture coordinate, 6 floats a vertex.
constexpr std::uint64_t kTexturedId0 = 0x8000ull;
constexpr std::uint64_t kTexturedId1 = 0;
constexpr std::uint64_t kFloatsPerVertex = 6;
// The argument is the vertex count of a draw. Draws recorded into one frame before the benchmark starts the next (the arenas restart with it).
constexpr std::int64_t kDrawsPerFrame = 2000;

template <typename Body>
void WithRenderer(std::uint32_t width, std::uint32_t height, bool present, Body body) {
    tavro_test::PrepareGpuTestEnvironment();
    unsetenv("TAVRO_VULKAN_VALIDATION");
    if (present) {
        unsetenv("CORVANE_BENCHMARK_NO_PRESENT");
    } else {
        setenv("CORVANE_BENCHMARK_NO_PRESENT", "1", 1);
    }
    setenv("TAVRO_GRAPHICS_NRI_SWAPCHAIN", "0", 1);
    tavro_test::VirtualDisplay display;
    auto window = std::make_unique<Fast::GfxWindowBackendSDL2>();
    window->Init("legacy draw bench", "Vulkan", false, width, height, 0, 0);
    {
        Fast::GfxRenderingAPIVulkan renderer(window.get());
        renderer.Init();
        renderer.SetPresentationSettingsHeld(true);
        const std::uint8_t white[4] = {255, 255, 255, 255};
        renderer.SelectTexture(0, renderer.NewTexture());
        renderer.UploadTexture(white, 1, 1);
        body(renderer);
        if (renderer.HasActiveFrame()) renderer.EndFrame();
        renderer.FinishRender();
        renderer.Shutdown();
    }
    window->Destroy();
}

std::vector<float> Mesh(std::int64_t vertices) {
    std::vector<float> floats(static_cast<std::size_t>(vertices) * kFloatsPerVertex);
    for (std::size_t v = 0; v < floats.size() / kFloatsPerVertex; ++v) {
        float* p = &floats[v * kFloatsPerVertex];
        p[0] = static_cast<float>(v % 7) * 0.1f - 0.3f;
        p[1] = static_cast<float>(v % 5) * 0.1f - 0.2f;
        p[2] = 0.5f;
        p[3] = 1.0f;
    }
    return floats;
}

// Calls draw once per iteration, starting a new frame (untimed) every kDrawsPerFrame draws.
template <typename Draw>
void DrawLoop(benchmark::State& state, Fast::GfxRenderingAPIVulkan& renderer, Draw draw) {
    std::int64_t drawn = 0;
    renderer.StartFrame();
    renderer.LoadShader(renderer.CreateAndLoadNewShader(kTexturedId0, kTexturedId1));
    for (auto _ : state) {
        if (drawn == kDrawsPerFrame) {
            state.PauseTiming();
            renderer.EndFrame();
            renderer.FinishRender();
            renderer.StartFrame();
            drawn = 0;
            state.ResumeTiming();
        }
        draw();
        ++drawn;
    }
}

void BM_DrawTriangles(benchmark::State& state) {
    WithRenderer(320, 240, false, [&](Fast::GfxRenderingAPIVulkan& renderer) {
        std::vector<float> mesh = Mesh(state.range(0));
        const std::uint64_t triangles = static_cast<std::uint64_t>(state.range(0)) / 3;
        DrawLoop(state, renderer, [&] { renderer.DrawTriangles(mesh.data(), mesh.size(), triangles); });
    });
}
BENCHMARK(BM_DrawTriangles)->Arg(6)->Arg(600)->Unit(benchmark::kNanosecond);

void BM_DrawTrianglesCachedHit(benchmark::State& state) {
    WithRenderer(320, 240, false, [&](Fast::GfxRenderingAPIVulkan& renderer) {
        const std::vector<float> mesh = Mesh(state.range(0));
        const std::uint64_t triangles = static_cast<std::uint64_t>(state.range(0)) / 3;
        DrawLoop(state, renderer, [&] {
            if (!renderer.DrawTrianglesCached(9, 1, mesh.data(), mesh.size(), triangles)) {
                state.SkipWithError("the cached draw was refused");
            }
        });
    });
}
BENCHMARK(BM_DrawTrianglesCachedHit)->Arg(6)->Arg(600)->Unit(benchmark::kNanosecond);

void BM_FrameOf1000LegacyDraws(benchmark::State& state) {
    WithRenderer(320, 240, false, [&](Fast::GfxRenderingAPIVulkan& renderer) {
        std::vector<float> quad = Mesh(6);
        auto* program = renderer.CreateAndLoadNewShader(kTexturedId0, kTexturedId1);
        for (auto _ : state) {
            renderer.StartFrame();
            renderer.LoadShader(program);
            for (int i = 0; i < 1000; ++i) renderer.DrawTriangles(quad.data(), quad.size(), 2);
            renderer.EndFrame();
            renderer.FinishRender();
        }
    });
}
BENCHMARK(BM_FrameOf1000LegacyDraws)->Unit(benchmark::kMicrosecond);

void BM_ReadSwapchainRgba8At1280x720(benchmark::State& state) {
    WithRenderer(1280, 720, true, [&](Fast::GfxRenderingAPIVulkan& renderer) {
        for (auto _ : state) {
            state.PauseTiming();
            renderer.StartFrame();
            renderer.ClearFramebuffer(true, true);
            state.ResumeTiming();
            std::uint32_t width = 0, height = 0;
            bool bgra = false;
            const std::vector<std::uint8_t> bytes = renderer.ReadSwapchainRgba8(width, height, bgra);
            if (bytes.size() != std::size_t{1280} * 720 * 4) state.SkipWithError("unexpected read-back size");
            benchmark::DoNotOptimize(bytes.data());
            state.PauseTiming();
            renderer.FinishRender();
            state.ResumeTiming();
        }
    });
    state.SetLabel("synchronous");
}
BENCHMARK(BM_ReadSwapchainRgba8At1280x720)->Unit(benchmark::kMillisecond);

}  // namespace
