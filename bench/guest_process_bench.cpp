// Host transitions per second of the run loop: a guest that makes one supervisor call per step,
// answered with continue, with the native-block callback playing the guest.

#include <benchmark/benchmark.h>

#include <string>

#include "tavro_native/guest/a32/packed_op.h"
#include "tavro_native/guest/process/native_a32_process.h"

namespace {

using namespace TavroNativeGame;
using tavro::recomp::a32::ExecutionResult;
using tavro::recomp::a32::GuestState;

// Measures the run loop's own overhead by leaving the guest nothing to execute. The callback
// reports a supervisor call at the current pc, this host answers it with a fixed result, and Run
// goes on to the next step. The callback has to be installed before Run, because nothing is ever
// written to the mapped code region.
class ContinueHost : public NativeA32HostServices {
public:
    NativeA32HostResult HandleSvc(std::uint32_t, GuestState&, NativeA32Memory&, NativeA32HostContext&) override {
        return NativeA32HostResult{kHostActionContinue, 0x100000, 0, {}};
    }
};

bool SupervisorCallEveryStep(std::uint32_t pc, GuestState&, tavro::recomp::a32::MemoryBus&, ExecutionResult* result,
                             std::uint32_t, std::uint32_t* consumed, void*) {
    *result = ExecutionResult{tavro::recomp::a32::kExitSupervisorCall, pc, {}, 0x32};
    *consumed = 1;
    return true;
}

void BM_RunRounds(benchmark::State& bench) {
    tavro::recomp::a32::Registry registry{};
    ContinueHost host;
    NativeA32Process process(registry, host);
    NativeA32MemoryRegionConfig code{"code", 0x100000, 0x1000, false, true, {}};
    NativeA32PrimaryThreadConfig primary;
    primary.entrypoint = 0x100000;
    primary.stack_base_address = 0x8000000;
    primary.stack_size = 0x1000;
    primary.tls_base_address = 0x1FF82000;
    primary.tls_size = 0x1000;
    std::string error;
    if (!process.MapRegion(code, &error) || !process.CreatePrimaryThread(primary, &error)) {
        bench.SkipWithError(error.c_str());
        return;
    }
    for (int i = 0; i < 7; ++i) {
        // With the primary thread this makes eight. All seven get the same stack address, the end
        // of the primary stack (0x8000000 + 0x1000), which works because the callback never
        // touches a stack.
        NativeA32ThreadConfig thread{0x100000, 0, 0x8001000, 0, 0, 0x40};
        process.CreateThread(thread, nullptr);
    }
    process.SetNativeBlockCallback(&SupervisorCallEveryStep, nullptr);
    process.SetTimingEnabled(bench.range(0) != 0);
    for (auto _ : bench) {
        benchmark::DoNotOptimize(process.Run(1000000, 1024));
    }
    // Credits 1024 items to each Run, so this factor must match the second argument of Run above.
    bench.SetItemsProcessed(bench.iterations() * 1024);
}

BENCHMARK(BM_RunRounds)->Arg(0)->Arg(1);

}  // namespace
