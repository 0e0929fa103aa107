// A savestate file through the whole loader: the container, the compatibility and runtime checks,
// and the restores of five live parts with their rollback. The parts are built fresh for each input,
// with the identity the seed states were saved under.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_linear_queue.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "tavro_native/audio/native_a32_dsp_hle.h"
#include "tavro_native/guest/a32/packed_op.h"
#include "tavro_native/guest/process/native_a32_process.h"
#include "tavro_native/host/native_a32_ctr_host_services.h"
#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"
#include "tavro_native/pica/tavro_native_pica_frontend.h"
#include "tavro_native/savestate/native_a32_savestate_io.h"

namespace tavro_fuzz_savestate_load {

namespace {

using namespace TavroNativeGame;

using tavro_fuzz::kLinearHeapBase;
using tavro_fuzz::kLinearPhysical;

struct LoadParts {
    tavro_fuzz::LinearQueue heap;
    tavro::recomp::a32::Registry registry{};
    TavroNativePicaSubmissionQueue& queue = heap.queue;
    TavroNativePicaFrontend frontend{&queue};
    std::unique_ptr<NativeA32CtrHostServices> host;
    std::unique_ptr<NativeA32Process> process;
    NativeA32DspHle dsp{{{kLinearPhysical, kLinearHeapBase, 0x100000}}};

    LoadParts() {
        NativeA32CtrHostConfig config;
        config.limit_values = {0x18, 0x4000000, 32, 32, 32, 8, 8, 8, 2, 0};
        config.linear_heap_base_address = kLinearHeapBase;
        config.linear_heap_size = 0x100000;
        config.heap_base_address = 0x08100000;
        config.heap_size = 0x100000;
        config.pica_frontend = &frontend;
        host = std::make_unique<NativeA32CtrHostServices>(std::move(config));
        process = std::make_unique<NativeA32Process>(registry, *host);
        NativeA32MemoryRegionConfig data;
        data.name = "data";
        data.base = 0x10000000;
        data.size = 0x10000;
        data.writable = true;
        std::string error;
        if (!process->MapRegion(data, &error)) std::abort();
    }
};

}  // namespace

TAVRO_FUZZ_TARGET(savestate_load) {
    const std::filesystem::path path = tavro_fuzz::ScratchFile("load.tavrosav", data, size);
    LoadParts parts;
    NativeA32SavestateCompatibility compatibility;
    compatibility.code_bin_sha256 = std::string(64, 'a');
    compatibility.process_name = "sondrel";
    compatibility.a32_source_snapshot_id = kA32SourceSnapshotId;
    compatibility.has_gameplay_timing_mode = true;
    NativeA32SavestateRuntimeState runtime;
    NativeA32SavestateIoResult io;
    std::string error;
    // A rollback failure throws by design; with restores from the parts' own captures it never may.
    (void)LoadNativeA32State(path, compatibility, runtime, *parts.process, *parts.host, parts.frontend, parts.queue,
                             parts.dsp, &io, &error);
}

}  // namespace tavro_fuzz_savestate_load
