// SendSyncRequest round trips on the srv: session and WaitSynchronizationN over 50 live handles.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench_guest_process.h"
#include "tavro_native/guest/process/native_a32_process.h"
#include "tavro_native/host/native_a32_ctr_host_services.h"

namespace {

using TavroNativeGame::NativeA32CtrHostConfig;
using TavroNativeGame::NativeA32CtrHostServices;
using TavroNativeGame::NativeA32HostContext;
using TavroNativeGame::NativeA32Process;

// Times two guest system calls by filling a register state by hand and passing it to HandleSvc.
// Each benchmark builds its own Bench, which joins host, process and guest state, and makes its
// handles before the timed loop. Registers and guest memory carry arguments in and results out, so
// the loops write their inputs again before each call.
constexpr std::uint32_t kArray = 0x10000000;

struct Bench {
    Bench() : host(Config()), process(registry, host) {
        SetUpBenchGuest(process, kArray, 0x1000, "host services benchmark");
        state.thread_pointer = kBenchTls;
    }

    static NativeA32CtrHostConfig Config() {
        NativeA32CtrHostConfig config;
        config.limit_values = {0x18, 0x4000000, 32, 64, 32, 8, 8, 8, 2, 0};
        return config;
    }

    // Declaration order matters here: process is built from registry and host, and context takes
    // the address of process, so each must come after what it uses.
    tavro::recomp::a32::Registry registry{};
    NativeA32CtrHostServices host;
    NativeA32Process process;
    tavro::recomp::a32::GuestState state{};
    NativeA32HostContext context{&process, 0};
};

void BM_SendSyncRequestRoundTrip(benchmark::State& bench_state) {
    Bench bench;
    const std::uint32_t srv = bench.host.CreateHandle("client_session:srv:");
    for (auto _ : bench_state) {
        bench.process.Memory().Write32(kBenchTls + 0x80, 0x00010002);
        bench.state.r[0] = srv;
        const auto result = bench.host.HandleSvc(0x32, bench.state, bench.process.Memory(), bench.context);
        benchmark::DoNotOptimize(result.action);
    }
    bench_state.SetItemsProcessed(bench_state.iterations());
}
BENCHMARK(BM_SendSyncRequestRoundTrip);

// Fifty live handles, the last one signalled (sticky): each call scans them all and continues.
void BM_WaitSynchronizationN50Handles(benchmark::State& bench_state) {
    Bench bench;
    for (std::uint32_t i = 0; i < 50; ++i) {
        // r1 is both input and output: it goes in as 1 for the last handle only and comes back as
        // the handle, which is stored at kArray + 4 * i, so the last one lands at kArray + 196.
        bench.state.r[1] = i == 49 ? 1 : 0;
        bench.host.HandleSvc(0x17, bench.state, bench.process.Memory(), bench.context);
        bench.process.Memory().Write32(kArray + 4 * i, bench.state.r[1]);
    }
    // r1 still holds the fiftieth handle, so this must directly follow the creation loop.
    bench.state.r[0] = bench.state.r[1];
    bench.host.HandleSvc(0x18, bench.state, bench.process.Memory(), bench.context);
    for (auto _ : bench_state) {
        bench.state.r[0] = 0xFFFFFFFF;
        bench.state.r[1] = kArray;
        bench.state.r[2] = 50;
        bench.state.r[3] = 0;
        bench.state.r[4] = 0xFFFFFFFF;
        const auto result = bench.host.HandleSvc(0x25, bench.state, bench.process.Memory(), bench.context);
        benchmark::DoNotOptimize(result.action);
    }
    bench_state.SetItemsProcessed(bench_state.iterations());
}
BENCHMARK(BM_WaitSynchronizationN50Handles);

}  // namespace
