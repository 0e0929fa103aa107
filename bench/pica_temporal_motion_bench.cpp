// Cost of the temporal motion math per skinned draw: the factored interpolation of a ten-bone
// palette (once per interpolated draw) and the least-residual search over ten pairs (its core,
// quadratic in the pair count).

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

#include "tavro_native/planning/pica_temporal_motion.h"

namespace {

using namespace Fast::Renderer3ds;

constexpr PicaAffineUniformGroup kPalette{20, 10};

PicaMotionMatrix Bone(std::size_t slot, double turn) {
    const double a = 0.2 * static_cast<double>(slot) + turn;
    const double c = std::cos(a);
    const double s = std::sin(a);
    return {{{c, -s, 0.0, static_cast<double>(slot)}, {s, c, 0.0, 0.5}, {0.0, 0.0, 1.0, turn}}};
}

// Ten bones that turn together, each with a little motion of its own.
std::array<PicaMotionPair, 10> Pairs() {
    std::array<PicaMotionPair, 10> pairs{};
    for (std::size_t slot = 0; slot < pairs.size(); ++slot) {
        pairs[slot] = {Bone(slot, 0.0), Bone(slot, 0.3 + 0.01 * static_cast<double>(slot))};
    }
    return pairs;
}

void BM_InterpolateFactoredPalette(benchmark::State& state) {
    std::array<PicaUniformRegister, 96> previous{};
    std::array<PicaUniformRegister, 96> current{};
    const std::array<PicaMotionPair, 10> pairs = Pairs();
    for (std::size_t slot = 0; slot < pairs.size(); ++slot) {
        for (std::size_t i = 0; i < 3; ++i) {
            for (std::size_t j = 0; j < 4; ++j) {
                previous[20 + 3 * slot + i][j] = static_cast<float>(pairs[slot][0][i][j]);
                current[20 + 3 * slot + i][j] = static_cast<float>(pairs[slot][1][i][j]);
            }
        }
    }
    std::array<PicaUniformRegister, 96> out{};
    for (auto _ : state) {
        const bool done = InterpolatePicaFactoredUniformGroup(previous, current, kPalette, 0x3FF, 0.4f, out, nullptr);
        benchmark::DoNotOptimize(done);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InterpolateFactoredPalette);

void BM_LeastResidualMotionTenPairs(benchmark::State& state) {
    const std::array<PicaMotionPair, 10> pairs = Pairs();
    for (auto _ : state) {
        auto motion = PicaLeastResidualMotion(pairs);
        benchmark::DoNotOptimize(motion);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LeastResidualMotionTenPairs);

}  // namespace
