/*
 * Feeds three hand-made input frames to the diagnostics and checks that each counter reacts to its
 * own kind of frame and that the latest frame is kept.
 */
#include "tavro_native/input/native_a32_input_diagnostics.h"

#include <gtest/gtest.h>

namespace TavroNativeGame {
namespace {

TEST(NativeA32InputDiagnostics, CountsEachKindOfFrameAndKeepsTheLast) {
    NativeA32InputDiagnostics diagnostics;
    NativeA32InputFrame neutral;
    NativeA32InputFrame scripted;
    scripted.scripted = true;
    scripted.timeline_segment = 0;
    scripted.buttons = 0x8000;  // ZL/ZR count as buttons here too
    NativeA32InputFrame moving;
    // One step off centre is enough to count as circle pad movement.
    moving.circle_pad_y = -1;
    moving.touch_down = true;
    moving.timeline_segment = -1;

    diagnostics.Observe(neutral);
    diagnostics.Observe(scripted);
    diagnostics.Observe(moving);
    EXPECT_EQ(diagnostics.sampled_frames, 3u);
    EXPECT_EQ(diagnostics.scripted_frames, 1u);
    // Segment 0 is an active segment and -1 means none, so one frame counts.
    EXPECT_EQ(diagnostics.active_segment_frames, 1u);
    EXPECT_EQ(diagnostics.button_frames, 1u);
    EXPECT_EQ(diagnostics.circle_pad_frames, 1u);
    EXPECT_EQ(diagnostics.touch_frames, 1u);
    EXPECT_EQ(diagnostics.last_frame.circle_pad_y, -1);
    EXPECT_TRUE(diagnostics.last_frame.touch_down);
}

}  // namespace
}  // namespace TavroNativeGame
