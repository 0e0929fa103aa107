// The per-blade grass maths of one frame: the level-of-detail evaluator against the full resolution
// at near, middle and far distances, one mask level, and the interaction field's update over 1,200
// frames of one actor crossing the field and then standing. The evaluator must never be slower
// than the full resolution and be faster beyond the saturation distance; once the trail has
// recovered the update must cost what a quiet field costs.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "fast/tavro/grass/grass_interaction_field.h"
#include "fast/tavro/grass/grass_lod.h"
#include "fast/tavro/grass/grass_mask_level.h"

namespace {

using namespace Fast::Tavro;

constexpr std::size_t kBlades = 1024;

GrassLodPolicy Policy() {
    GrassLodPolicy p;
    p.drawDistance = 6000.0f;
    p.lodStartFraction = 0.3f;
    p.lodEndFraction = 0.5f;
    p.tuftTransitionFraction = 0.2f;  // saturated from 4,200 on
    p.farDensity = 0.3f;
    p.nearSegments = 4;
    p.farSegments = 1;
    p.farTufts = true;
    p.farTuftBlades = 5;
    p.farTuftDensity = 1.5f;
    return p;
}

struct Blades {
    std::vector<float> distance, stable;
};

Blades MakeBlades(float from, float to) {
    std::mt19937 random(188);
    std::uniform_real_distribution<float> d(from, to);
    Blades b;
    for (std::size_t n = 0; n < kBlades; ++n) {
        b.distance.push_back(d(random));
        b.stable.push_back(GrassStableVisibilityValue(static_cast<std::uint32_t>(random())));
    }
    return b;
}

const float kBands[3][2] = {{0.0f, 200.0f}, {1000.0f, 3000.0f}, {4500.0f, 6000.0f}};

void PerBlade(benchmark::State& state) {
    // Seconds per blade, shown with its SI prefix (n).
    state.counters["per_blade"] = benchmark::Counter(static_cast<double>(kBlades),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void BM_Resolve(benchmark::State& state) {
    const bool evaluator = state.range(0) != 0;
    const Blades blades = MakeBlades(kBands[state.range(1)][0], kBands[state.range(1)][1]);
    const GrassLodPolicy policy = Policy();
    const GrassLodEvaluator lod(policy);
    for (auto _ : state) {
        std::uint32_t visible = 0;
        for (std::size_t n = 0; n < kBlades; ++n) {
            const GrassLodResolution r = evaluator ? lod.Resolve(blades.distance[n], blades.stable[n])
                                                   : ResolveGrassLodWithStableVisibility(policy, blades.distance[n],
                                                                                         blades.stable[n]);
            visible += r.visible ? r.segments : 0;
        }
        benchmark::DoNotOptimize(visible);
    }
    PerBlade(state);
}
BENCHMARK(BM_Resolve)->ArgNames({"evaluator", "band"})->ArgsProduct({{0, 1}, {0, 1, 2}});

void BM_EvaluateGrassMaskLevel(benchmark::State& state) {
    GrassPlacementRule rule;
    rule.ResponseExponent = 1.7f;
    rule.OutputBlack = 0.1f;
    rule.OutputWhite = 0.9f;
    std::vector<float> samples;
    for (std::size_t n = 0; n < kBlades; ++n) samples.push_back(static_cast<float>(n % 256) / 255.0f);
    for (auto _ : state) {
        float sum = 0.0f;
        for (const float sample : samples) sum += EvaluateGrassMaskLevel(sample, rule);
        benchmark::DoNotOptimize(sum);
    }
    PerBlade(state);
}
BENCHMARK(BM_EvaluateGrassMaskLevel);

// 1,200 frames at 60 Hz: frames 0-399 the player crosses the field, 400-1199 it stands. Phase 0
// times the crossing, 1 the first 400 standing frames (the trail recovering), 2 the last 400 (the
// trail recovered); phase 3 is a field that was never disturbed.
void BM_UpdateActors(benchmark::State& state) {
    const int phase = static_cast<int>(state.range(0));
    InteractiveGrassSettings settings;
    settings.JorvInteraction.FieldResolution = 128;
    settings.JorvInteraction.FieldRadius = 600.0f;
    const auto actorAt = [](int frame, bool crossing) {
        GrassInteractor a;
        a.identity = 1;
        a.context = 1;
        a.radius = 30.0f;
        a.height = 40.0f;
        a.frame = static_cast<std::uint64_t>(frame) + 1;
        const auto x = [](int f) { return -1200.0f + 6.0f * static_cast<float>(f < 400 ? f : 400); };
        a.previousPosition = {crossing ? x(frame - 1) : x(400), 0.0f, 10.0f};
        a.position = {crossing ? x(frame) : x(400), 0.0f, 10.0f};
        a.velocity = {crossing && frame < 400 ? 360.0f : 0.0f, 0.0f, 0.0f};
        return a;
    };
    const bool quiet = phase == 3;
    const int first = quiet ? 800 : phase * 400;
    for (auto _ : state) {
        GrassInteractionField field(64, 1200.0f);
        for (int frame = 0; frame < first; ++frame) {
            const GrassInteractor actors[] = {actorAt(frame, !quiet)};
            field.UpdateActors(1.0f / 60.0f, settings, actors);
        }
        const auto start = std::chrono::steady_clock::now();
        for (int frame = first; frame < first + 400; ++frame) {
            const GrassInteractor actors[] = {actorAt(frame, !quiet)};
            field.UpdateActors(1.0f / 60.0f, settings, actors);
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count() / 400.0);  // per update
        benchmark::DoNotOptimize(field.Bends().data());
    }
}
BENCHMARK(BM_UpdateActors)
    ->ArgName("phase")
    ->DenseRange(0, 3)
    ->Iterations(20)  // each iteration replays up to 1,200 frames; the time reported is per update
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
