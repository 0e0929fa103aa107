// The block-entry observer and the native block callback run at every guest block entry (up to a
// million per run call): their cost at a pc that matches nothing, with diagnostics off, with the
// block profile on and with the extended-diagnostics traces on, and at a hook that declines. The
// counter "allocations" is the number of heap allocations per call on the common path.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_allocation_counter.h"
#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/guest/memory_bus.h"
#include "tavro_native/session/native_candidate_dispatch_state.h"
#include "tavro_native/session/native_widescreen_projection_state.h"

namespace {

// A bus that answers every read with zero: the observer's common path reads nothing.
class ZeroBus : public tavro::recomp::a32::MemoryBus {
public:
    bool Read32(std::uint32_t, std::uint32_t* out) override {
        *out = 0;
        return true;
    }
    bool Write32(std::uint32_t, std::uint32_t) override { return true; }
};

void CountAllocations(benchmark::State& state, std::uint64_t before) {
    state.counters["allocations"] = benchmark::Counter(static_cast<double>(bench_allocations::Count() - before),
                                                       benchmark::Counter::kAvgIterations);
}

void ObserveBlocks(benchmark::State& state, bool profile, bool diagnostics) {
    if (!bench_allocations::CounterInEffect(state)) return;
    TavroA32Window::NativeWidescreenProjectionState observer;
    observer.blockProfileEnabled = profile;
    observer.extendedDiagnostics = diagnostics;
    ZeroBus bus;
    tavro::recomp::a32::GuestState guest{};
    std::uint32_t pc = 0x00100000;
    const std::uint64_t before = bench_allocations::Count();
    for (auto _ : state) {
        TavroA32Window::ApplyNativeWidescreenProjectionPolicy(pc, guest, bus, &observer);
        pc = 0x00100000 + ((pc + 0x40) & 0xFFC);  // a small loop of blocks no hook names
    }
    if (!profile) CountAllocations(state, before);
    benchmark::DoNotOptimize(observer.blockEntries);
}

void BM_ObserverNoMatch(benchmark::State& state) { ObserveBlocks(state, false, false); }
void BM_ObserverNoMatchProfiling(benchmark::State& state) { ObserveBlocks(state, true, false); }
void BM_ObserverNoMatchExtendedDiagnostics(benchmark::State& state) { ObserveBlocks(state, false, true); }

// The callback as the top-screen profile installs it: memory, the observer and the source-port list.
struct TopScreenCallback {
    TavroNativeGame::NativeA32Memory memory;
    TavroA32Window::NativeWidescreenProjectionState observer;
    TavroA32Window::NativeCandidateDispatchState dispatch;

    TopScreenCallback() {
        observer.topScreenActive = true;
        dispatch.memory = &memory;
        dispatch.observer = &TavroA32Window::ApplyNativeWidescreenProjectionPolicy;
        dispatch.observerContext = &observer;
        dispatch.topScreenUiEnabled = true;
        dispatch.sourcePortPcs = {0x1DADCC, 0x23A930, 0x2D84C4, 0x2D84C8, 0x2E278C, 0x300520, 0x30052C, 0x300538,
                                  0x300544, 0x300550, 0x41952C, 0x419838, 0x419850, 0x419874, 0x41988C, 0x4198B0,
                                  0x41DDC8, 0x41E984, 0x41EAE0, 0x41EB28, 0x41EB40, 0x42E644, 0x42EC2C, 0x442F38};
    }
};

void BM_CallbackNoMatch(benchmark::State& state) {
    if (!bench_allocations::CounterInEffect(state)) return;
    TopScreenCallback callback;
    ZeroBus bus;
    tavro::recomp::a32::GuestState guest{};
    tavro::recomp::a32::ExecutionResult result{};
    std::uint32_t executed = 0;
    std::uint32_t pc = 0x00100000;
    const std::uint64_t before = bench_allocations::Count();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            TavroA32Window::ExecuteProductTopScreenHook(pc, guest, bus, &result, 1, &executed, &callback.dispatch));
        pc = 0x00100000 + ((pc + 0x40) & 0xFFC);
    }
    CountAllocations(state, before);
}

// The camera-normal block at zoom 100: observed, declined, and handed back to compiled code.
void BM_CallbackDecliningHook(benchmark::State& state) {
    if (!bench_allocations::CounterInEffect(state)) return;
    TopScreenCallback callback;
    tavro::recomp::a32::GuestState guest{};
    tavro::recomp::a32::ExecutionResult result{};
    std::uint32_t executed = 0;
    const std::uint64_t before = bench_allocations::Count();
    for (auto _ : state) {
        benchmark::DoNotOptimize(TavroA32Window::ExecuteProductTopScreenHook(0x23A930, guest, callback.memory, &result,
                                                                             1, &executed, &callback.dispatch));
    }
    CountAllocations(state, before);
}

// The observer at a top-screen hook whose runtime is absent (the copy point without a latch).
void BM_ObserverDecliningHook(benchmark::State& state) {
    if (!bench_allocations::CounterInEffect(state)) return;
    TopScreenCallback callback;
    tavro::recomp::a32::GuestState guest{};
    const std::uint64_t before = bench_allocations::Count();
    for (auto _ : state) {
        TavroA32Window::ApplyNativeWidescreenProjectionPolicy(0x41E988, guest, callback.memory, &callback.observer);
    }
    CountAllocations(state, before);
}

}  // namespace

BENCHMARK(BM_ObserverNoMatch);
BENCHMARK(BM_ObserverNoMatchProfiling);
BENCHMARK(BM_ObserverNoMatchExtendedDiagnostics);
BENCHMARK(BM_CallbackNoMatch);
BENCHMARK(BM_CallbackDecliningHook);
BENCHMARK(BM_ObserverDecliningHook);
