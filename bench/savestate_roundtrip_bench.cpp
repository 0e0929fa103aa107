// A whole savestate of live parts written and loaded back: the writer's capture, encode and write and
// the loader's read, decode and restore (with its rollback captures), in milliseconds per phase, and
// the peak resident memory of one save and load. Two guests: one the size of the picture fixture's
// state (about 2 MiB of guest memory) and a synthetic one of 64 MiB. Goal: save plus load under
// 100 ms in the release build.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tavro_native/audio/native_a32_dsp_hle.h"
#include "tavro_native/guest/a32/packed_op.h"
#include "tavro_native/guest/process/native_a32_process.h"
#include "tavro_native/host/native_a32_ctr_host_services.h"
#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"
#include "tavro_native/pica/tavro_native_pica_frontend.h"
#include "tavro_native/savestate/native_a32_savestate_io.h"

namespace {

using namespace TavroNativeGame;

// Builds one set of live guest parts, then in each iteration saves it to a temporary file named
// after the process id and loads that file back into the same parts. The load reads what the save
// of the same iteration wrote, so the order is fixed and a failure of either ends the loop. Both
// calls report their own phase times, which are summed over the iterations and averaged at the
// end. The process's memory high-water mark is reset before the save and read after the load.
constexpr std::uint64_t kMiB = 1ull << 20;
constexpr std::uint32_t kLinearHeapBase = 0x14000000;
constexpr std::uint32_t kLinearPhysical = 0x20000000;
// Equal in number to kLinearPhysical but in another address space: this is where the data region
// is mapped in the guest process, the other is a physical address in the queue's and the DSP's
// memory maps.
constexpr std::uint32_t kDataBase = 0x20000000;

// Guest-like bytes: zero runs, repeating tables and noisier blocks, so compression works as on a
// real state.
void FillGuestLike(std::vector<std::uint8_t>& bytes, std::uint32_t seed) {
    // Unsigned arithmetic wraps, so a seed gives the same bytes on each run. The xorshift steps
    // below need a nonzero start, as zero would stay zero; seed 7 starts at 1401181144.
    std::uint32_t x = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < bytes.size(); i += 64) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        const std::uint32_t kind = x % 4;
        for (std::size_t j = i; j < i + 64 && j < bytes.size(); ++j) {
            // Kinds 0 and 3 write nothing, so the caller must pass zeroed bytes to get the zero
            // runs. Kind 1 counts 0 to 63 through the block; kind 2 repeats the four bytes of x
            // sixteen times.
            if (kind == 1) bytes[j] = static_cast<std::uint8_t>(j & 0x3f);
            if (kind == 2) bytes[j] = static_cast<std::uint8_t>((x >> ((j & 3) * 8)) & 0xff);
        }
    }
}

// Members are declared in the order they depend on each other: the queue's callback reads linear,
// the frontend points to the queue, the host to the frontend, and the process refers to the
// registry and host. The callback holds this, so a Parts must stay where it was built.
struct Parts {
    std::vector<std::uint8_t> linear = std::vector<std::uint8_t>(0x10000, 0);
    tavro::recomp::a32::Registry registry{};
    TavroNativePicaSubmissionQueue queue{
        TavroPicaPhysicalMemoryView({{kLinearPhysical, kLinearHeapBase, 0x10000}},
                                    [this](std::uint32_t guest, std::uint64_t size) -> std::span<const std::uint8_t> {
                                        // The lower bound is tested first so the unsigned
                                        // subtraction can't wrap. With 0x10000 bytes, guest
                                        // 0x1400FFF0 and size 0x10 just fits; size 0x11 gives an
                                        // empty span.
                                        if (guest < kLinearHeapBase || guest - kLinearHeapBase + size > linear.size()) {
                                            return {};
                                        }
                                        return std::span<const std::uint8_t>(linear).subspan(guest - kLinearHeapBase, size);
                                    },
                                    nullptr, nullptr),
        false};
    TavroNativePicaFrontend frontend{&queue};
    std::unique_ptr<NativeA32CtrHostServices> host;
    std::unique_ptr<NativeA32Process> process;
    NativeA32DspHle dsp{{{kLinearPhysical, kLinearHeapBase, 0x100000}}};
    NativeA32SavestateCompatibility compatibility;

