// us per interface frame: PrepareTextures plus Render of 400 primitives over 40 textures, in steady
// state (every texture resident, no provider resolve) and after a provider revision change (every
// texture resolved, staged and uploaded again). The backend only counts; the cost is the renderer's.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tavro_native/ui/tavro_ui_renderer.h"

namespace {

using Tavro::Renderer::UiOverlayVertex;

// Accepts every request and does no graphics work. Both draw calls feed the same total, so the
// vertex counter does not depend on which of them the renderer picks.
class CountingBackend : public Tavro::Renderer::UiRenderBackend {
public:
    // Counts vertices, not calls: a draw of six vertices adds 6.
    std::uint64_t draws = 0;
    // Starts at 1, so 0 is not handed out as a texture id before the 32-bit counter wraps.
    // Deleting a texture does not free its id, so each upload gets a new one.
    std::uint32_t next = 1;
    bool PrepareUiOverlay(const Tavro::Renderer::UiOverlayViewport&, std::string*) override { return true; }
    bool IsUiFramebufferYInverted() const override { return false; }
    std::uint32_t CreateUiTexture(std::span<const std::uint8_t>, std::uint16_t, std::uint16_t, std::string*) override {
        return next++;
    }
    void DeleteUiTexture(std::uint32_t) override {}
    bool DrawUiTriangles(std::span<const UiOverlayVertex> v, std::uint32_t, std::string*) override {
        draws += v.size();
        return true;
    }
    bool DrawUiTrianglesSaturated(std::span<const UiOverlayVertex> v, std::uint32_t, std::string*) override {
        draws += v.size();
        return true;
    }
};

// 32 x 32 textures.
class Provider : public tavro::ui::UiTextureProvider {
public:
    std::uint64_t revision = 0;
    // Ignores the identity and gives every texture the same 32 * 32 * 4 = 4096 bytes, so the cost
    // of a resolve does not vary between textures.
    bool Resolve(const tavro::ui::UiTextureIdentity&, tavro::ui::UiTexturePixels& pixels, std::string*) const override {
        pixels.Reset();
        pixels.width = pixels.height = 32;
        pixels.rgba.assign(32 * 32 * 4, 200);
        return true;
    }
    std::uint64_t Revision() const override { return revision; }
};

std::vector<tavro::ui::UiPrimitive> Primitives() {
    std::vector<tavro::ui::UiPrimitive> list(400);
    for (std::size_t i = 0; i < list.size(); ++i) {
        tavro::ui::UiPrimitive& p = list[i];
        // Every fifth primitive gets no semantic and is told apart by its address alone. Because
        // 40 is a multiple of 5, this depends only on i % 40: primitives 5 and 45 are both unnamed
        // and share address 0x08000500. That keeps the distinct textures at 40, of which 32 are
        // named.
        if (i % 5 != 0) p.texture.semantic = "tavro/bench/texture" + std::to_string(i % 40);
        p.texture.sourceGuestAddress = 0x08000000 + static_cast<std::uint32_t>(i % 40) * 0x100;
        // Lays out 20 columns by 20 rows in 20 x 12 cells, so the 18 x 10 quads never overlap.
        // Primitive 45 lands at (100, 24).
        p.destination = {static_cast<float>(i % 20) * 20.0f, static_cast<float>(i / 20) * 12.0f, 18.0f, 10.0f};
        // Layers cycle from 0 to 6, so the list is not in layer order.
        p.layer = static_cast<std::uint32_t>(i % 7);
        p.intensity = i % 11 == 0 ? 1.5f : 1.0f;
    }
    return list;
}

void Frame(benchmark::State& state, bool changeRevision) {
    CountingBackend backend;
    Provider provider;
    // Declared after the backend and the provider it is given, so it is destroyed before them.
    tavro::ui::VarmoUiFast3dRenderer renderer(backend, &provider);
    const std::vector<tavro::ui::UiPrimitive> list = Primitives();
    // An untimed first frame makes the textures resident, so the steady-state run does not include
    // the initial uploads. PrepareTextures is an argument and therefore finishes before Render
    // starts.
    renderer.Render(list, 1920, 1080, 0, renderer.PrepareTextures(list), nullptr);
    for (auto _ : state) {
        // Raised before PrepareTextures, so each timed frame meets a revision that the renderer
        // has not seen yet.
        if (changeRevision) ++provider.revision;
        bool drawn = renderer.Render(list, 1920, 1080, 0, renderer.PrepareTextures(list), nullptr);
        benchmark::DoNotOptimize(drawn);
    }
    state.counters["vertices"] = benchmark::Counter(static_cast<double>(backend.draws), benchmark::Counter::kAvgIterations);
}

void BM_UiFrameSteadyState(benchmark::State& state) { Frame(state, false); }
void BM_UiFrameAfterRevisionChange(benchmark::State& state) { Frame(state, true); }

BENCHMARK(BM_UiFrameSteadyState)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UiFrameAfterRevisionChange)->Unit(benchmark::kMicrosecond);

}  // namespace
