// The two list steps between the grass selection's jobs and the draw batches: putting concatenated
// cluster work back into cluster order (radix path against a comparison sort of the same list), and
// trimming 25 job bins to the budget left (against sorting every id and keeping the lowest), from
// 10^4 to 10^6 entries. Only the step itself is timed; restoring the input is not.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "fast/tavro/grass/grass_cluster_order.h"
#include "fast/tavro/grass/grass_cluster_selection.h"
#include "fast/tavro/grass/grass_selection_bins.h"

namespace {

using namespace Fast::Tavro;
using Clock = std::chrono::steady_clock;

// Distinct cluster indices out of a placement four times the list's size, in job order: each of
// 12 jobs' parts ascends on its own, as a subtree walk leaves it, and the parts are interleaved.
std::vector<GrassClusterWork> ClusterWork(std::size_t entries) {
    std::vector<std::uint32_t> clusters(entries * 4);
    std::iota(clusters.begin(), clusters.end(), 0u);
    std::mt19937 random(static_cast<std::uint32_t>(entries));
    std::shuffle(clusters.begin(), clusters.end(), random);
    clusters.resize(entries);
    const std::size_t jobs = 12, chunk = (entries + jobs - 1) / jobs;
    for (std::size_t j = 0; j < jobs; ++j) {
        const auto first = clusters.begin() + static_cast<std::ptrdiff_t>(std::min(entries, j * chunk));
        const auto last = clusters.begin() + static_cast<std::ptrdiff_t>(std::min(entries, (j + 1) * chunk));
        std::sort(first, last, [](std::uint32_t a, std::uint32_t b) { return (a * 2654435761u) < (b * 2654435761u); });
    }
    std::vector<GrassClusterWork> work(entries);
    for (std::size_t i = 0; i < entries; ++i) work[i] = {clusters[i], clusters[i] + 7, (clusters[i] & 3u) == 0};
    return work;
}

template <typename Order>
void TimeOrdering(benchmark::State& state, Order order) {
    const std::vector<GrassClusterWork> input = ClusterWork(static_cast<std::size_t>(state.range(0)));
    std::vector<GrassClusterWork> work;
    for (auto _ : state) {
        work = input;
        const Clock::time_point start = Clock::now();
        order(work);
        benchmark::DoNotOptimize(work.data());
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_OrderGrassClusters(benchmark::State& state) {
    TimeOrdering(state, [](std::vector<GrassClusterWork>& work) {
        OrderGrassClusters(work, [](const GrassClusterWork& w) { return w.cluster; });
    });
}

void BM_ComparisonSort(benchmark::State& state) {
    TimeOrdering(state, [](std::vector<GrassClusterWork>& work) {
        std::sort(work.begin(), work.end(),
                  [](const GrassClusterWork& a, const GrassClusterWork& b) { return a.cluster < b.cluster; });
    });
}

// One job's bins: distinct root ids of a placement twice as large, spread over the 25 bins with
// most roots in the near blade bins, each bin ascending; the budget left keeps half of them.
GrassSelectionBins JobBins(std::size_t entries) {
    std::vector<std::uint32_t> ids(entries * 2);
    std::iota(ids.begin(), ids.end(), 0u);
    std::mt19937 random(static_cast<std::uint32_t>(entries) + 1);
    std::shuffle(ids.begin(), ids.end(), random);
    ids.resize(entries);
    std::geometric_distribution<std::size_t> bin(0.25);
    GrassSelectionBins bins;
    for (const std::uint32_t id : ids) {
        bins[std::min<std::size_t>(bin(random), kGrassSelectionBinCount - 1)].push_back(id);
    }
    for (auto& b : bins) std::sort(b.begin(), b.end());
    return bins;
}

template <typename Limit>
void TimeLimiting(benchmark::State& state, Limit limit) {
    const std::size_t entries = static_cast<std::size_t>(state.range(0));
    const GrassSelectionBins input = JobBins(entries);
    GrassSelectionBins bins;
    for (auto _ : state) {
        bins = input;
        const Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(limit(bins, static_cast<std::uint32_t>(entries / 2)));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_LimitGrassSelectionBins(benchmark::State& state) {
    TimeLimiting(state,
                 [](GrassSelectionBins& bins, std::uint32_t limit) { return LimitGrassSelectionBins(bins, limit); });
}

// The plain way to the same bins: sort every id, take the limit-th smallest as the cut.
void BM_LimitBySortingAll(benchmark::State& state) {
    std::vector<std::uint32_t> all;
    TimeLimiting(state, [&all](GrassSelectionBins& bins, std::uint32_t limit) {
        all.clear();
        for (const auto& b : bins) all.insert(all.end(), b.begin(), b.end());
        std::sort(all.begin(), all.end());
        const std::uint32_t cut = all[limit - 1];
        for (auto& b : bins) b.erase(std::upper_bound(b.begin(), b.end(), cut), b.end());
        return limit;
    });
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->ArgName("entries")->UseManualTime()->Unit(benchmark::kMicrosecond);
    for (const std::int64_t n : {10000, 30000, 100000, 300000, 1000000}) b->Arg(n);
}

}  // namespace

BENCHMARK(BM_OrderGrassClusters)->Apply(Sizes);
BENCHMARK(BM_ComparisonSort)->Apply(Sizes);
BENCHMARK(BM_LimitGrassSelectionBins)->Apply(Sizes);
BENCHMARK(BM_LimitBySortingAll)->Apply(Sizes);
