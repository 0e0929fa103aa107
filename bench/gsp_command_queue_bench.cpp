// TriggerCmdReqQueue with one 4 KiB command list per trigger, through a real PICA front end without a
// packet sink: the guest reads, the one copy of the list, the front end's parse and the event append.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "bench_guest_process.h"
#include "tavro_native/guest/process/native_a32_process.h"
#include "tavro_native/host/native_a32_ctr_host_services.h"
#include "tavro_native/pica/tavro_native_pica_frontend.h"

namespace {

using TavroNativeGame::NativeA32CtrHostConfig;
using TavroNativeGame::NativeA32CtrHostServices;
using TavroNativeGame::NativeA32HostContext;
using TavroNativeGame::NativeA32Process;

// Times a single supervisor call that makes the host take in a guest command list, with the guest
// built once outside the timed loop. The Bench constructor opens a session, registers an event,
// maps the block the host answers with at kBlock, then writes the list at kData and a queue entry
// pointing to it. Each call passes its arguments through the shared register state, and Request
// also places its words in the thread's buffer at kBenchTls + 0x80, so the setup steps must keep
// their order.
constexpr std::uint32_t kData = 0x10000000;
constexpr std::uint32_t kBlock = 0x10100000;
constexpr std::uint32_t kListSize = 0x1000;

struct Bench {
    Bench() : host(Config(&frontend)), process(registry, host) {
        SetUpBenchGuest(process, kData, 0x10000, "GSP command queue benchmark");
        frontend.SetDiagnosticHistoryEnabled(false);
        state.thread_pointer = kBenchTls;
        session = host.CreateHandle("client_session:gsp::Gpu");
        const std::uint32_t event = host.CreateHandle("event:gsp");
        Request({0x00130042, 0, 0, event});
        std::uint32_t block = 0;
        // The answer comes back in the buffer that held the request: the four request words fill
        // offsets 0 to 12, so the word at 16 was not written by Request. It goes into r0 as the
        // block to map.
        process.Memory().Read32(kBenchTls + 0x80 + 16, &block);
        state.r[0] = block;
        state.r[1] = kBlock;
        state.r[2] = 3;
        state.r[3] = 0x10000000;
        Check(host.HandleSvc(0x1F, state, process.Memory(), context).action, "map the block");
        // Groups of (value, header) writing one ordinary register.
        for (std::uint32_t i = 0; i < kListSize / 4; i += 2) {
            // The index counts words and moves by two, so the last pair has i = 1022 and lands at
            // offsets 4088 and 4092, filling the 4096-byte list exactly.
            process.Memory().Write32(kData + 4 * i, i);
            process.Memory().Write32(kData + 4 * i + 4, 0x000F0100);
        }
        const std::uint32_t entry[8] = {1, kData, kListSize, 0, 0, 0, 0, 0};
        for (std::uint32_t w = 0; w < 8; ++w) {
            process.Memory().Write32(kBlock + 0x820 + 4 * w, entry[w]);
        }
    }

    static NativeA32CtrHostConfig Config(TavroNativeGame::TavroNativePicaFrontend* frontend) {
        NativeA32CtrHostConfig config;
        config.limit_values = {0x18, 0x4000000, 32, 64, 32, 8, 8, 8, 2, 0};
        config.pica_frontend = frontend;
        return config;
    }

    static void Check(std::uint8_t action, const char* what) {
        if (action != TavroNativeGame::kHostActionContinue) {
            throw std::runtime_error(std::string("GSP command queue benchmark: cannot ") + what);
        }
    }

    std::uint8_t Request(std::initializer_list<std::uint32_t> words) {
        std::uint32_t address = kBenchTls + 0x80;
        for (const std::uint32_t word : words) {
            process.Memory().Write32(address, word);
            address += 4;
        }
        // Set for every request, since the constructor also uses r0 for the block handle.
        state.r[0] = session;
        return host.HandleSvc(0x32, state, process.Memory(), context).action;
    }

    // Members are constructed in declaration order: the host configuration takes the frontend's
    // address, and the process takes the registry and the host, so these must stay ahead of their
    // users.
    TavroNativeGame::TavroNativePicaFrontend frontend;
    tavro::recomp::a32::Registry registry{};
    NativeA32CtrHostServices host;
    NativeA32Process process;
    tavro::recomp::a32::GuestState state{};
    NativeA32HostContext context{&process, 0};
    std::uint32_t session = 0;
};

void BM_TriggerCmdReqQueueWithCommandList(benchmark::State& bench_state) {
    Bench bench;
    for (auto _ : bench_state) {
        // Written again before each trigger so that every iteration presents a pending entry; the
        // entry at 0x820 is written only once.
        bench.process.Memory().Write32(kBlock + 0x800, 0x00000100);  // entry 0 pending
        Bench::Check(bench.Request({0x000C0000}), "trigger the queue");
    }
    bench_state.SetBytesProcessed(static_cast<std::int64_t>(bench_state.iterations()) * kListSize);
}
BENCHMARK(BM_TriggerCmdReqQueueWithCommandList);

}  // namespace
