/*
 * Checks how START is held back from the input frame while it opens or closes the pause screen,
 * and how the routing state follows a press over several refreshes. Refresh builds a new frame,
 * applies the routing once and reports what is left of START, while the state passed in carries
 * the held flag, the consumed gestures and the open request to the next call, so the order of
 * calls matters. The last test covers a related filter that blanks input until it has been
 * released.
 */
#include "tavro_native/input/top_screen_start_routing.h"

#include <gtest/gtest.h>

#include "tavro_native/input/native_a32_polled_button_latch.h"

namespace TavroNativeGame {
namespace {

using Quarrow::Input::Button;

// A is held in each frame built here, so a test can tell the removal of START alone from the
// clearing of the whole frame.
NativeA32InputFrame WithStart(bool held) {
    NativeA32InputFrame frame;
    Quarrow::Input::SetButtonHeld(frame, Button::Start, held);
    Quarrow::Input::SetButtonHeld(frame, Button::A, true);
    return frame;
}

bool StartOf(const NativeA32InputFrame& frame) { return Quarrow::Input::IsButtonHeld(frame, Button::Start); }

// One guest refresh in top-screen gameplay without touch input; returns whether the guest saw START.
bool Refresh(bool held, TopScreenStartRoutingState& state, bool gameplay = true, bool touch = false) {
    NativeA32InputFrame frame = WithStart(held);
    // The two fixed true arguments are top_screen and enabled, in the order of the Case struct
    // further down.
    ApplyTopScreenStartRouting(frame, true, gameplay, touch, true, state);
    EXPECT_TRUE(Quarrow::Input::IsButtonHeld(frame, Button::A));  // only START is routed
    return StartOf(frame);
}

TEST(TopScreenStartRouting, FirstPressOpensThePauseScreenAndStaysRemovedWhileHeld) {
    TopScreenStartRoutingState state;
    EXPECT_EQ(state.last_page, NativeA32TopScreenPage::Items);
    // A fresh state has START not held, so this refresh counts as a new press.
    EXPECT_FALSE(Refresh(true, state));
    EXPECT_TRUE(state.open_requested);
    EXPECT_TRUE(state.open_gesture_consumed);
    EXPECT_FALSE(Refresh(true, state));  // held on: still removed, asked once
    // The request lasts for one refresh: the second call with START held clears it, so a caller
    // has to act on it before the next refresh.
    EXPECT_FALSE(state.open_requested);
    EXPECT_FALSE(Refresh(false, state));  // released: the gesture ends
    EXPECT_FALSE(state.open_gesture_consumed || state.close_gesture_consumed);
    EXPECT_FALSE(Refresh(true, state));  // the next press opens again
    EXPECT_TRUE(state.open_requested);
}

TEST(TopScreenStartRouting, PassesStartWhereItDoesNotOpenThePauseScreen) {
    struct Case {
        const char* name;
        bool top_screen, gameplay, touch, enabled;
    };
    // The combination that opens the screen is true, true, false, true. Each row differs from it
    // in exactly one value, so a failure points at one condition.
    const Case cases[] = {
        {"touch input enabled", true, true, true, true},
        {"outside gameplay", true, false, false, true},
        {"not the top-screen interface", false, true, false, true},
        {"routing disabled", true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TopScreenStartRoutingState state;
        NativeA32InputFrame frame = WithStart(true);
        ApplyTopScreenStartRouting(frame, c.top_screen, c.gameplay, c.touch, c.enabled, state);
        EXPECT_TRUE(StartOf(frame));
        EXPECT_FALSE(state.open_requested);
        // With the routing enabled the press is recorded even though START passes, so it is not
        // taken for a new press once the conditions change. With the routing disabled the flag
        // stays false.
        EXPECT_EQ(state.start_held, c.enabled);
    }
}

TEST(TopScreenStartRouting, AStartAlreadyHeldDoesNotOpen) {
    TopScreenStartRoutingState state;
    // This refresh is outside gameplay, but it still sets start_held. Opening needs a change from
    // released to held, which the next refresh does not see.
    EXPECT_TRUE(Refresh(true, state, false));  // held since before gameplay
    EXPECT_TRUE(Refresh(true, state));         // no new press
    EXPECT_FALSE(state.open_requested);
}

TEST(TopScreenStartRouting, TheClosingPressNeverReachesTheGuest) {
    TopScreenStartRoutingState state;
    Refresh(true, state);
    Refresh(false, state);
    // START is up at this point, so the next refresh looks like a new press. Without the mark it
    // would open the screen, as in the first test.
    MarkTopScreenStartCloseGestureConsumed(state);  // START closed the pause screen
    EXPECT_TRUE(state.close_gesture_consumed);
    EXPECT_FALSE(state.open_gesture_consumed);
    EXPECT_FALSE(Refresh(true, state));
    EXPECT_FALSE(state.open_requested);  // closing does not reopen
    // The frame carries no START here in the first place; the refresh matters because seeing the
    // release clears the close mark.
    EXPECT_FALSE(Refresh(false, state));
    EXPECT_FALSE(state.close_gesture_consumed);

    MarkTopScreenStartOpenGestureConsumed(state);
    EXPECT_TRUE(state.open_gesture_consumed);
    EXPECT_FALSE(state.close_gesture_consumed);

    NativeA32InputFrame frame = WithStart(true);
    // With top_screen false the mark is dropped although START is held in the frame. If it stayed,
    // it could go on removing START in a mode where the table above expects it to pass.
    ApplyTopScreenStartRouting(frame, false, true, false, true, state);  // leaving top-screen mode
    EXPECT_FALSE(state.open_gesture_consumed || state.close_gesture_consumed);
}

TEST(TopScreenStartRouting, ReleaseLatchAndPageMemory) {
    TopScreenStartRoutingState state;
    Refresh(true, state);
    // While START is held this call clears nothing; once START is up it clears the held flag and
    // both gestures. A gesture can thus end between two refreshes.
    ReleaseTopScreenStartRoutingLatch(true, state);
    EXPECT_TRUE(state.start_held && state.open_gesture_consumed);
    ReleaseTopScreenStartRoutingLatch(false, state);
    EXPECT_FALSE(state.start_held || state.open_gesture_consumed || state.close_gesture_consumed);

    ObserveTopScreenStartRoutingPage(false, false, false, state);
    EXPECT_EQ(state.last_page, NativeA32TopScreenPage::Items);
    // The second flag wins over the third: both together give Gear, the third alone gives Map.
    ObserveTopScreenStartRoutingPage(false, true, true, state);
    EXPECT_EQ(state.last_page, NativeA32TopScreenPage::Gear);
    ObserveTopScreenStartRoutingPage(false, false, true, state);
    EXPECT_EQ(state.last_page, NativeA32TopScreenPage::Map);
    // The first flag wins over the other two. The page was Map before, so Items is assigned here
    // and is not just the default.
    ObserveTopScreenStartRoutingPage(true, true, true, state);
    EXPECT_EQ(state.last_page, NativeA32TopScreenPage::Items);
}

TEST(TopScreenStartRouting, AShortTapBetweenRefreshesReachesTheGuestOnce) {
    NativeA32PolledButtonLatch latch;
    TopScreenStartRoutingState routing;
    // Host frames: press and release inside one refresh interval.
    ObserveNativeA32PolledButton(true, latch);
    // The routing is told of the same host frames as the button latch; its release must not lose
    // the tap that the latch has stored.
    ReleaseTopScreenStartRoutingLatch(true, routing);
    ObserveNativeA32PolledButton(false, latch);
    ReleaseTopScreenStartRoutingLatch(false, routing);
    // The refresh: START is not held any more, but the latch delivers it.
    NativeA32InputFrame frame = WithStart(ResolveNativeA32PolledButton(false, latch));
    // With top_screen false the routing lets START through, so the result depends on the latch.
    ApplyTopScreenStartRouting(frame, false, true, false, true, routing);
    EXPECT_TRUE(StartOf(frame));
    EXPECT_EQ(latch.short_presses_recovered, 1u);
    EXPECT_EQ(latch.edges_observed, 1u);
    EXPECT_FALSE(ResolveNativeA32PolledButton(false, latch));  // once
}

TEST(TopScreenVersionChoiceReveal, HoldsInputBackUntilReleased) {
    // The two flags after the frame tell whether a choice is awaited and whether it is being
    // prompted. A return of true means that this frame reveals the choice.
    TopScreenVersionChoiceRevealState state;
    NativeA32InputFrame idle;
    idle.circle_pad_x = 30;
    EXPECT_FALSE(ApplyTopScreenVersionChoiceReveal(idle, false, false, state));  // nothing due
    EXPECT_EQ(idle.circle_pad_x, 30);

    NativeA32InputFrame press = WithStart(false);  // A
    press.circle_pad_y = 10;
    // While a choice is awaited, the press that reveals it is cleared from the frame, so it does
    // not also act on what it has just revealed.
    EXPECT_TRUE(ApplyTopScreenVersionChoiceReveal(press, true, false, state));
    EXPECT_TRUE(state.suppressing);
    EXPECT_EQ(press.buttons, 0u);
    EXPECT_EQ(press.circle_pad_y, 0);

    NativeA32InputFrame held = WithStart(true);
    held.touch_down = true;
    // Suppression is still on, so the prompting flag causes no second reveal, and the buttons and
    // the touch are blanked.
    EXPECT_FALSE(ApplyTopScreenVersionChoiceReveal(held, false, true, state));
    EXPECT_EQ(held.buttons, 0u);
    EXPECT_FALSE(held.touch_down);

    NativeA32InputFrame released;
    released.circle_pad_x = 40;
    // The pad deflection does not count as held input: with no button and no touch, suppression
    // ends within this call.
    EXPECT_FALSE(ApplyTopScreenVersionChoiceReveal(released, false, true, state));
    EXPECT_FALSE(state.suppressing);
    EXPECT_EQ(released.circle_pad_x, 40);  // no longer awaiting: passes

    NativeA32InputFrame prompt = WithStart(false);
    EXPECT_TRUE(ApplyTopScreenVersionChoiceReveal(prompt, false, true, state));  // prompting: reveal, input kept
    EXPECT_TRUE(Quarrow::Input::IsButtonHeld(prompt, Button::A));

    // Set by hand to reach the release while the choice is still awaited.
    state.suppressing = true;
    NativeA32InputFrame awaiting;
    awaiting.circle_pad_x = 50;
    EXPECT_FALSE(ApplyTopScreenVersionChoiceReveal(awaiting, true, false, state));
    EXPECT_FALSE(state.suppressing);
    EXPECT_EQ(awaiting.circle_pad_x, 0);  // released while still awaiting: cleared as well
}

}  // namespace
}  // namespace TavroNativeGame
