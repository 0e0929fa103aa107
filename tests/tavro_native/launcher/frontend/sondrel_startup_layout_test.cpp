/*
 * Checks the arithmetic of the startup screen with fixed window sizes, and the deadline that
 * RequestTabHints leaves in TabHintsUntil for TabHintsDue to compare with. Times are passed in as
 * plain milliseconds, so no clock is involved.
 */
#include "tavro_native/launcher/frontend/sondrel_startup_layout.h"

#include <gtest/gtest.h>

#include "vorn/frontend/Frontend.h"

namespace {

using namespace SondrelFrontend;

TEST(StartupLayoutTest, ScaleFollowsTheViewportWithinItsBoundsTimesTheMenuSize) {
    // The expected values agree with height / 720 held to 0.75..1.5: 900 gives 1.25, 480 would
    // give 0.67. The menu size multiplies after the clamp, so 1.5 * 1.2 may reach 1.8.
    EXPECT_FLOAT_EQ(StartupScale(1440.0f, 1.0f), 1.5f);
    EXPECT_FLOAT_EQ(StartupScale(2160.0f, 1.0f), 1.5f);
    EXPECT_FLOAT_EQ(StartupScale(480.0f, 1.0f), 0.75f);
    EXPECT_FLOAT_EQ(StartupScale(900.0f, 1.0f), 1.25f);
    EXPECT_FLOAT_EQ(StartupScale(1440.0f, 1.2f), 1.8f);
}

TEST(StartupLayoutTest, TheTitleScaleIsCappedAt2Point2) {
    EXPECT_FLOAT_EQ(StartupTitleScale(10000.0f, 60.0f, 300.0f), 2.2f);
    EXPECT_FLOAT_EQ(StartupTitleScale(680.0f, 40.0f, 300.0f), 2.0f);
}

TEST(StartupLayoutTest, ButtonColumn) {
    // 1280 x 720 at c 1 with a 20-unit font: b 664, t 230.4, h = min(141.47, 44).
    const StartupButtonColumn normal = LayoutStartupButtons(1280.0f, 720.0f, 1.0f, 20.0f);
    EXPECT_FLOAT_EQ(normal.Height, 44.0f);
    EXPECT_FLOAT_EQ(normal.Width, 480.0f);
    EXPECT_FLOAT_EQ(normal.X, 1280.0f - 40.0f - 480.0f);
    // Three buttons and two gaps of 6 end at 664, so the first starts at 520.
    EXPECT_FLOAT_EQ(normal.FirstY, 664.0f - (3.0f * 44.0f + 12.0f));
    EXPECT_FLOAT_EQ(normal.Step, 50.0f);
    // A narrow window limits the width to 0.44 W.
    EXPECT_FLOAT_EQ(LayoutStartupButtons(800.0f, 720.0f, 1.0f, 20.0f).Width, 352.0f);
    // Too short: b - t - 2g below 0 gives height 0 and the column at t.
    const StartupButtonColumn squashed = LayoutStartupButtons(1280.0f, 80.0f, 1.0f, 20.0f);
    EXPECT_FLOAT_EQ(squashed.Height, 0.0f);
    EXPECT_FLOAT_EQ(squashed.FirstY, 0.32f * 80.0f);
}

TEST(TabHintsTest, UnitIsClampedBetween16And24) {
    EXPECT_FLOAT_EQ(TabHintUnit(1000.0f), 24.0f);
    EXPECT_FLOAT_EQ(TabHintUnit(500.0f), 16.0f);
    EXPECT_FLOAT_EQ(TabHintUnit(800.0f), 20.8f);
}

TEST(TabHintsTest, EachRequestKeepsTheHintUpFor100Milliseconds) {
    RequestTabHints(5000);
    EXPECT_TRUE(TabHintsDue(5000, TabHintsUntil.load()));
    EXPECT_TRUE(TabHintsDue(5100, TabHintsUntil.load()));
    EXPECT_FALSE(TabHintsDue(5101, TabHintsUntil.load()));
    // A new request moves the deadline to 5190, not to 5200: time left over is not added.
    RequestTabHints(5090);
    EXPECT_TRUE(TabHintsDue(5150, TabHintsUntil.load()));
    EXPECT_FALSE(TabHintsDue(5191, TabHintsUntil.load()));
}

}  // namespace
