/*
 * Builds the block profile and the widescreen projection sections of a native run summary from
 * hand-filled observer state and checks the resulting JSON. Each test fills a
 * NativeWidescreenProjectionState directly, passes its address to a builder and compares keys,
 * order and values. A null observer is also passed to both builders, which must still return their
 * zeroed parts. The projection builder takes a mutable observer because it empties the pause event
 * log, so anything needed from that log must be read before the build.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavro_native/launcher/harness/tavro_native_game_bootstrap.h"
#include "tavro_native/session/records/native_widescreen_projection_state.h"
#include "tavro_native/summary/native_summary_projection.h"
#include "summary_json_keys.h"

namespace {

using nlohmann::json;
using TavroA32Window::BuildSummaryBlockProfile;
using TavroA32Window::BuildSummaryWidescreenProjection;
using TavroA32Window::NativeWidescreenProjectionState;

using summary_test::KeyOrder;

// The multiplier 7919 shares no factor with 50, so 5000 blocks give each count from 1 to 50
// exactly 100 times. The 4096 listed blocks are therefore all those with counts 50 down to 11
// (4000 blocks) and 96 of the 100 with count 10. The cut falls inside a tie, so the address order
// decides which blocks are listed, not just how they are arranged.
TEST(SummaryBlockProfile, FiveThousandBlocksListTheFirst4096ByCountThenAddress) {
    NativeWidescreenProjectionState observer;
    observer.blockEntries = 123456;
    std::uint64_t total = 0;
    // Counts 1 to 50 repeated, so many blocks share a count.
    for (std::uint32_t i = 0; i < 5000; ++i) {
        const std::uint64_t samples = 1 + (i * 7919u) % 50;
        // The unsigned product wraps at 32 bits by definition, which scatters the addresses so
        // that insertion order says nothing about address order. The factor 4 keeps them word
        // aligned. Two equal addresses would overwrite one another, which the size check of 5000
        // below rules out.
        observer.sampledBlocks[0x100000 + 4 * ((i * 2654435761u) % 1000003u)] = samples;
    }
    for (const auto& [pc, samples] : observer.sampledBlocks) total += samples;
    ASSERT_EQ(observer.sampledBlocks.size(), 5000u);
    TavroNativeGameLaunch options;
    options.profileA32Blocks = true;
    const json profile = BuildSummaryBlockProfile(options, &observer);
    EXPECT_EQ(KeyOrder(profile), (std::vector<std::string>{"block_entries", "blocks", "enabled", "reported_samples",
                                                        "sample_rate_denominator", "total_samples"}));
    const json& blocks = profile["blocks"];
    ASSERT_EQ(blocks.size(), 4096u);
    EXPECT_EQ(profile["total_samples"], total);
    std::uint64_t reported = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const std::uint64_t samples = blocks[i]["samples"];
        reported += samples;
        // One sample stands for 64 block entries, the denominator the section reports, so a block
        // with 50 samples is estimated at 3200 entries.
        EXPECT_EQ(blocks[i]["estimated_entries"], samples * 64);
        if (i == 0) continue;
        const std::uint64_t previous = blocks[i - 1]["samples"];
        ASSERT_GE(previous, samples) << i;
        if (previous == samples) {
            // Strictly less, so a block listed twice would fail here as well as a wrong order
            // among equal counts.
            ASSERT_LT(blocks[i - 1]["pc"].get<std::uint32_t>(), blocks[i]["pc"].get<std::uint32_t>()) << i;
        }
    }
    EXPECT_EQ(profile["reported_samples"], reported);
    // The total covers the blocks that were cut off too: 127500 samples in all against 122960 in
    // the list.
    EXPECT_LT(reported, total);
    EXPECT_EQ(profile["block_entries"], 123456);
    EXPECT_EQ(profile["enabled"], true);
    // The listed blocks are the first 4096 of a full sort.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> all(observer.sampledBlocks.begin(), observer.sampledBlocks.end());
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    for (std::size_t i = 0; i < blocks.size(); ++i) ASSERT_EQ(blocks[i]["pc"], all[i].first) << i;
}

TEST(SummaryBlockProfile, EqualCountsByAscendingAddressAndNothingWithoutProfiling) {
    NativeWidescreenProjectionState observer;
    // The top address has the highest count and must come first. The two blocks with count 2 are
    // given out of address order, so 0x100 before 0x300 has to come from the tie rule.
    observer.sampledBlocks = {{0x300, 2}, {0x100, 2}, {0xFFFFFFF0, 5}, {0x200, 1}};
    const json blocks = BuildSummaryBlockProfile(TavroNativeGameLaunch{}, &observer)["blocks"];
    std::vector<std::uint32_t> order;
    for (const json& block : blocks) order.push_back(block["pc"]);
    EXPECT_EQ(order, (std::vector<std::uint32_t>{0xFFFFFFF0, 0x100, 0x300, 0x200}));

    const json none = BuildSummaryBlockProfile(TavroNativeGameLaunch{}, nullptr);
    // Without an observer every key is still present, so readers of the summary need no special
    // case for a missing section.
    EXPECT_EQ(none, (json{{"enabled", false}, {"sample_rate_denominator", 64}, {"block_entries", 0},
                          {"total_samples", 0}, {"reported_samples", 0}, {"blocks", json::array()}}));
    // Equality in nlohmann::json ignores the number type, so 64.0 would pass the comparison above;
    // the type needs its own check.
    EXPECT_TRUE(none["sample_rate_denominator"].is_number_integer());
}

TEST(SummaryWidescreenProjection, TheObserversFieldsWidenedAndTheCallSitesInKeyOrder) {
    struct Case {
        float width, height;
        double outputAspect;
        std::uint8_t extension;
        double horizontal, vertical;
    };
    // Single-precision figures as python3's struct gives them.
    const Case cases[] = {{1280, 720, 1.7777777910232544, 1, 1.0666667222976685, 1.0},
                          {400, 240, 1.6666666269302368, 0, 1.0, 1.0},
                          {1024, 768, 1.3333333730697632, 2, 1.0, 1.2499998807907104}};
    for (const Case& c : cases) {
        NativeWidescreenProjectionState observer;
        // The division stays in float. Done in double, 1280 / 720 would not widen to the
        // 1.7777777910232544 expected above, and the exact comparisons below would fail.
        const float aspect = c.width / c.height;
        observer.scene.outputAspect = aspect;
        observer.scene.aspectExtension = c.extension;
        // Extension 1 widens and extension 2 heightens, so one factor at most is set and the other
        // keeps its default of 1. For 1280x720 the factor is 1.7778 / 1.6667 = 1.0667; for
        // 1024x768 the ratio is inverted to give about 1.25.
        if (c.extension == 1) observer.scene.horizontalExpansion = aspect / TavroA32Window::kTopScreenNativeAspect;
        if (c.extension == 2) observer.scene.verticalExpansion = TavroA32Window::kTopScreenNativeAspect / aspect;
        const json report = BuildSummaryWidescreenProjection(&observer);
        EXPECT_EQ(report["native_aspect"].get<double>(), 1.6666666269302368);
        EXPECT_EQ(report["output_aspect"].get<double>(), c.outputAspect) << c.width;
        EXPECT_EQ(report["aspect_extension"], c.extension) << c.width;
        EXPECT_EQ(report["horizontal_expansion"].get<double>(), c.horizontal) << c.width;
        EXPECT_EQ(report["vertical_expansion"].get<double>(), c.vertical) << c.width;
    }

    NativeWidescreenProjectionState observer;
    observer.scene.frustumCalls = 9;
    observer.scene.orthographicCalls = 4;
    // The key is the function followed by the return address. The sites go in out of order and
    // must come out as 0x2FDE9C/0x400, 0x2FDE9C/0x500, 0x300AA8/0x100.
    observer.scene.callsites[{0x300AA8, 0x100}] = {4, -200.0f, 200.0f, {}};
    observer.scene.callsites[{0x2FDE9C, 0x500}] = {3, -0.1f, 0.1f, {-0.2f, 0.2f, -0.1f, 0.1f, 0.5f, 1000.0f}};
    observer.scene.callsites[{0x2FDE9C, 0x400}] = {6, -1.0f, 1.0f, {}};
    const json report = BuildSummaryWidescreenProjection(&observer);
    EXPECT_EQ(KeyOrder(report), (std::vector<std::string>{"aspect_extension", "callsites", "fov_multiplier",
                                                       "frustum_calls", "horizontal_expansion", "native_aspect",
                                                       "orthographic_calls", "output_aspect",
                                                       "topscreen_pause_projection", "vertical_expansion"}));
    const json& sites = report["callsites"];
    ASSERT_EQ(sites.size(), 3u);
    EXPECT_EQ(sites[0]["return_address"], 0x400);
    EXPECT_EQ(sites[1]["return_address"], 0x500);
    // The float -0.1f is not the double -0.1, so the expected value is widened in the same way as
    // the reported one.
    EXPECT_EQ(sites[1]["first_left"].get<double>(), static_cast<double>(-0.1f));
    EXPECT_EQ(sites[1]["last_frustum"][5].get<double>(), 1000.0);
    EXPECT_EQ(sites[2]["function"], 0x300AA8);
    // A site with no frustum recorded still lists six zeros, so the array length does not vary.
    EXPECT_EQ(sites[2]["last_frustum"], (json{0.0, 0.0, 0.0, 0.0, 0.0, 0.0}));
    EXPECT_EQ(report["frustum_calls"], 9);
    EXPECT_EQ(report["orthographic_calls"], 4);
}

TEST(SummaryWidescreenProjection, ThePauseProjectionEventsAreMovedIntoTheDocument) {
    NativeWidescreenProjectionState observer;
    // The call counter goes on to 70 while the log stops at 64, so the report shows host frames 0
    // to 63 and the last six calls appear only in the count.
    for (std::uint32_t i = 0; i < 70; ++i) {
        // The observer records only while the log is not full.
        ++observer.pauseProjectionCalls;
        if (observer.pauseProjectionEvents.Size() < 64) observer.pauseProjectionEvents.Append(json{{"host_frame", i}});
    }
    observer.pauseProjectionFailures = 2;
    const json pause = BuildSummaryWidescreenProjection(&observer)["topscreen_pause_projection"];
    EXPECT_EQ(pause["calls"], 70);
    EXPECT_EQ(pause["failures"], 2);
    ASSERT_EQ(pause["events"].size(), 64u);
    EXPECT_EQ(pause["events"][0]["host_frame"], 0);
    EXPECT_EQ(pause["events"][63]["host_frame"], 63);
    // The build leaves the log empty, so a second build from this observer would report no events.
    EXPECT_EQ(observer.pauseProjectionEvents.Size(), 0u);
    EXPECT_EQ(BuildSummaryWidescreenProjection(nullptr)["topscreen_pause_projection"],
              (json{{"calls", 0}, {"failures", 0}, {"events", json::array()}}));
}

}  // namespace
