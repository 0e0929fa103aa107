// The run summary at the end of a run: the document over a full-size guest memory image with its three
// fingerprints, and the build and dump of a document whose SVC and thread lists are full.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_guest_process.h"
#include "tavro_native/guest/a32/packed_op.h"
#include "tavro_native/host/native_a32_ctr_host_services.h"
#include "tavro_native/launcher/harness/tavro_demo_host_context.h"
#include "tavro_native/summary/native_a32_window_summary.h"
#include "tavro_native/summary/native_summary_guest_snapshot.h"
#include "tavro_native/summary/native_summary_preparation.h"
#include "tavro_native/summary/native_summary_root.h"

namespace {

// The title's application memory: 64 MiB of heap, every page written.
constexpr std::uint64_t kGuestHeapSize = 64ull << 20;

void BM_WriteSummaryOverFullGuestMemory(benchmark::State& state) {
    TavroNativeGame::NativeA32CtrHostServices services{TavroNativeGame::NativeA32CtrHostConfig{}};
    tavro::recomp::a32::Registry registry{};
    TavroNativeGame::NativeA32Process process{registry, services};
    SetUpBenchGuest(process, 0x14000000, kGuestHeapSize, "run summary");
    // One word in each 4,096-byte page touches the whole heap with 16,384 writes. The value is the
    // offset, so pages differ from one another.
    for (std::uint64_t offset = 0; offset < kGuestHeapSize; offset += 4096) {
        process.Memory().Write32(static_cast<std::uint32_t>(0x14000000 + offset), static_cast<std::uint32_t>(offset));
    }
    std::uint32_t frames = 1200;
    std::uint64_t presented = 600;
    TavroA32Window::NativeA32WindowSummaryInputs inputs;
    inputs.services = &services;
    inputs.process = &process;
    // Both counters are passed by address and must stay alive through the loop.
    inputs.guestRefreshFrames = &frames;
    inputs.presentationFrames = &presented;
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "run_summary_bench.json";
    for (auto _ : state) {
        // The writer's work after its standard-error line.
        nlohmann::json prelude = TavroA32Window::BuildSummaryPrelude(inputs);
        const TavroA32Window::SummaryPreparation preparation = TavroA32Window::PrepareSummary(inputs);
        // The prelude is moved into the root, so it has to be built again in each iteration.
        WriteJsonFile(path, TavroA32Window::BuildSummaryRoot(inputs, std::move(prelude), preparation));
    }
    std::filesystem::remove(path);
    // Throughput counts the guest heap covered by an iteration, not the size of the JSON written.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kGuestHeapSize));
}
BENCHMARK(BM_WriteSummaryOverFullGuestMemory)->Unit(benchmark::kMillisecond);

void BM_BuildAndDumpFullLists(benchmark::State& state) {
    TavroNativeGame::NativeA32CtrHostServices services{TavroNativeGame::NativeA32CtrHostConfig{}};
    tavro::recomp::a32::Registry registry{};
    TavroNativeGame::NativeA32Process process{registry, services};
    SetUpBenchGuest(process, 0x14000000, 0x10000, "run summary");
    // Arguments and stack tops step by 64 bytes and stay inside the 64 KiB heap: the last thread
    // has argument 0x140007C0 and stack top 0x140087C0.
    for (std::uint32_t i = 0; i < 32; ++i) {
        TavroNativeGame::NativeA32ThreadConfig thread;
        thread.entrypoint = 0x00100000 + 4 * i;
        thread.argument = 0x14000000 + 64 * i;
        thread.stack_top = 0x14008000 + 64 * i;
        thread.priority = 0x20;
        std::string error;
        // A thread that cannot be created ends the benchmark with its error, since a shorter
        // thread list would make the time incomparable.
        if (!process.CreateThread(thread, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    // A history long enough to fill every list: file-system, IPC and other calls over 16 threads.
    std::vector<TavroNativeGame::NativeA32CtrSvcEvent> events;
    for (std::uint32_t i = 0; i < 4096; ++i) {
        const char* name = i % 3 == 0   ? "SendSyncRequest:fs:USER:OpenFile"
                           : i % 3 == 1 ? "SendSyncRequest:APT:U:GetLockHandle"
                                        : "WaitSynchronization1";
        // The call number follows the same remainder as the name, so the two agree. For i = 5 the
        // remainder is 2, which gives 0x24, WaitSynchronization1, address 0x00100014 and thread 5;
        // i % 16 spreads the calls over 16 threads.
        events.push_back({i % 3 == 2 ? 0x24u : 50u, 0x00100000 + 4 * i, i % 16, true, name, i});
    }
    for (auto _ : state) {
        // The event history is shared by all iterations, while the JSON lists made from it are
        // built anew inside the timing.
        nlohmann::json prelude = TavroA32Window::BuildSummarySvcEventLists(events);
        prelude["threads"] = TavroA32Window::BuildSummaryThreadList(process);
        // The prelude is put together by hand here, and null framebuffers keep image data out of
        // the measured document.
        prelude["top_framebuffer"] = nullptr;
        prelude["bottom_framebuffer"] = nullptr;
        // Default inputs name no process or services, so the full lists reach the root only
        // through the prelude.
        TavroA32Window::NativeA32WindowSummaryInputs inputs;
        const nlohmann::json root =
            TavroA32Window::BuildSummaryRoot(inputs, std::move(prelude), TavroA32Window::SummaryPreparation{});
        // The replace handler substitutes invalid UTF-8 instead of throwing. Passing the text to
        // DoNotOptimize keeps the dump from being discarded as unused.
        benchmark::DoNotOptimize(root.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
    }
}
BENCHMARK(BM_BuildAndDumpFullLists)->Unit(benchmark::kMicrosecond);

}  // namespace
