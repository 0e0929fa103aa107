#include "tavro_native/summary/native_summary_runtime_profile.h"

#include <nlohmann/json.hpp>

#include "tavro_native/launcher/harness/tavro_native_game_bootstrap.h"

namespace TavroA32Window {

namespace {

constexpr std::uint32_t kIpcRequestCall = 0x32;
// The candidate samples behind the estimated-seconds keys are one in this many.
constexpr std::uint64_t kSampleRateDenominator = 64;

double Seconds(std::uint64_t nanoseconds) { return static_cast<double>(nanoseconds) * 1e-9; }

}  // namespace

nlohmann::json BuildSummaryRuntimeProfile(const TavroNativeGameLaunch& options, const SummaryRuntimeProfileSources& sources) {
    const TavroNativeGame::NativeA32ProcessTimingStats& timing = sources.timing;
    const TavroNativeGame::NativeA32CtrHostRuntimeProfile& services = sources.services;
    nlohmann::json section = nlohmann::json::object();
    section["enabled"] = options.profileA32Runtime;
    section["sample_rate_denominator"] = kSampleRateDenominator;
    section["process_run_calls"] = timing.process_run_calls;
    section["dispatch_calls"] = timing.dispatch_calls;
    section["dispatch_seconds"] = Seconds(timing.dispatch_nanoseconds);
    section["svc_calls"] = timing.svc_calls;
    section["svc_seconds"] = Seconds(timing.svc_nanoseconds);
    section["svc_event_count"] = sources.svcEventCount;

    // Calls above 255 count in "svc_calls" only.
    nlohmann::json byImmediate = nlohmann::json::array();
    for (std::uint32_t n = 0; n < timing.svc_calls_by_immediate.size(); ++n) {
        if (timing.svc_calls_by_immediate[n] == 0) continue;
        byImmediate.push_back({{"immediate", n},
                               {"calls", timing.svc_calls_by_immediate[n]},
                               {"seconds", Seconds(timing.svc_nanoseconds_by_immediate[n])}});
    }
    section["svc_by_immediate"] = std::move(byImmediate);
    nlohmann::json byName = nlohmann::json::array();
    if (sources.ipcNameCounts != nullptr) {
        for (const auto& [name, calls] : *sources.ipcNameCounts) byName.push_back({{"name", name}, {"calls", calls}});
    }
    section["ipc_by_name"] = std::move(byName);

    section["fallback_calls"] = timing.fallback_calls;
    section["fallback_seconds"] = Seconds(timing.fallback_nanoseconds);
    section["romfs_stream_open_calls"] = services.romfs_stream_opens;
    section["romfs_read_calls"] = services.romfs_read_calls;
    section["fs_unserved_requests"] = services.fs_unserved_requests;
    section["romfs_read_bytes"] = services.romfs_read_bytes;
    section["romfs_read_seconds"] = Seconds(services.romfs_read_ns);
    section["gsp_trigger_command_queue_calls"] = services.gsp_trigger_command_queue_calls;
    section["gsp_trigger_command_queue_seconds"] = Seconds(services.gsp_trigger_command_queue_ns);
    section["gsp_command_packets"] = services.gsp_command_packets;
    section["gsp_command_list_bytes"] = services.gsp_command_list_bytes;
    section["gsp_command_list_read_seconds"] = Seconds(services.gsp_command_list_read_ns);
    section["gsp_pica_frontend_submit_seconds"] = Seconds(services.gsp_pica_frontend_submit_ns);
    // The queue time not spent reading lists or submitting; clock granularity can make it negative.
    const std::uint64_t inner = services.gsp_command_list_read_ns + services.gsp_pica_frontend_submit_ns;
    const std::uint64_t queue = services.gsp_trigger_command_queue_ns;
    section["gsp_trigger_post_seconds"] = Seconds(queue >= inner ? queue - inner : 0);
    return section;
}

}  // namespace TavroA32Window
