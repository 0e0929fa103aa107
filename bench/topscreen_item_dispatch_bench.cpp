// Cost of the item dispatch's block-entry question, asked for every observed block: at a query
// address with the host buttons idle, and at an address that is no entry.
#include <benchmark/benchmark.h>

#include <string>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/ui/topscreen_item_dispatch.h"

namespace {

using namespace TavroNativeGame;

struct Fixture {
    Fixture() {
        NativeA32MemoryRegionConfig region;
        region.name = "data";
        region.base = 0x4D0000;
        region.size = 0xC0000;
        region.writable = true;
        std::string error;
        memory.MapRegion(region, &error);
    }
    NativeA32Memory memory;
    GuestState state;
    TopScreenItemDispatchRuntime runtime;
};

void Observe(benchmark::State& state, std::uint32_t pc, bool zrHeld) {
    Fixture f;
    TopScreenExtendedInputFrame frame;
    frame.zr_held = zrHeld ? 1 : 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ShouldObserveTopScreenItemDispatch(pc, f.memory, f.state, frame, f.runtime));
    }
}

void BM_ObserveAtQueryEntryIdle(benchmark::State& state) { Observe(state, 0x2C3960, false); }
void BM_ObserveAtQueryEntryZrHeld(benchmark::State& state) { Observe(state, 0x2C3960, true); }
void BM_ObserveElsewhere(benchmark::State& state) { Observe(state, 0x2C3964, true); }

BENCHMARK(BM_ObserveAtQueryEntryIdle);
BENCHMARK(BM_ObserveAtQueryEntryZrHeld);
BENCHMARK(BM_ObserveElsewhere);

}  // namespace
