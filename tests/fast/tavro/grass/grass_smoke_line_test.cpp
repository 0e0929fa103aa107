// The grass frame hook's smoke line: its throttle and its fields. Its state is
// process-wide, so each case runs in a process of its own.

#include "fast/tavro/grass/grass_smoke_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace Fast::Tavro;

// Child processes feed made-up snapshots to the smoke line writer and check on which frames it
// reports a line, or what the line says. Its answer depends on earlier calls, so frames go in
// rising order and each scenario needs a fresh process, which the threadsafe death test style
// provides by starting the program again. The two check functions return 0 or a failure code that
// becomes the exit status, while the format case is judged by the text on stderr.
int ThrottleChecks() {
    std::vector<std::uint64_t> written;
    GrassRenderTelemetrySnapshot s;
    s.status = GrassRenderStatus{4};
    for (std::uint64_t frame = 1; frame <= 40; ++frame) {
        s.frame = frame;
        if (WriteGrassSmokeLine(s, true, "none", 1)) written.push_back(frame);
    }
    s.cache_misses = 1;  // a busy cache
    for (std::uint64_t frame = 41; frame <= 52; ++frame) {
        s.frame = frame;
        if (WriteGrassSmokeLine(s, true, "none", 1)) written.push_back(frame);
    }
    s.cache_misses = 0;
    // With no cache misses left, the CPU time alone must hold the five-frame rhythm: 51 is
    // followed by 56, where a calm run would wait until 66.
    s.cpu_ms = 16.5;
    for (std::uint64_t frame = 53; frame <= 58; ++frame) {
        s.frame = frame;
        if (WriteGrassSmokeLine(s, true, "none", 1)) written.push_back(frame);
    }
    s.cpu_ms = 0.0;
    s.status = GrassRenderStatus{12};
    s.frame = 59;
    if (WriteGrassSmokeLine(s, true, "none", 1)) written.push_back(59);
    // Frames 1 to 3 print freely, then 3 + 15 = 18 and 18 + 15 = 33. Frame 41 is already 8 past
    // 33, so the shorter busy wait lets it print at once. Frame 59 is only 3 past 56 and prints
    // for its new status.
    const std::vector<std::uint64_t> expected{1, 2, 3, 18, 33, 41, 46, 51, 56, 59};
    if (written != expected) return 1;
    // The first claim in a process must succeed and the second must be refused.
    if (!ClaimGrassBladeLog() || ClaimGrassBladeLog()) return 2;
    return 0;
}

// Two targets each frame, one drawing and one whose surfaces belong to the other: each target's
// status is steady, so after the first line of each only the 15-frame rhythm prints.
int TwoTargetChecks() {
    std::vector<std::uint64_t> written;
    GrassRenderTelemetrySnapshot s;
    for (std::uint64_t frame = 1; frame <= 40; ++frame) {
        s.frame = frame;
        s.status = GrassRenderStatus::Drawing;
        if (WriteGrassSmokeLine(s, true, "none", 0xA)) written.push_back(frame);
        s.status = GrassRenderStatus::MatchingSurfacesInAnotherRenderTarget;
        if (WriteGrassSmokeLine(s, true, "none", 0xB)) written.push_back(frame);
    }
    // A status change of one target still prints at once.
    s.frame = 41;
    s.status = GrassRenderStatus::RendererError;
    if (WriteGrassSmokeLine(s, true, "none", 0xB)) written.push_back(41);
    s.status = GrassRenderStatus::Drawing;
    if (WriteGrassSmokeLine(s, true, "none", 0xA)) written.push_back(41);
    // Both targets share the three free lines: two go on frame 1 and the last on frame 2. They
    // share the wait too, so 17 and 32 appear once each. On frame 41 the unchanged target stays
    // silent, as 41 - 32 = 9 is short of 15.
    const std::vector<std::uint64_t> expected{1, 1, 2, 17, 32, 41};
    return written == expected ? 0 : 1;
}

TEST(GrassSmokeLineProcess, TwoTargetsWithSteadyStatusesFollowTheFrameRhythm) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(TwoTargetChecks()), ::testing::ExitedWithCode(0), "");
}

TEST(GrassSmokeLineProcess, ThreeLinesThenEveryFifteenFramesFiveWhenBusyAndOnStatusChanges) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(ThrottleChecks()), ::testing::ExitedWithCode(0), "");
}

// Neighbouring counters get different values so that swapped fields show in the text. Frame 9
// prints because it is the first line of its process.
int WriteOneLine() {
    GrassRenderTelemetrySnapshot s;
    s.frame = 9;
    s.status = GrassRenderStatus{13};
    s.cache_hits = 4;
    s.cache_misses = 5;
    s.world_cache_hits = 6;
    s.world_cache_misses = 7;
    s.world_cache_size = 8;
    s.async_builds = {1, 2};
    s.async_build_ms = 1.5;
    s.visible_blades = 300;
    s.draw_calls = 2;
    s.gpu_compaction = true;
    s.upload_bytes = 10;
    s.dynamic_upload_bytes = 4;
    s.static_upload_bytes = 6;
    s.placement_ms = 0.25;
    s.miss_geometry = 0xab;
    WriteGrassSmokeLine(s, true, "no pipeline", 1);
    return 0;
}

// The pattern is searched for within stderr, so text before it would be accepted, but the line
// must end right after the reason.
TEST(GrassSmokeLineProcess, TheLineCarriesTheSnapshotInItsFormat) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(WriteOneLine()), ::testing::ExitedWithCode(0),
                "TAVRO grass smoke: frame=9 status=renderer error camera=1 "
                "meshes=0 textures=0 rules=0 masks=0 "
                "matches=0 scoped=0 placements=0 cache=4/5 pending=0 clusters=0 "
                "visibility_nodes=0 "
                "candidate_clusters=0 world_cache=6/7/8 async_build=1/2/1.500 "
                "anchors=0 evaluated=0 blades=300 draws=2 "
                "workers=0 compact=1 upload=10/4/6 place_ms=0.250 "
                "select_ms=0.000 copy_ms=0.000 cpu_ms=0.000 "
                "miss_geometry=ab miss_content=0 reason=no pipeline\n");
}

}  // namespace
