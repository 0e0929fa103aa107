// The CPU side of a still point-shadow frame: eight slots, 512 static casters, every row hashed over
// the casters that reach it and every caster culled against the faces; nothing is redrawn.

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "fast/pica/point_shadow_rows.h"

namespace {

using namespace Fast::Renderer3ds;

void BM_StaticRows8Slots512Casters(benchmark::State& state) {
    std::array<PointShadowSlot, kPointShadowMaxSlots> slots{};
    for (std::uint32_t s = 0; s < kPointShadowMaxSlots; ++s) {
        const float x = 40.0f * static_cast<float>(s);
        slots[s] = {s + 1, {x, 5.0f, 0.0f}, 60.0f, 30.0f, 30.0f / 64.0f};
    }
    const PointShadowLayout layout = BuildPointShadowLayout(512, 8);
    // A grid of boxes over the lights' row: each light reaches a few dozen.
    std::vector<PointShadowRowCaster> casters;
    for (std::uint32_t i = 0; i < 512; ++i) {
        const float x = static_cast<float>(i % 64) * 5.0f - 10.0f;
        const float z = static_cast<float>(i / 64) * 6.0f - 24.0f;
        casters.push_back({{{x - 1, 0, z - 1}, {x + 1, 3, z + 1}, true}, 0x1000 + i, false});
    }
    const PointShadowRowPlan first = PlanPointShadowRows(slots, layout, casters, {}, false);
    for (auto _ : state) {
        const PointShadowRowPlan plan = PlanPointShadowRows(slots, layout, casters, first.hashes, true);
        benchmark::DoNotOptimize(plan);
        if (plan.draw[0]) state.SkipWithError("a still frame redrew a row");
    }
}
BENCHMARK(BM_StaticRows8Slots512Casters)->Unit(benchmark::kMicrosecond);

}  // namespace
