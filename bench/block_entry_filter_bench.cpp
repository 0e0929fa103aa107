// Cost of the block-entry hook test that runs before every compiled block: the prefilter alone
// answers for most addresses, the sorted-list search only runs on a filter hit.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "tavro_native/guest/aot/tavro_native_direct_aot.h"

namespace {

using namespace TavroNativeGame;

// Sorted hook addresses, the filter built from them and the addresses to test. The fixed seed
// makes both benchmarks test the same data for a given count.
struct HookSet {
    explicit HookSet(std::size_t count) {
        std::mt19937 random(7);
        hooks.resize(count);
        // Word-aligned addresses from 0x100000 to 0x4FFFFC.
        for (std::uint32_t& hook : hooks) hook = 0x100000 + (random() % 0x100000) * 4;
        std::sort(hooks.begin(), hooks.end());
        // Duplicates are adjacent only after the sort. Removing them can leave fewer hooks than
        // count.
        hooks.erase(std::unique(hooks.begin(), hooks.end()), hooks.end());
        for (std::uint32_t hook : hooks) BlockEntryFilterAdd(filter, hook);
        // Probes come from the same range as the hooks but are drawn independently, so few match:
        // with 2048 hooks among 1,048,576 addresses, about 8 of 4096.
        for (int i = 0; i < 4096; ++i) probes.push_back(0x100000 + (random() % 0x100000) * 4);
    }
    std::vector<std::uint32_t> hooks;
    TavroAotBlockEntryFilter filter;
    std::vector<std::uint32_t> probes;
};

void HookTest(benchmark::State& state, bool with_filter) {
    const HookSet set(static_cast<std::size_t>(state.range(0)));
    std::size_t i = 0;
    for (auto _ : state) {
        const std::uint32_t pc = set.probes[i++ & 4095];
        // A null filter leaves the list search to answer alone, which gives the baseline.
        benchmark::DoNotOptimize(
            BlockEntryHooked(pc, set.hooks.data(), set.hooks.size(), with_filter ? &set.filter : nullptr));
    }
}

void BM_HookTestWithFilter(benchmark::State& state) { HookTest(state, true); }
void BM_HookTestSearchOnly(benchmark::State& state) { HookTest(state, false); }

BENCHMARK(BM_HookTestWithFilter)->Arg(16)->Arg(256)->Arg(2048);
BENCHMARK(BM_HookTestSearchOnly)->Arg(16)->Arg(256)->Arg(2048);

}  // namespace
