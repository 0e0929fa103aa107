// ns per pause-transaction Execute: at an idle arrival (nothing requested), and per step of a whole
// open-last-page transaction played against a guest whose routines return at once. The counter
// "allocations" is the number of heap allocations per iteration and must stay 0.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "bench_allocation_counter.h"
#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/hooks/topscreen_pause_transactions.h"

namespace {

using TavroNativeGame::NativeA32Memory;
using TavroNativeGame::NativeA32TopScreenPage;
using TavroNativeGame::TopScreenPauseTransactionRuntime;

constexpr std::uint32_t kPlayState = 0x8001000;
constexpr std::uint32_t kStackTop = 0x10004000;

// The title's data with the pause gates open, a heap with the play state and a stack.
void MapTitle(NativeA32Memory& memory) {
    std::string error;
    if (!memory.MapRegion({"title_data", 0x4C0000, 0x110000, true, false, {}}, &error) ||
        !memory.MapRegion({"heap", 0x8000000, 0x10000, true, false, {}}, &error) ||
        !memory.MapRegion({"stack", 0x10000000, 0x4000, true, false, {}}, &error)) {
        throw std::runtime_error(error);
    }
    memory.Write32(0x5043E0, kPlayState);
    memory.Write8(kPlayState + 0x100, 3);
    memory.Write8(kPlayState + 0x101, 2);
}

tavro::recomp::a32::GuestState Arrival() {
    tavro::recomp::a32::GuestState state;
    state.r[13] = kStackTop - 0x100;
    state.r[15] = TopScreenPauseTransactionRuntime::kHookPc;
    return state;
}

void BM_PauseTransactionIdleArrival(benchmark::State& state) {
    if (!bench_allocations::CounterInEffect(state)) return;
    NativeA32Memory memory;
    MapTitle(memory);
    TopScreenPauseTransactionRuntime runtime(memory);
    tavro::recomp::a32::GuestState guest = Arrival();
    tavro::recomp::a32::ExecutionResult result;
    std::uint32_t blocks = 0;
    const std::uint64_t allocationsBefore = bench_allocations::Count();
    for (auto _ : state) {
        benchmark::DoNotOptimize(runtime.Execute(guest, &result, &blocks));
        benchmark::ClobberMemory();
    }
    state.counters["allocations"] = benchmark::Counter(static_cast<double>(bench_allocations::Count() - allocationsBefore),
                                                       benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PauseTransactionIdleArrival);

// One iteration is one arrival; a whole transaction is four arrivals (three calls and the finish).
void BM_PauseTransactionStep(benchmark::State& state) {
    if (!bench_allocations::CounterInEffect(state)) return;
    NativeA32Memory memory;
    MapTitle(memory);
    TopScreenPauseTransactionRuntime runtime(memory);
    const tavro::recomp::a32::GuestState entry = Arrival();
    tavro::recomp::a32::GuestState guest = entry;
    tavro::recomp::a32::ExecutionResult result;
    std::uint32_t blocks = 0;
    std::uint64_t transactions = 0;
    const std::uint64_t allocationsBefore = bench_allocations::Count();
    for (auto _ : state) {
        if (runtime.RequestedKind() == 0 && runtime.PendingSteps() == 0) {
            memory.Write32(0x50AF68, 2);
            runtime.RequestOpenLastPage(NativeA32TopScreenPage::Gear);
        }
        if (runtime.Execute(guest, &result, &blocks)) {
            guest.r[0] = 0;
            guest.r[15] = guest.r[14];  // the routine returns at once
        } else {
            ++transactions;
            guest = entry;
        }
        benchmark::ClobberMemory();
    }
    state.counters["allocations"] = benchmark::Counter(static_cast<double>(bench_allocations::Count() - allocationsBefore),
                                                       benchmark::Counter::kAvgIterations);
    state.counters["transactions"] = static_cast<double>(transactions);
}
BENCHMARK(BM_PauseTransactionStep);

}  // namespace
