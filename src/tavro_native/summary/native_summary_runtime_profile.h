#pragma once

// The run summary's "a32_runtime_profile" section: how often and for how long the guest process ran,
// dispatched into guest code and called the OS services, which supervisor calls and IPC requests it
// made, and what RomFS and GPU-service requests cost. Timings count only with --profile-a32-runtime.

#include <cstdint>
#include <map>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "tavro_native/guest/process/native_a32_process.h"
#include "fast/rendering/gfx_rendering_types.h"
#include "tavro_native/host/native_a32_ctr_host_config.h"
#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"

struct TavroNativeGameLaunch;

namespace TavroA32Window {

// What the section reads, taken once each before any key is built.
struct SummaryRuntimeProfileSources {
    TavroNativeGame::NativeA32ProcessTimingStats timing;
    TavroNativeGame::NativeA32CtrHostRuntimeProfile services;
    const std::map<std::string, std::uint64_t>* ipcNameCounts = nullptr;  // ordered by name
    std::uint64_t svcEventCount = 0;
    TavroNativeGame::TavroPicaSubmissionRuntimeProfile submission;
    Fast::NativePicaBackendStats backend;  // unavailable without a rendering backend
};

// The guest execution, OS-service, submission-queue and backend keys.
nlohmann::json BuildSummaryRuntimeProfile(const TavroNativeGameLaunch& options, const SummaryRuntimeProfileSources& sources);

}  // namespace TavroA32Window
