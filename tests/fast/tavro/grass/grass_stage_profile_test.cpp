// The grass stage profile. Its switch is read once per process, so every case with the profile on
// runs in a freshly started process of this program.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "fast/tavro/grass/grass_stage_profile.h"

namespace {

using namespace Fast::Tavro;

TEST(GrassStageProfile, StagesKeepTheReportNames) {
    const char* const names[] = {"source",          "overlay",      "memo",         "eligibility",     "texture_hash",
                                 "tev",             "geometry",     "world",        "publish",         "requests",
                                 "placement",       "selection",    "compaction",   "lighting",        "shadows",
                                 "draw",            "prepare",      "interaction",  "upload",          "select_traverse",
                                 "select_order",    "select_evaluate", "select_assemble", "diagnostics", "select_refine"};
    for (unsigned stage = 0; stage < 256; ++stage) {
        const std::string expected = stage < std::size(names) ? names[stage] : "unknown";
        EXPECT_EQ(GrassStageName(static_cast<GrassStage>(stage)), expected) << stage;
    }
}

TEST(GrassStageProfileProcess, TheSwitchIsExactlyOneReadOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* value;
        bool on;
    } const cases[] = {{"1", true}, {"11", false}, {"true", false}, {"0", false}, {"", false}, {nullptr, false}};
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                if (c.value != nullptr) {
                    setenv("CORVANE_GRASS_PROFILE", c.value, 1);
                } else {
                    unsetenv("CORVANE_GRASS_PROFILE");
                }
                const bool first = GrassStageProfileEnabled();
                setenv("CORVANE_GRASS_PROFILE", c.on ? "0" : "1", 1);  // too late to matter
                const bool second = GrassStageProfileEnabled();
                std::exit(first != c.on ? 1 : second != first ? 2 : 0);
            },
            ::testing::ExitedWithCode(0), "")
            << (c.value != nullptr ? c.value : "(unset)");
    }
}

// Exit codes name the first check that failed.
int BookingChecks() {
    OpenGrassStageProfileFrame(16);
    {
        GrassStageTimer timer(GrassStage::Geometry);
        timer.Stop();
        timer.Stop();
    }  // stopped timers book nothing more when destroyed
    { GrassStageTimer timer(GrassStage::Geometry); }
    const GrassStageFrame* frame = FindGrassStageFrame(16);
    if (frame == nullptr || frame->frame != 16) return 1;
    if (frame->calls[6] != 2 || frame->milliseconds[6] < 0.0) return 2;
    for (std::size_t stage = 0; stage < kGrassStageCount; ++stage) {
        if (stage != 6 && frame->calls[stage] != 0) return 3;
    }
    CurrentGrassStageFrame().disk_hit += 3;

    // Another thread books into its own ring.
    std::thread worker([] {
        OpenGrassStageProfileFrame(16);
        GrassStageTimer timer(GrassStage::SelectEvaluate);
    });
    worker.join();
    if (FindGrassStageFrame(16)->calls[21] != 0) return 4;

    OpenGrassStageProfileFrame(17);
    if (FindGrassStageFrame(16) == nullptr || FindGrassStageFrame(16)->disk_hit != 3) return 5;
    OpenGrassStageProfileFrame(24);  // frame 16's ring entry
    if (FindGrassStageFrame(16) != nullptr) return 6;
    const GrassStageFrame* reopened = FindGrassStageFrame(24);
    if (reopened == nullptr || reopened->calls[6] != 0 || reopened->disk_hit != 0) return 7;
    { GrassStageTimer timer(GrassStage::Upload); }
    if (FindGrassStageFrame(24)->calls[18] != 1 || FindGrassStageFrame(17)->calls[18] != 0) return 8;
    return 0;
}

TEST(GrassStageProfileProcess, TimersBookOncePerTimerIntoTheCurrentFrameOfTheirThread) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("CORVANE_GRASS_PROFILE", "1", 1);
            std::exit(BookingChecks());
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(GrassStageProfileProcess, WithTheProfileOffNothingIsOpenedOrBooked) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("CORVANE_GRASS_PROFILE");
            OpenGrassStageProfileFrame(16);
            { GrassStageTimer timer(GrassStage::Draw); }
            std::exit(FindGrassStageFrame(16) != nullptr || GrassStageFrames[0].calls[15] != 0 ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