    explicit Parts(std::uint64_t guestBytes) {
        NativeA32CtrHostConfig config;
        config.limit_values = {0x18, 0x4000000, 32, 32, 32, 8, 8, 8, 2, 0};
        config.linear_heap_base_address = kLinearHeapBase;
        config.linear_heap_size = 0x100000;
        config.heap_base_address = 0x08100000;
        config.heap_size = 0x100000;
        config.pica_frontend = &frontend;
        host = std::make_unique<NativeA32CtrHostServices>(std::move(config));
        process = std::make_unique<NativeA32Process>(registry, *host);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(guestBytes), 0);
        FillGuestLike(bytes, 7);
        NativeA32MemoryRegionConfig data;
        data.name = "data";
        data.base = kDataBase;
        data.size = guestBytes;
        data.writable = true;
        std::string error;
        // The region has to be mapped before it is written, and || keeps that order. A constructor
        // can't skip the benchmark, so a failure aborts rather than timing a guest without its
        // memory.
        if (!process->MapRegion(data, &error) || !process->Memory().WriteBytes(kDataBase, bytes)) std::abort();
        compatibility.code_bin_sha256 = std::string(64, 'a');
        compatibility.process_name = "sondrel";
        compatibility.a32_source_snapshot_id = kA32SourceSnapshotId;
    }
};

// On Linux, writing 5 here resets VmHWM to the current resident size. The temporary stream is
// flushed and closed at the end of the statement, so the reset precedes the save.
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

double PeakMemoryMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The value is in kB after a six-character label; stod skips the blanks and stops at the
        // unit, so 204800 kB gives 200.0. Without such a line the result is 0.
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0.0;
}

void BM_SavestateSaveAndLoad(benchmark::State& state) {
    const std::uint64_t guestBytes = static_cast<std::uint64_t>(state.range(0)) * kMiB;
    Parts parts(guestBytes);
    NativeA32SavestateRuntimeState runtime;
    runtime.frame_count = 600;
    runtime.gameplay_clock = {true, 0, 300, 299.0, 300.0};
    runtime.topscreen_temporal_state.available = true;
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("savestate_roundtrip_" + std::to_string(::getpid()) + ".tavrosav");
    NativeA32SavestateIoResult saved;
    NativeA32SavestateIoResult loaded;
    double capture = 0, encode = 0, write = 0, read = 0, decode = 0, restore = 0, peak = 0;
    for (auto _ : state) {
        ResetPeakMemory();
        std::string error;
        if (!SaveNativeA32State(path, parts.compatibility, runtime, *parts.process, *parts.host, parts.frontend,
                                parts.queue, parts.dsp, &saved, &error)) {
            state.SkipWithError(error.c_str());
            // Leaves the loop rather than the function, so the file is still removed below.
            break;
        }
        // Loaded into a separate object so that runtime keeps its values and each iteration saves
        // the same ones.
        NativeA32SavestateRuntimeState back;
        if (!LoadNativeA32State(path, parts.compatibility, back, *parts.process, *parts.host, parts.frontend,
                                parts.queue, parts.dsp, &loaded, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        // The mark starts from what is already resident, so the peak includes the guest memory
        // itself, not just what saving and loading add.
        peak = std::max(peak, PeakMemoryMiB());
        capture += saved.capture_seconds;
        encode += saved.encode_seconds;
        write += saved.file_seconds;
        read += loaded.file_seconds;
        decode += loaded.decode_seconds;
        restore += loaded.restore_seconds;
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    // Turns summed seconds into mean milliseconds: 0.06 s over 3 iterations becomes 20 ms.
    const double perIteration = 1000.0 / static_cast<double>(state.iterations());
    state.counters["capture_ms"] = capture * perIteration;
    state.counters["encode_ms"] = encode * perIteration;
    state.counters["write_ms"] = write * perIteration;
    state.counters["read_ms"] = read * perIteration;
    state.counters["decode_ms"] = decode * perIteration;
    state.counters["restore_ms"] = restore * perIteration;
    // Sum of the six reported phases; unlike the benchmark's own time column it leaves out the
    // /proc accesses.
    state.counters["save_and_load_ms"] = (capture + encode + write + read + decode + restore) * perIteration;
    state.counters["file_MiB"] = static_cast<double>(saved.file_bytes) / kMiB;
    state.counters["peak_MiB"] = peak;
}
BENCHMARK(BM_SavestateSaveAndLoad)->ArgName("guest_MiB")->Arg(2)->Arg(64)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
