// The block-entry observer and the native block callback run at every guest block entry (up to a
// million per run call): their cost at a pc that matches nothing, with diagnostics off, with the
// block profile on and with the extended-diagnostics traces on.

#include <benchmark/benchmark.h>

#include <cstdint>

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

void ObserveBlocks(benchmark::State& state, bool profile, bool diagnostics) {
    TavroA32Window::NativeWidescreenProjectionState observer;
    observer.blockProfileEnabled = profile;
    observer.extendedDiagnostics = diagnostics;
    ZeroBus bus;
    tavro::recomp::a32::GuestState guest{};
    std::uint32_t pc = 0x00100000;
    for (auto _ : state) {
        TavroA32Window::ApplyNativeWidescreenProjectionPolicy(pc, guest, bus, &observer);
        pc = 0x00100000 + ((pc + 0x40) & 0xFFC);  // a small loop of blocks no hook names
    }
    benchmark::DoNotOptimize(observer.blockEntries);
}

void BM_ObserverNoMatch(benchmark::State& state) { ObserveBlocks(state, false, false); }
void BM_ObserverNoMatchProfiling(benchmark::State& state) { ObserveBlocks(state, true, false); }
void BM_ObserverNoMatchExtendedDiagnostics(benchmark::State& state) { ObserveBlocks(state, false, true); }

void BM_CallbackNoMatch(benchmark::State& state) {
    TavroA32Window::NativeCandidateDispatchState dispatch;
    ZeroBus bus;
    tavro::recomp::a32::GuestState guest{};
    tavro::recomp::a32::ExecutionResult result{};
    std::uint32_t executed = 0;
    std::uint32_t pc = 0x00100000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            TavroA32Window::ExecuteProductTopScreenHook(pc, guest, bus, &result, 1, &executed, &dispatch));
        pc = 0x00100000 + ((pc + 0x40) & 0xFFC);
    }
}

}  // namespace

BENCHMARK(BM_ObserverNoMatch);
BENCHMARK(BM_ObserverNoMatchProfiling);
BENCHMARK(BM_ObserverNoMatchExtendedDiagnostics);
BENCHMARK(BM_CallbackNoMatch);
