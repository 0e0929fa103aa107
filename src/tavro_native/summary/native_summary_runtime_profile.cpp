/*
 * Turns already gathered statistics into one flat JSON object: guest execution first, then the OS
 * services, the submission queue and the rendering backend. The caller fills
 * SummaryRuntimeProfileSources beforehand, and nothing here goes back to the live objects except
 * through the borrowed IPC name map. Counts are copied as they are, and durations pass through
 * Seconds because the sources hold nanoseconds. The hook and candidate keys of the same section
 * are added afterwards by AddSummaryRuntimeProfileHookKeys.
 */
#include "tavro_native/summary/native_summary_runtime_profile.h"

#include <nlohmann/json.hpp>

#include "tavro_native/launcher/harness/tavro_native_game_bootstrap.h"

namespace TavroA32Window {

namespace {

constexpr std::uint32_t kIpcRequestCall = 0x32;
// The candidate samples behind the estimated-seconds keys are one in this many.
constexpr std::uint64_t kProfileSampleRateDenominator = 64;

// Converts to double before scaling, so fractions survive: 1,500,000 ns becomes 0.0015, where an
// integer division would give 0.
double Seconds(std::uint64_t nanoseconds) { return static_cast<double>(nanoseconds) * 1e-9; }

}  // namespace

// All keys are written whatever the options say. With default sources the section keeps its shape,
// and its two lists are empty unless there are counts to put in them.
nlohmann::json BuildSummaryRuntimeProfile(const TavroNativeGameLaunch& options, const SummaryRuntimeProfileSources& sources) {
    const TavroNativeGame::NativeA32ProcessTimingStats& timing = sources.timing;
    const TavroNativeGame::NativeA32CtrHostRuntimeProfile& services = sources.services;
    nlohmann::json section = nlohmann::json::object();
    section["enabled"] = options.profileA32Runtime;
    // Written even when profiling is off. It has to agree with the shift in
    // SummaryCandidateEstimatedSeconds, which multiplies by 2^6 = 64; changing one without the
    // other would make the estimates disagree with the rate printed here.
    section["sample_rate_denominator"] = kProfileSampleRateDenominator;
    section["process_run_calls"] = timing.process_run_calls;
    section["dispatch_calls"] = timing.dispatch_calls;
    section["dispatch_seconds"] = Seconds(timing.dispatch_nanoseconds);
    section["svc_calls"] = timing.svc_calls;
    section["svc_seconds"] = Seconds(timing.svc_nanoseconds);
    section["svc_event_count"] = sources.svcEventCount;

    // Calls above 255 count in "svc_calls" only.
    nlohmann::json byImmediate = nlohmann::json::array();
    // The array index is the SVC immediate itself, so the list comes out in ascending order. The
    // nanosecond array is read at the same index and must be at least as long as the call array.
    for (std::uint32_t n = 0; n < timing.svc_calls_by_immediate.size(); ++n) {
        // Immediates that were not called are left out. With calls only at 1 and 50 the list has
        // two entries, and a reader has to take an absent immediate as 0 calls.
        if (timing.svc_calls_by_immediate[n] == 0) continue;
        byImmediate.push_back({{"immediate", n},
                               {"calls", timing.svc_calls_by_immediate[n]},
                               {"seconds", Seconds(timing.svc_nanoseconds_by_immediate[n])}});
    }
    section["svc_by_immediate"] = std::move(byImmediate);
    nlohmann::json byName = nlohmann::json::array();
    // A null map means no services were present; the key is still written, as [].
    if (sources.ipcNameCounts != nullptr) {
        // The map is ordered by name, so the output order does not depend on which request came
        // first. Unlike the SVC list, an entry with a count of 0 would be kept.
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
    // The comparison comes before the subtraction because the values are unsigned: 1,000 - 1,200
    // would wrap to about 1.8e19 ns, some 18 billion seconds, instead of going below zero. Such a
    // case is written as 0. With 5,000,000 ns in the queue and 3,500,000 ns inside, the result is
    // 0.0015.
    section["gsp_trigger_post_seconds"] = Seconds(queue >= inner ? queue - inner : 0);

    // The queue keeps nanoseconds under its *_seconds names.
    const TavroNativeGame::TavroPicaSubmissionRuntimeProfile& queueProfile = sources.submission;
    section["pica_submission_draw_calls"] = queueProfile.draw_calls;
    // These must go through Seconds in spite of the field names: a total_seconds of 2,000,000 is
    // 0.002 s.
    section["pica_submission_total_seconds"] = Seconds(queueProfile.total_seconds);
    section["pica_submission_packet_copy_seconds"] = Seconds(queueProfile.packet_copy_seconds);
    section["pica_submission_decode_seconds"] = Seconds(queueProfile.decode_seconds);
    section["pica_submission_vertex_capture_seconds"] = Seconds(queueProfile.vertex_capture_seconds);
    section["pica_submission_texture_capture_seconds"] = Seconds(queueProfile.texture_capture_seconds);
    section["pica_submission_enqueue_seconds"] = Seconds(queueProfile.enqueue_seconds);
    section["pica_submission_index_bytes"] = queueProfile.index_bytes;
    section["pica_submission_vertex_bytes"] = queueProfile.vertex_bytes;
    section["pica_submission_texture_bytes"] = queueProfile.texture_bytes;
    section["pica_submission_texture_snapshot_cache_hits"] = queueProfile.texture_snapshot_cache_hits;
    section["pica_submission_texture_snapshot_cache_misses"] = queueProfile.texture_snapshot_cache_misses;
    section["pica_submission_texture_snapshot_compared_bytes"] = queueProfile.texture_snapshot_compared_bytes;
    section["pica_submission_texture_snapshot_copied_bytes"] = queueProfile.texture_snapshot_copied_bytes;
    // Geometry has two pairs of counters, cache and version, where textures have one. They are
    // reported side by side and not added together.
    section["pica_submission_geometry_snapshot_cache_hits"] = queueProfile.geometry_snapshot_cache_hits;
    section["pica_submission_geometry_snapshot_cache_misses"] = queueProfile.geometry_snapshot_cache_misses;
    section["pica_submission_geometry_snapshot_version_hits"] = queueProfile.geometry_snapshot_version_hits;
    section["pica_submission_geometry_snapshot_version_misses"] = queueProfile.geometry_snapshot_version_misses;
    section["pica_submission_geometry_snapshot_compared_bytes"] = queueProfile.geometry_snapshot_compared_bytes;
    section["pica_submission_geometry_snapshot_copied_bytes"] = queueProfile.geometry_snapshot_copied_bytes;

    const Fast::NativePicaBackendStats& backend = sources.backend;
    // Tells a reader whether the backend figures below mean anything: without a rendering backend
    // the default statistics are written, and their values are not measurements.
    section["pica_backend_stats_available"] = backend.stats_available;
    section["pica_backend_geometry_cache_enabled"] = backend.geometry_cache_enabled;
    section["pica_backend_geometry_registry_hits"] = backend.geometry_registry_hits;
    section["pica_backend_geometry_registry_misses"] = backend.geometry_registry_misses;
    section["pica_backend_geometry_registry_updates"] = backend.geometry_registry_updates;
    section["pica_backend_geometry_registry_evictions"] = backend.geometry_registry_evictions;
    section["pica_backend_geometry_registry_entries"] = backend.geometry_registry_entries;
    section["pica_backend_geometry_persistent_draws"] = backend.persistent_draws;
    section["pica_backend_geometry_streaming_draws"] = backend.streaming_draws;
    section["pica_backend_geometry_persistent_uploads"] = backend.persistent_uploads;
    section["pica_backend_geometry_persistent_upload_bytes"] = backend.persistent_upload_bytes;
    section["pica_backend_geometry_streaming_uploads"] = backend.streaming_uploads;
    section["pica_backend_geometry_streaming_upload_bytes"] = backend.streaming_upload_bytes;
    section["pica_backend_uniform_uploads"] = backend.uniform_uploads;
    section["pica_backend_uniform_upload_bytes"] = backend.uniform_upload_bytes;
    return section;
}

}  // namespace TavroA32Window
