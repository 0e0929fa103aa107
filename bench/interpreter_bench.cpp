// Decoding of colour-combiner pairs, and one GUI-only host frame of the frame driver on the recording
// rendering API and window backend.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>

#include "fast/interpreter/cc_features.h"
#include "fast/interpreter/interpreter.h"
#include "tavro_test/recording_gfx_rendering_api.h"
#include "tavro_test/recording_gfx_window_backend.h"

namespace {

void BM_DecodeCombinerPair(benchmark::State& state) {
    // The interface's pairs, a two-cycle textured pair, the widest record and an all-zero pair.
    constexpr std::array<std::array<std::uint64_t, 2>, 5> kPairs{{
        {0x10001000, 1 | (0x7FFFull << 18)},
        {0x01080108, 1 | (0x7FFFull << 18)},
        {0x0A08'0A08'0108'0108ull, Fast::CombinerOption::kTwoCycle | Fast::CombinerOption::ShaderIdBits(-1)},
        {0x7A98'7A98'7A98'7A98ull, 0xFFFF | Fast::CombinerOption::ShaderIdBits(-3)},
        {0, 0},
    }};
    CCFeatures features;
    std::size_t next = 0;
    for (auto _ : state) {
        const auto& pair = kPairs[next];
        next = next + 1 == kPairs.size() ? 0 : next + 1;
        gfx_cc_get_features(pair[0], pair[1], &features);
        benchmark::DoNotOptimize(features);
        benchmark::DoNotOptimize(Fast::CCFeaturesVertexFloatCount(features));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeCombinerPair);

// Arguments: MSAA level, and whether the picture is rendered at the viewport's size.
void BM_GuiOnlyFrameCycle(benchmark::State& state) {
    tavro_test::RecordingGfxRenderingAPI api;
    tavro_test::RecordingGfxWindowBackend backend;
    const auto interpreter = std::make_shared<Fast::Interpreter>();
    interpreter->Init(&backend, &api, "Bench", false, 1280, 960, 0, 0);
    interpreter->SetMsaaLevel(static_cast<std::uint32_t>(state.range(0)));
    backend.width = 1280;
    backend.height = 960;
    interpreter->mGameWindowViewport = {0, 0, 1280, 960};
    if (state.range(1) == 0) {
        interpreter->mCurDimensions.width = 640;
        interpreter->mCurDimensions.height = 480;
    }
    std::size_t frames = 0;
    for (auto _ : state) {
        interpreter->StartFrame();
        interpreter->RunGuiOnly();
        interpreter->EndFrame();
        // The recorders keep every call; drop them now and then so that memory stays flat.
        if (++frames % 256 == 0) {
            api.ClearCalls();
            backend.ClearCalls();
        }
    }
    state.SetItemsProcessed(state.iterations());
    interpreter->Destroy();
}
BENCHMARK(BM_GuiOnlyFrameCycle)->ArgNames({"msaa", "at_viewport_size"})->Args({1, 1})->Args({1, 0})->Args({4, 0});

}  // namespace
