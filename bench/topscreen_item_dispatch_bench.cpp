// Cost of the item dispatch's block-entry question, asked for every observed block (at a query
// address with the host buttons idle or held, and at an address that is no entry), and the heap
// allocations of one whole wide items-draw sequence once the first has sized its call list.
// "allocations" is per iteration and must stay 0.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "bench_allocation_counter.h"
#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/hooks/topscreen_wide_items_runtime.h"
#include "tavro_native/ui/topscreen_item_dispatch.h"

namespace {

using namespace TavroNativeGame;

constexpr std::uint32_t kStackTop = 0x10004000;
constexpr std::uint32_t kGrid = 0x8000100;

void MapTitle(NativeA32Memory& memory) {
    std::string error;
    if (!memory.MapRegion({"title_data", 0x4C0000, 0x110000, true, false, {}}, &error) ||
        !memory.MapRegion({"heap", 0x8000000, 0x10000, true, false, {}}, &error) ||
        !memory.MapRegion({"stack", 0x10000000, 0x4000, true, false, {}}, &error)) {
        throw std::runtime_error(error);
    }
}

void Observe(benchmark::State& state, std::uint32_t pc, bool zrHeld) {
    NativeA32Memory memory;
    MapTitle(memory);
    GuestState guest;
    TopScreenItemDispatchRuntime runtime;
    TopScreenExtendedInputFrame frame;
    frame.zr_held = zrHeld ? 1 : 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ShouldObserveTopScreenItemDispatch(pc, memory, guest, frame, runtime));
    }
}

void BM_ObserveAtQueryEntryIdle(benchmark::State& state) { Observe(state, 0x2C3960, false); }
void BM_ObserveAtQueryEntryZrHeld(benchmark::State& state) { Observe(state, 0x2C3960, true); }
void BM_ObserveElsewhere(benchmark::State& state) { Observe(state, 0x2C3964, true); }

// One items-draw sequence from its first arrival to its resume, each call returning to the hook.
std::uint32_t DrawOnce(TopScreenWideItemsRuntime& runtime) {
    tavro::recomp::a32::GuestState guest;
    guest.r[13] = kStackTop - 0x40;
    guest.r[15] = TopScreenWideItemsRuntime::kItemsDrawPc;
    tavro::recomp::a32::ExecutionResult result{};
    std::uint32_t blocks = 0;
    std::uint32_t calls = 0;
    runtime.itemsWidePage = true;
    while (runtime.ExecuteItemsDraw(guest, &result, &blocks) &&
           guest.r[15] != TopScreenWideItemsRuntime::kItemsDrawPc + 4) {
        guest.r[15] = TopScreenWideItemsRuntime::kItemsDrawPc;
        ++calls;
    }
    return calls;
}

void BM_WideItemsDrawSequence(benchmark::State& state) {
    if (!bench_allocations::CounterInEffect(state)) return;
    NativeA32Memory memory;
    MapTitle(memory);
    // The item grid: one stream of kind 2 with 37 quads and a draw routine.
    memory.Write32(kGrid, 0x8000800);
    memory.Write32(0x8000800 + 12, 0x300000);
    memory.Write32(kGrid + 4, 0x8001000);
    memory.Write32(0x8001000 + 0x128, 2);
    memory.Write32(0x8001000 + 0x1A8, 0x8004000);
    memory.Write32(kGrid + 0x174, 37 * 6);
    memory.Write32(0x506718, kGrid);
    memory.Write32(0x50672C, 2);
    TopScreenWideItemsRuntime runtime(memory);
    DrawOnce(runtime);  // sizes the call list
    const std::uint64_t before = bench_allocations::Count();
    for (auto _ : state) benchmark::DoNotOptimize(DrawOnce(runtime));
    state.counters["allocations"] = benchmark::Counter(static_cast<double>(bench_allocations::Count() - before),
                                                       benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_ObserveAtQueryEntryIdle);
BENCHMARK(BM_ObserveAtQueryEntryZrHeld);
BENCHMARK(BM_ObserveElsewhere);
BENCHMARK(BM_WideItemsDrawSequence);

}  // namespace
