// ns per ShouldObserve of the object bank extension and of the rain adapter, asked at every arrival
// at one of their hook PCs from compiled code, at a hook and at another address; and us per rain frame
// with four surface queries planned, answered and a frame's particles transformed.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/hooks/object_bank_extension.h"
#include "tavro_native/hooks/topscreen_rain_adapter.h"
#include "tavro_native/hooks/topscreen_rain_model.h"

namespace {

using namespace TavroNativeGame;

// range(0): 0 a lookup site with the region present and extra slots in use, 1 an address that is no hook.
void BM_ObjectBankShouldObserve(benchmark::State& state) {
    NativeA32Memory memory;
    ObjectBankExtension bank(memory);
    std::string error;
    if (!bank.EnsureRegion(&error) || !memory.Write8(0x6200000, 3)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const bool hook = state.range(0) == 0;
    std::uint32_t pc = hook ? 0x22DEC4 : 0x22DEC8;
    state.SetLabel(hook ? "hook" : "other");
    for (auto _ : state) {
        benchmark::DoNotOptimize(pc);
        benchmark::DoNotOptimize(bank.ShouldObserve(pc));
    }
}
BENCHMARK(BM_ObjectBankShouldObserve)->Arg(0)->Arg(1);

void BM_RainShouldObserve(benchmark::State& state) {
    NativeA32Memory memory;
    TopScreenRainAdapter rain(memory);
    rain.SetConfig(1);
    const bool hook = state.range(0) == 0;
    std::uint32_t pc = hook ? 0x2E2CC0 : 0x2E2CC4;
    state.SetLabel(hook ? "hook" : "other");
    for (auto _ : state) {
        benchmark::DoNotOptimize(pc);
        benchmark::DoNotOptimize(rain.ShouldObserve(pc));
    }
}
BENCHMARK(BM_RainShouldObserve)->Arg(0)->Arg(1);

// One game frame of the model: plan (four queries, the camera moving so that each frame has new
// cells), answer every query, then transform 64 streaks and 16 splashes.
void BM_RainFrameFourQueries(benchmark::State& state) {
    TopScreenRainRuntime runtime;
    runtime.Reset();
    runtime.SetConfig({1, 150});
    TopScreenRainInput input;
    input.playState = 0x8001000;
    input.collisionKey = 1;
    input.valid = 1;
    input.nativeCount = 40;
    input.gateFactor = 1.0f;
    std::uint32_t random = 0x2545F491;
    std::uint32_t frame = 0;
    std::uint64_t planned = 0;
    for (auto _ : state) {
        ++frame;
        const float x = static_cast<float>(frame % 20000) * 13.0f - 130000.0f;
        input.frameKey = frame;
        input.cameraEye = {x, 100.0f, 0.0f};
        input.cameraFocus = {x + 100.0f, 90.0f, 30.0f};
        runtime.PrepareQueries(input);
        planned += runtime.PendingQueries().size();
        while (!runtime.PendingQueries().empty()) {
            const TopScreenRainQuery q = runtime.PendingQueries().front();
            TopScreenRainSurface surface;
            surface.floorHit = true;
            surface.floorHeight = static_cast<float>((q.cellX * 7 + q.cellZ * 3) % 40);
            surface.floorNormal = {300, 4096, -200};
            runtime.CompleteQuery(surface);
        }
        for (int i = 0; i < 80; ++i) {
            TopScreenRainInstance particle;
            particle.position = {x + static_cast<float>(i * 5 % 300), 60.0f, static_cast<float>(i * 11 % 200) - 100.0f};
            particle.basis = {1, 0, 0, 0, 1, 0, 0, 0, 1};
            benchmark::DoNotOptimize(i < 64 ? runtime.TransformStreak(input, particle)
                                            : runtime.TransformSplash(input, particle, random));
        }
    }
    const double frames = static_cast<double>(state.iterations() ? state.iterations() : 1);
    state.counters["queries_per_frame"] = benchmark::Counter(static_cast<double>(planned) / frames);
}
BENCHMARK(BM_RainFrameFourQueries)->Unit(benchmark::kMicrosecond);

}  // namespace
