// The closed-form sector weight against the adaptive quadrature it replaces, per call, over one fixed
// table of normals and intervals (sector-sized and wider, some folding across the half turn).
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <random>

#include "fast/tavro/gi/reference/sector_weight.h"
#include "fast/tavro/gi/reference/sector_weight_quadrature.h"

namespace {

using namespace Fast::Renderer::DiffuseGi;

// One call's arguments. a and b are drawn independently and not normalised, and hi is at least
// 0.02 above lo.
struct WeightCase {
    double a, b, lo, hi;
};

// A power of two, so i++ % kCases reduces to a mask and adds little to the short calls being
// timed.
constexpr std::size_t kCases = 256;

const std::array<WeightCase, kCases>& Cases() {
    static const std::array<WeightCase, kCases> cases = [] {
        std::array<WeightCase, kCases> table{};
        // The fixed seed gives the same table on each run. The standard fixes the generator's
        // output but not the distributions' arithmetic, so another standard library may produce
        // other values.
        std::mt19937_64 random(182);
        std::uniform_real_distribution<double> component(-1.0, 1.0);
        // The start reaches 3.0 and the width 1.5, so hi can go up to 4.5. A start of 3.0 with a
        // width of 0.5 ends at 3.5, past the half turn at 3.14159.
        std::uniform_real_distribution<double> start(-3.14159, 3.0);
        std::uniform_real_distribution<double> width(0.02, 1.5);
        // Each case takes its four draws from the one generator in this order; reordering them or
        // adding a draw changes the whole table.
        for (WeightCase& c : table) {
            c.a = component(random);
            c.b = component(random);
            c.lo = start(random);
            c.hi = c.lo + width(random);
        }
        return table;
    }();
    return cases;
}

// Shared by both quadrature benchmarks so that their figures can be compared. Looser tolerances or
// fewer points would let the quadrature do less work and so lower the reported speedup.
QuadratureOptions Converged() {
    QuadratureOptions options;
    options.relativeTolerance = 1e-12;
    options.absoluteTolerance = 1e-15;
    options.maxPoints = 4096;
    options.splitAtLobeEdges = true;
    return options;
}

void BM_SectorWeightAnalytic(benchmark::State& state) {
    // Fetched before the loop, so building the table is not timed.
    const auto& cases = Cases();
    std::size_t i = 0;
    for (auto _ : state) {
        const WeightCase& c = cases[i++ % kCases];
        benchmark::DoNotOptimize(SectorWeightAnalytic(c.a, c.b, c.lo, c.hi));
    }
}
BENCHMARK(BM_SectorWeightAnalytic);

void BM_SectorWeightAnalyticF32(benchmark::State& state) {
    const auto& cases = Cases();
    std::size_t i = 0;
    for (auto _ : state) {
        const WeightCase& c = cases[i++ % kCases];
        // The narrowing to float happens inside the loop and is part of the measured time.
        benchmark::DoNotOptimize(SectorWeightAnalyticF32(static_cast<float>(c.a), static_cast<float>(c.b),
                                                         static_cast<float>(c.lo), static_cast<float>(c.hi)));
    }
}
BENCHMARK(BM_SectorWeightAnalyticF32);

void BM_SectorWeightQuadrature(benchmark::State& state) {
    const auto& cases = Cases();
    const QuadratureOptions options = Converged();
    // The rules are cached on first use; build them before timing.
    for (const WeightCase& c : cases) benchmark::DoNotOptimize(SectorWeightQuadrature(c.a, c.b, c.lo, c.hi, options));
    std::size_t i = 0;
    for (auto _ : state) {
        const WeightCase& c = cases[i++ % kCases];
        benchmark::DoNotOptimize(SectorWeightQuadrature(c.a, c.b, c.lo, c.hi, options));
    }
}
BENCHMARK(BM_SectorWeightQuadrature);

// Both over the whole table in each iteration; the counters give how many times faster each closed
// form is than the converged quadrature.
void BM_AnalyticSpeedup(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const auto& cases = Cases();
    const QuadratureOptions options = Converged();
    // The warm-up is repeated here because a benchmark filter can run this function without
    // BM_SectorWeightQuadrature.
    for (const WeightCase& c : cases) benchmark::DoNotOptimize(SectorWeightQuadrature(c.a, c.b, c.lo, c.hi, options));
    Clock::duration analytic{}, analyticF32{}, quadrature{};
    for (auto _ : state) {
        // Each clock interval covers all 256 cases, which spreads the cost of reading the clock
        // over many calls. A reading both ends one interval and starts the next.
        auto t0 = Clock::now();
        for (const WeightCase& c : cases) benchmark::DoNotOptimize(SectorWeightAnalytic(c.a, c.b, c.lo, c.hi));
        auto t1 = Clock::now();
        for (const WeightCase& c : cases)
            benchmark::DoNotOptimize(SectorWeightAnalyticF32(static_cast<float>(c.a), static_cast<float>(c.b),
                                                             static_cast<float>(c.lo), static_cast<float>(c.hi)));
        auto t2 = Clock::now();
        for (const WeightCase& c : cases) benchmark::DoNotOptimize(SectorWeightQuadrature(c.a, c.b, c.lo, c.hi, options));
        auto t3 = Clock::now();
        analytic += t1 - t0;
        analyticF32 += t2 - t1;
        quadrature += t3 - t2;
    }
    // All three sums cover the same cases the same number of times, so their ratio is the ratio
    // per call: 12 ms of quadrature against 0.05 ms of closed form gives 240. The benchmark's own
    // time mixes all three and says little by itself.
    const double q = std::chrono::duration<double>(quadrature).count();
    state.counters["speedup_f64"] = q / std::chrono::duration<double>(analytic).count();
    state.counters["speedup_f32"] = q / std::chrono::duration<double>(analyticF32).count();
}
BENCHMARK(BM_AnalyticSpeedup);

}  // namespace
