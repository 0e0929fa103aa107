/*
 * Checks the base section of the runtime profile summary, which BuildSummaryRuntimeProfile makes
 * from the launch options and a record of sources. The tests fill the sources by hand and compare
 * the JSON with them: first nearly empty sources, then the call lists and a time derived by
 * subtraction, then two counter records copied key by key. Nanosecond counts go in and seconds
 * come out, so the expected values repeat the factor 1e-9.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "tavro_native/launcher/harness/tavro_native_game_bootstrap.h"
#include "tavro_native/summary/native_summary_runtime_profile.h"

namespace {

using nlohmann::json;
using TavroA32Window::BuildSummaryRuntimeProfile;
using TavroA32Window::SummaryRuntimeProfileSources;

// These two counts are reported even though profiling is off; the timings and call counts stay at
// 0 but keep their keys.
TEST(SummaryRuntimeProfile, WithoutProfilingTimingsAreZeroWhileEventsAndUnservedRequestsCount) {
    SummaryRuntimeProfileSources sources;
    sources.services.fs_unserved_requests = 3;
    sources.svcEventCount = 1234;
    const std::map<std::string, std::uint64_t> none;
    // The sources hold a pointer, so the map has to outlive the call that builds the section.
    sources.ipcNameCounts = &none;
    const json section = BuildSummaryRuntimeProfile(TavroNativeGameLaunch{}, sources);
    // The hook keys are not part of this number; AddSummaryRuntimeProfileHookKeys adds them to the
    // section later.
    EXPECT_EQ(section.size(), 59u);
    EXPECT_EQ(section.at("enabled"), false);
    EXPECT_EQ(section.at("sample_rate_denominator"), 64);
    EXPECT_EQ(section.at("svc_event_count"), 1234);
    EXPECT_EQ(section.at("fs_unserved_requests"), 3);
    // No calls give empty arrays, not null, so a reader can loop over them without a special case.
    EXPECT_TRUE(section.at("svc_by_immediate").is_array() && section.at("svc_by_immediate").empty());
    EXPECT_TRUE(section.at("ipc_by_name").is_array() && section.at("ipc_by_name").empty());
    for (const char* key : {"dispatch_seconds", "svc_seconds", "fallback_seconds", "romfs_read_seconds",
                            "gsp_trigger_command_queue_seconds", "gsp_command_list_read_seconds",
                            "gsp_pica_frontend_submit_seconds", "gsp_trigger_post_seconds"}) {
        // get<double>() also accepts an integer, so the type is checked first: a time must be
        // written as 0.0 even when nothing was measured.
        EXPECT_TRUE(section.at(key).is_number_float()) << key;
        EXPECT_EQ(section.at(key).get<double>(), 0.0) << key;
    }
    for (const char* key : {"process_run_calls", "dispatch_calls", "svc_calls", "fallback_calls",
                            "romfs_read_calls", "romfs_read_bytes", "gsp_command_packets"}) {
        EXPECT_EQ(section.at(key), 0) << key;
    }
}

TEST(SummaryRuntimeProfile, CallListsAndTheDerivedTriggerTime) {
    TavroNativeGameLaunch options;
    options.profileA32Runtime = true;
    SummaryRuntimeProfileSources sources;
    // 300 calls in all, of which 10 used a number above 255 and appear in no element.
    sources.timing.svc_calls = 300;
    sources.timing.svc_nanoseconds = 3000000;
    // The index is the call number itself. 250 calls here and 40 below make 290, which leaves the
    // 10 that only the total knows of.
    sources.timing.svc_calls_by_immediate[0x32] = 250;
    sources.timing.svc_nanoseconds_by_immediate[0x32] = 2500000;
    // This number has calls but no time, so its element is still listed, with 0.0 seconds. The
    // call count decides whether an element appears.
    sources.timing.svc_calls_by_immediate[0x0A] = 40;
    // std::map sorts by byte value, where upper case comes before lower case, so the APT name is
    // listed ahead of the fs name although it is written second here.
    const std::map<std::string, std::uint64_t> names = {{"SendSyncRequest:fs:USER:OpenFile", 5},
                                                        {"SendSyncRequest:APT:U:GetLockHandle", 2}};
    sources.ipcNameCounts = &names;
    // The time after the reads and submits is what is left of the queue time: 1000 - 700 - 500 is
    // -200 ns, which is reported as 0.
    sources.services.gsp_trigger_command_queue_ns = 1000;
    sources.services.gsp_command_list_read_ns = 700;
    sources.services.gsp_pica_frontend_submit_ns = 500;
    json section = BuildSummaryRuntimeProfile(options, sources);
    EXPECT_EQ(section.at("enabled"), true);
    EXPECT_EQ(section.at("svc_calls"), 300);
    // The elements come in ascending order of number, not in the order they were filled above, and
    // numbers without calls are left out.
    EXPECT_EQ(section.at("svc_by_immediate"),
              (json{{{"immediate", 0x0A}, {"calls", 40}, {"seconds", 0.0}},
                    {{"immediate", 0x32}, {"calls", 250}, {"seconds", 2500000 * 1e-9}}}));
    ASSERT_EQ(section.at("ipc_by_name").size(), 2u);
    EXPECT_EQ(section.at("ipc_by_name")[0].at("name"), "SendSyncRequest:APT:U:GetLockHandle");
    EXPECT_EQ(section.at("ipc_by_name")[1].at("calls"), 5);
    // Reads and submits outlasting the queue time leave nothing after them, not a negative time.
    EXPECT_EQ(section.at("gsp_trigger_post_seconds").get<double>(), 0.0);
    // With a longer queue time the same subtraction has a remainder: 3200 - 700 - 500 = 2000 ns.
    // The section is a snapshot, so it has to be built again to show this.
    sources.services.gsp_trigger_command_queue_ns = 3200;
    section = BuildSummaryRuntimeProfile(options, sources);
    EXPECT_DOUBLE_EQ(section.at("gsp_trigger_post_seconds").get<double>(), 2000 * 1e-9);
}

TEST(SummaryRuntimeProfile, SubmissionAndBackendRecordsMapKeyByKey) {
    SummaryRuntimeProfileSources sources;
    // Views the submission record as a row of 64-bit words, so it has to consist of such counters
    // alone. The words get 100, 101 and so on in declaration order.
    std::uint64_t queueWords[sizeof(sources.submission) / sizeof(std::uint64_t)];
    for (std::size_t i = 0; i < std::size(queueWords); ++i) queueWords[i] = 100 + i;
    std::memcpy(&sources.submission, queueWords, sizeof(queueWords));
    sources.backend.stats_available = true;
    sources.backend.geometry_cache_enabled = true;
    // Walks the 13 counters from geometry_registry_hits onwards, which have to stay adjacent and
    // in the order of backendKeys below. A counter put between them shifts the values after it.
    std::uint64_t* backendCounters = &sources.backend.geometry_registry_hits;
    for (std::size_t i = 0; i < 13; ++i) backendCounters[i] = 200 + i;
    const json section = BuildSummaryRuntimeProfile(TavroNativeGameLaunch{}, sources);
    // Listed in the record's declaration order, because the position gives the expected value:
    // draw_calls is 100 and geometry_snapshot_copied_bytes, the twentieth, is 119.
    const char* submissionKeys[] = {
        "draw_calls", "total_seconds", "packet_copy_seconds", "decode_seconds", "vertex_capture_seconds",
        "texture_capture_seconds", "enqueue_seconds", "index_bytes", "vertex_bytes", "texture_bytes",
        "texture_snapshot_cache_hits", "texture_snapshot_cache_misses", "texture_snapshot_compared_bytes",
        "texture_snapshot_copied_bytes", "geometry_snapshot_cache_hits", "geometry_snapshot_cache_misses",
        "geometry_snapshot_version_hits", "geometry_snapshot_version_misses", "geometry_snapshot_compared_bytes",
        "geometry_snapshot_copied_bytes"};
    for (std::size_t i = 0; i < std::size(submissionKeys); ++i) {
        const std::string key = std::string("pica_submission_") + submissionKeys[i];
        // The suffix of the key decides the unit. total_seconds is word 1 and so holds 101 ns,
        // expected as 1.01e-7 seconds, while index_bytes is expected unchanged as 107.
        if (key.ends_with("_seconds")) {
            EXPECT_DOUBLE_EQ(section.at(key).get<double>(), static_cast<double>(100 + i) * 1e-9) << key;
        } else {
            EXPECT_EQ(section.at(key), 100 + i) << key;
        }
    }
    const char* backendKeys[] = {"geometry_registry_hits", "geometry_registry_misses", "geometry_registry_updates",
                                 "geometry_registry_evictions", "geometry_registry_entries",
                                 "geometry_persistent_draws", "geometry_streaming_draws",
                                 "geometry_persistent_uploads", "geometry_persistent_upload_bytes",
                                 "geometry_streaming_uploads", "geometry_streaming_upload_bytes", "uniform_uploads",
                                 "uniform_upload_bytes"};
    for (std::size_t i = 0; i < std::size(backendKeys); ++i) {
        // geometry_registry_hits is 200 and uniform_upload_bytes, the thirteenth, is 212; the
        // range does not overlap the submission words, so a mix-up of the two records shows.
        EXPECT_EQ(section.at(std::string("pica_backend_") + backendKeys[i]), 200 + i) << backendKeys[i];
    }
    EXPECT_EQ(section.at("pica_backend_stats_available"), true);
    EXPECT_EQ(section.at("pica_backend_geometry_cache_enabled"), true);
    // Without a backend the record reads unavailable.
    EXPECT_EQ(BuildSummaryRuntimeProfile(TavroNativeGameLaunch{}, {}).at("pica_backend_stats_available"), false);
}

}  // namespace
