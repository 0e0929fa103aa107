/*
 * Checks the routing decisions for the top-screen pause pages against guest memory images and
 * hand-built inputs. One group fills guest addresses and reads them back as a
 * TopScreenPauseDrawInputs snapshot; the other groups pass such snapshots to the Resolve, Observe
 * and Suppress functions. Several of those keep a state object between calls, so the order of
 * calls inside a test is part of what it checks: a press, a falling mode or a closed gate changes
 * what later calls answer. Where a null state or output is passed, the expected answer is false.
 */
#include "tavro_native/ui/topscreen_pause_routing.h"

#include <string>

#include <gtest/gtest.h>

#include "tavro_native/ui/topscreen_item_description.h"
#include "tavro_native/ui/topscreen_ui_config.h"
#include "tavro_test/guest_hook_memory.h"

namespace TavroNativeGame {
namespace {

using tavro_test::GuestHookMemory;

// The scene bytes are written at offsets from this address, so it must lie in a region that
// GuestHookMemory maps.
constexpr std::uint32_t kPlayState = GuestHookMemory::kHeapBase + 0x1000;

// Builds a snapshot from the four tab words alone. Everything else keeps its default, so a test
// that needs a scene or a transition sets it afterwards.
TopScreenPauseDrawInputs Tabs(std::uint32_t items, std::uint32_t gear, std::uint32_t map, std::uint32_t system) {
    TopScreenPauseDrawInputs inputs;
    inputs.items_state = items;
    inputs.gear_state = gear;
    inputs.dungeon_map_state = map;
    inputs.system_state = system;
    // The gate is derived here because the decisions take the snapshot as given; it has to agree
    // with the tab words. Tabs(0, 7, 0, 0) sets it, Tabs(0, 0, 0, 0) does not.
    inputs.any_page_gate_active = items != 0 || gear != 0 || map != 0 || system != 0;
    return inputs;
}

TEST(PauseDrawInputs, ReadsTheSnapshotAndLeavesItOnFailure) {
    GuestHookMemory guest;
    // This word holds the pointer to the play state. The three scene values are read through it,
    // the remaining ones from fixed addresses. Nearly all numbers differ, so two swapped reads
    // would show up below.
    guest.Put32(0x5043E0, kPlayState);
    guest.Put8(kPlayState + 0x100, 3);
    guest.Put8(kPlayState + 0x101, 2);
    guest.Put16(kPlayState + 0x318C, 5);
    guest.Put32(0x588E3C, 4);
    guest.Put32(0x587960, 0xFFF3);
    guest.Put32(0x5C4344, 0xFFFFFFFF);  // negative: no native transition
    guest.Put8(0x5C3F61, 1);
    guest.Put8(0x5C3F62, 0);
    guest.Put8(0x5C3F65, 7);
    guest.Put32(0x504484, 10);
    guest.Put32(0x5043F4, 6);
    guest.Put32(0x50AF68, 13);
    TopScreenPauseDrawInputs inputs;
    std::string error;
    ASSERT_TRUE(ReadTopScreenPauseDrawInputs(guest.Memory(), &inputs, &error)) << error;
    EXPECT_TRUE(inputs.has_scene);
    EXPECT_EQ(inputs.scene_mode, 3);
    EXPECT_EQ(inputs.scene_variant, 2);
    EXPECT_EQ(inputs.scene_sequence, 5);
    EXPECT_EQ(inputs.runtime_mode, 4u);
    EXPECT_EQ(inputs.cutscene_index, 0xFFF3u);
    EXPECT_FALSE(inputs.native_transition_active);
    EXPECT_TRUE(inputs.alternate_path_ready);
    EXPECT_FALSE(inputs.alternate_path_visible);
    EXPECT_TRUE(inputs.suppression_override);
    EXPECT_TRUE(inputs.any_page_gate_active);
    EXPECT_EQ(inputs.gear_state, 10u);
    EXPECT_EQ(inputs.selector_state, 6u);
    EXPECT_EQ(inputs.touch_button_state, 13u);

    // A play state in no region: the scene read fails and the output is left as it was.
    guest.Put32(0x5043E0, 0x100);
    // The whole struct is copied and compared, so a read that filled some fields before failing
    // would be caught, not just a changed scene field.
    const TopScreenPauseDrawInputs kept = inputs;
    EXPECT_FALSE(ReadTopScreenPauseDrawInputs(guest.Memory(), &inputs, &error));
    EXPECT_EQ(error, "cannot read TopScreen pause scene state");
    EXPECT_EQ(inputs, kept);
    // The text still holds the scene message at this point, so the null-output message must
    // replace what is there. The routing message in the next test behaves differently and keeps an
    // earlier text.
    EXPECT_FALSE(ReadTopScreenPauseDrawInputs(guest.Memory(), nullptr, &error));
    EXPECT_EQ(error, "missing TopScreen pause input output");

    // Without a play state the scene fields are 0.
    guest.Put32(0x5043E0, 0);
    // The snapshot still carries mode 3 and sequence 5 from the first read, so the zeros below
    // must be written by this call. A null error pointer is accepted.
    ASSERT_TRUE(ReadTopScreenPauseDrawInputs(guest.Memory(), &inputs, nullptr));
    EXPECT_FALSE(inputs.has_scene);
    EXPECT_EQ(inputs.scene_mode, 0);
    EXPECT_EQ(inputs.scene_sequence, 0);
}

TEST(PauseDrawInputs, RoutingFailureMessageOnlyIntoAnEmptyText) {
    NativeA32Memory memory;  // nothing mapped
    TopScreenPauseDrawInputs inputs;
    std::string error;
    EXPECT_FALSE(ReadTopScreenPauseDrawInputs(memory, &inputs, &error));
    EXPECT_EQ(error, "cannot read TopScreen pause routing state");
    error = "earlier";
    EXPECT_FALSE(ReadTopScreenPauseDrawInputs(memory, &inputs, &error));
    EXPECT_EQ(error, "earlier");
}

// A plan pairs the tab number, 1 to 4, with the address that belongs to that tab. An empty plan
// means nothing is to be closed.
TEST(PauseStartClose, ClosesTheFirstOpenTab) {
    EXPECT_EQ(ResolveTopScreenPauseStartClose(Tabs(0, 0, 0, 0), true), TopScreenPauseSystemOpenPlan{});
    // Items and map are both open here and the plan names tab 1, so Items is looked at before the
    // map.
    EXPECT_EQ(ResolveTopScreenPauseStartClose(Tabs(3, 0, 5, 0), true), (TopScreenPauseSystemOpenPlan{1, 0x2EB628}));
    // The same open tabs without the press give the empty plan.
    EXPECT_EQ(ResolveTopScreenPauseStartClose(Tabs(3, 0, 5, 0), false), TopScreenPauseSystemOpenPlan{});
    EXPECT_EQ(ResolveTopScreenPauseStartClose(Tabs(0, 4, 0, 0), true), (TopScreenPauseSystemOpenPlan{2, 0x2F8AF4}));
    EXPECT_EQ(ResolveTopScreenPauseStartClose(Tabs(0, 0, 5, 0), true), (TopScreenPauseSystemOpenPlan{3, 0x2F0618}));
    EXPECT_EQ(ResolveTopScreenPauseStartClose(Tabs(0, 0, 0, 1), true), (TopScreenPauseSystemOpenPlan{4, 0x2E9920}));
}

TEST(PauseBSystemOpen, PlanFollowsTheSettlingTab) {
    // Word 7 on tab 2, turning 10 at the fourth refresh after the press.
    TopScreenPauseSystemOpenState state;
    // The press finds a word that is not settled yet, so it yields no plan and only starts the
    // countdown. Later calls pass false and live on that stored count.
    EXPECT_EQ(ResolveTopScreenPauseBSystemOpen(Tabs(0, 7, 0, 0), true, state), TopScreenPauseSystemOpenPlan{});
    EXPECT_EQ(state.countdown, 4);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ResolveTopScreenPauseBSystemOpen(Tabs(0, 7, 0, 0), false, state), TopScreenPauseSystemOpenPlan{});
    }
    // The three calls above took the countdown from 4 to 1. This one finds 10 in the gear word and
    // returns the plan, leaving 0.
    EXPECT_EQ(ResolveTopScreenPauseBSystemOpen(Tabs(0, 10, 0, 0), false, state),
              (TopScreenPauseSystemOpenPlan{2, 0x2F8AF4}));
    EXPECT_EQ(state.countdown, 0);
    // The plan is given once: with the countdown spent, the same settled word no longer produces
    // it without a new press.
    EXPECT_EQ(ResolveTopScreenPauseBSystemOpen(Tabs(0, 10, 0, 0), false, state), TopScreenPauseSystemOpenPlan{});

    // The word never settles: the countdown runs out after the fifth refresh.
    state = {};
    EXPECT_EQ(ResolveTopScreenPauseBSystemOpen(Tabs(0, 7, 0, 0), true, state), TopScreenPauseSystemOpenPlan{});
    // The press left 4 and these four calls use it up, so the word turning 10 afterwards comes too
    // late.
    for (int i = 0; i < 4; ++i) (void)ResolveTopScreenPauseBSystemOpen(Tabs(0, 7, 0, 0), false, state);
    EXPECT_EQ(state.countdown, 0);
    EXPECT_EQ(ResolveTopScreenPauseBSystemOpen(Tabs(0, 10, 0, 0), false, state), TopScreenPauseSystemOpenPlan{});

    // Settled at once; the System tab alone is no open page.
    state = {};
    // With 14 or 8 already in the word, the press itself returns the plan and no waiting is
    // needed.
    EXPECT_EQ(ResolveTopScreenPauseBSystemOpen(Tabs(14, 0, 0, 0), true, state),
              (TopScreenPauseSystemOpenPlan{1, 0x2EB628}));
    EXPECT_EQ(ResolveTopScreenPauseBSystemOpen(Tabs(0, 0, 8, 0), true, state),
              (TopScreenPauseSystemOpenPlan{3, 0x2F0618}));
    EXPECT_EQ(ResolveTopScreenPauseBSystemOpen(Tabs(0, 0, 0, 3), true, state), TopScreenPauseSystemOpenPlan{});
}

TEST(PauseRouteActive, RuntimeModeFallingToZeroArmsTheRoute) {
    TopScreenPauseRouteState state;
    TopScreenPauseDrawInputs inputs;
    inputs.runtime_mode = 4;
    // This call returns false but still matters: the state remembers mode 4, and only the change
    // from nonzero to 0 on the next call arms the route.
    EXPECT_FALSE(ResolveTopScreenPauseRouteActive(inputs, &state));
    inputs.runtime_mode = 0;
    // 900 calls, the last of which reaches 0 and falls back to the base rule.
    int active = 0;
    for (int i = 0; i < 905; ++i) active += ResolveTopScreenPauseRouteActive(inputs, &state) ? 1 : 0;
    // The loop makes 905 calls: 899 are active, the 900th drops to the base rule, and the last
    // five stay inactive because the mode no longer falls.
    EXPECT_EQ(active, 899);
    EXPECT_EQ(state.transition_phase, 0);

    // A variant leaving 2 and returning ends it early.
    state = {};
    inputs.runtime_mode = 1;
    (void)ResolveTopScreenPauseRouteActive(inputs, &state);
    inputs.runtime_mode = 0;
    inputs.has_scene = true;
    inputs.scene_variant = 2;
    EXPECT_TRUE(ResolveTopScreenPauseRouteActive(inputs, &state));
    inputs.scene_variant = 1;
    // Leaving variant 2 does not end the route; it only moves the phase to 2. The return to
    // variant 2 then ends it, long before the 900 calls are over.
    EXPECT_TRUE(ResolveTopScreenPauseRouteActive(inputs, &state));
    EXPECT_EQ(state.transition_phase, 2);
    inputs.scene_variant = 2;
    EXPECT_FALSE(ResolveTopScreenPauseRouteActive(inputs, &state));
    EXPECT_EQ(state.transition_phase, 0);
    // The base rule: the scene-five viewport.
    inputs.scene_mode = 5;
    EXPECT_TRUE(ResolveTopScreenPauseRouteActive(inputs, &state));
    EXPECT_FALSE(ResolveTopScreenPauseRouteActive(inputs, nullptr));
}

TEST(PauseRoutedCommand, TargetCommandsSwapOnlyWhileRouted) {
    // The swap is its own inverse: 1024 becomes 1025 and 1025 becomes 1024. Applying it twice
    // would therefore undo it.
    EXPECT_EQ(ResolveTopScreenPauseRoutedCommand(1024, true), 1025u);
    EXPECT_EQ(ResolveTopScreenPauseRoutedCommand(1025, true), 1024u);
    EXPECT_EQ(ResolveTopScreenPauseRoutedCommand(1026, true), 1026u);
    EXPECT_EQ(ResolveTopScreenPauseRoutedCommand(1024, false), 1024u);
    EXPECT_EQ(ResolveTopScreenPauseRoutedCommand(1025, false), 1025u);
}

TEST(PauseIconBuild, OnlyIconsAtY197AreMoved) {
    TopScreenUiConfig config;
    config.hud_scale = 1.0f;
    config.hud_layout = TopScreenHudLayout::Normal;
    config.hud_margin_x = 0;
    config.hud_margin_y = 0;
    TopScreenPauseIconBuild build{5, 196, 9, 9};
    EXPECT_FALSE(ResolveTopScreenPauseIconBuild(&build, config));
    // A refused build must come back untouched, since false means the icon keeps its own place and
    // size.
    EXPECT_EQ(build, (TopScreenPauseIconBuild{5, 196, 9, 9}));
    build.y = 197;
    ASSERT_TRUE(ResolveTopScreenPauseIconBuild(&build, config));
    // Only y selects the icon. The incoming x of 5 and size of 9 do not survive; position and size
    // come from the layout, scale and margins.
    EXPECT_EQ(build, (TopScreenPauseIconBuild{234, 10, 28, 28}));
    EXPECT_FALSE(ResolveTopScreenPauseIconBuild(nullptr, config));
    // Restoration layout at 0.5 with margins: x = round(-21 + 400 - 4 - 7) = 368, y = round(34 + 1 - 7) = 28.
    config.hud_layout = TopScreenHudLayout::Restoration;
    config.hud_scale = 0.5f;
    config.hud_margin_x = 4;
    config.hud_margin_y = 1;
    // The build is set again because the call above moved y from 197 to 10, and with y at 10 it
    // would no longer match.
    build = {0, 197, 0, 0};
    ASSERT_TRUE(ResolveTopScreenPauseIconBuild(&build, config));
    EXPECT_EQ(build, (TopScreenPauseIconBuild{368, 28, 14, 14}));
}

TEST(PausePageRedraw, DelaysAfterAGateOrSequenceThenAsksForPages) {
    TopScreenPausePageRedrawState state;
    TopScreenPausePageRedrawInputs redraw;
    redraw.inputs = Tabs(3, 0, 0, 0);
    redraw.inputs.native_transition_active = false;
    redraw.redraw_gate = 0;
    EXPECT_FALSE(ResolveTopScreenPausePageRedraw(redraw, &state));
    // A redraw gate of 0 loads the delay. With the gate back at 1, calls 1 to 89 still answer
    // false and call 90 answers true.
    EXPECT_EQ(state.delay_calls, 90);
    redraw.redraw_gate = 1;
    int asked = 0;
    for (int i = 0; i < 89; ++i) asked += ResolveTopScreenPausePageRedraw(redraw, &state) ? 1 : 0;
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(ResolveTopScreenPausePageRedraw(redraw, &state)) << "the call at which the delay reaches 0";
    EXPECT_TRUE(ResolveTopScreenPausePageRedraw(redraw, &state));
    // Busy, latch and transition are tried one at a time. The true answer once the override is set
    // comes without a new wait, so none of these refusals restarts the 90-call delay.
    redraw.redraw_busy = 1;
    EXPECT_FALSE(ResolveTopScreenPausePageRedraw(redraw, &state));
    redraw.redraw_busy = 0;
    redraw.runtime_scene_latch = true;
    EXPECT_FALSE(ResolveTopScreenPausePageRedraw(redraw, &state));
    redraw.runtime_scene_latch = false;
    redraw.inputs.native_transition_active = true;
    EXPECT_FALSE(ResolveTopScreenPausePageRedraw(redraw, &state));
    // The override lifts the block although the transition is still active.
    redraw.inputs.suppression_override = true;
    EXPECT_TRUE(ResolveTopScreenPausePageRedraw(redraw, &state));
    EXPECT_FALSE(ResolveTopScreenPausePageRedraw(redraw, nullptr));
}

TEST(PauseDrawAction, LatchDemoAndDelaysKeepTheNativeDrawOff) {
    TopScreenPauseDrawRoutingState state;
    auto inputs = Tabs(3, 0, 0, 0);
    EXPECT_TRUE(ResolveTopScreenPauseDrawAction(inputs, &state));
    state.view_model_active = 1;
    EXPECT_FALSE(ResolveTopScreenPauseDrawAction(inputs, &state));
    state.view_model_active = 0;
    // A transition latches while the scene stays in mode 3.
    inputs.native_transition_active = true;
    inputs.has_scene = true;
    inputs.scene_mode = 3;
    EXPECT_FALSE(ResolveTopScreenPauseDrawAction(inputs, &state));
    inputs.native_transition_active = false;
    // The transition is over, yet the draw stays off because the latch holds while the scene is in
    // mode 3. Mode 2 on the next call releases it.
    EXPECT_FALSE(ResolveTopScreenPauseDrawAction(inputs, &state));
    inputs.scene_mode = 2;
    EXPECT_TRUE(ResolveTopScreenPauseDrawAction(inputs, &state));
    EXPECT_FALSE(ResolveTopScreenPauseDrawAction(inputs, nullptr));
}

TEST(PauseTargetCommand, OverrideDuringATransitionHoldsTheDelay) {
    TopScreenPauseDrawRoutingState state;
    TopScreenPauseDrawInputs inputs;
    inputs.native_transition_active = true;
    inputs.suppression_override = true;
    ObserveTopScreenPauseTargetCommand(inputs, 1024, &state);
    EXPECT_EQ(state.suppression_delay_armed, 1);
    inputs.suppression_override = false;
    for (int i = 0; i < 3; ++i) ObserveTopScreenPauseTargetCommand(inputs, 1024, &state);
    // Three commands leave 179, and the count drops to 178 only on the 1024 after the transition
    // ends. While the transition lasts the delay is held, not counted down once per command.
    EXPECT_EQ(state.suppression_delay_commands, 179);
    ObserveTopScreenPauseTargetCommand(inputs, 1025, &state);
    EXPECT_EQ(state.suppression_delay_commands, 179) << "other commands do nothing";
    inputs.native_transition_active = false;
    ObserveTopScreenPauseTargetCommand(inputs, 1024, &state);
    EXPECT_EQ(state.suppression_delay_armed, 0);
    EXPECT_EQ(state.suppression_delay_commands, 178);
    // These inputs have an open tab and no transition, and such a snapshot draws with a fresh
    // state. The 178 commands still left in this state keep the draw off.
    EXPECT_FALSE(ResolveTopScreenPauseDrawAction(Tabs(3, 0, 0, 0), &state));
}

TEST(PauseTouchDecisions, CoordinateSuppressionAndTouchButtons) {
    TopScreenTouchCoordinateRouteState state;
    TopScreenPauseDrawInputs inputs;
    // The first flag suppresses by itself. The second does not, but together with the third it
    // does.
    EXPECT_FALSE(ResolveTopScreenTouchCoordinateSuppression(inputs, false, true, false, &state));
    EXPECT_TRUE(ResolveTopScreenTouchCoordinateSuppression(inputs, true, false, false, &state));
    EXPECT_TRUE(ResolveTopScreenTouchCoordinateSuppression(inputs, false, true, true, &state));
    // Game over counts only with the latch clear.
    inputs.has_scene = true;
    inputs.scene_mode = 3;
    inputs.scene_variant = 2;
    inputs.scene_sequence = 4;
    EXPECT_TRUE(ResolveTopScreenTouchCoordinateSuppression(inputs, false, false, false, &state));
    // The scene still reads as game over; the set latch alone turns the answer.
    state.runtime_scene_latch = 1;
    EXPECT_FALSE(ResolveTopScreenTouchCoordinateSuppression(inputs, false, false, false, &state));
    EXPECT_FALSE(ResolveTopScreenTouchCoordinateSuppression(inputs, true, false, false, nullptr));

    // The suppressed states run from 12 to 19 with both ends included, so each end is tested
    // together with its outer neighbour.
    EXPECT_FALSE(SuppressTopScreenTouchButtonDraw(11));
    EXPECT_TRUE(SuppressTopScreenTouchButtonDraw(12));
    EXPECT_TRUE(SuppressTopScreenTouchButtonDraw(19));
    EXPECT_FALSE(SuppressTopScreenTouchButtonDraw(20));
    // State 2 is outside that range, so here the open System page alone decides.
    EXPECT_FALSE(SuppressTopScreenTouchButtonPageDraw(2, Tabs(0, 0, 0, 0)));
    EXPECT_TRUE(SuppressTopScreenTouchButtonPageDraw(2, Tabs(0, 0, 0, 1)));
}

TEST(ItemDescriptionDecisions, ToggleOwnershipEligibilityAndOffset) {
    TopScreenItemDescriptionInputs inputs;
    bool shown = false;
    inputs.items_state = 2;
    EXPECT_TRUE(UpdateTopScreenItemDescription(inputs, true, shown));
    EXPECT_TRUE(shown);
    // The return value tells whether a press was taken, not whether the text is shown: without a
    // press it is false and the shown flag stays set.
    EXPECT_FALSE(UpdateTopScreenItemDescription(inputs, false, shown));
    EXPECT_TRUE(shown);
    EXPECT_TRUE(TopScreenItemDescriptionDrawEligible(inputs, shown));
    inputs.system_state = 1;
    EXPECT_FALSE(TopScreenItemDescriptionDrawEligible(inputs, shown));
    EXPECT_FALSE(UpdateTopScreenItemDescription(inputs, false, shown));
    EXPECT_FALSE(shown) << "the System page clears it";
    inputs = {};
    inputs.items_state = 5;
    shown = true;
    // In items state 5 the press is refused and the flag is cleared, where state 2 would have
    // toggled it.
    EXPECT_FALSE(UpdateTopScreenItemDescription(inputs, true, shown));
    EXPECT_FALSE(shown);

    inputs.touch_button_state = 2;
    EXPECT_FALSE(TopScreenItemDescriptionOwnsSelect(inputs));
    inputs.touch_button_state = 3;
    EXPECT_TRUE(TopScreenItemDescriptionOwnsSelect(inputs));

    inputs = {};
    inputs.items_state = 2;
    // The position is stored unsigned but has to be compared as signed. Read as unsigned, this
    // would be a huge position instead of one before the start.
    inputs.items_position = 0xFFFFFFFF;  // signed -1
    EXPECT_EQ(ResolveTopScreenItemDescriptionOffset(inputs), 0);
    inputs.items_position = 2;
    EXPECT_EQ(ResolveTopScreenItemDescriptionOffset(inputs), 300);
    inputs = {};
    inputs.gear_state = 2;
    inputs.gear_position = 25;
    EXPECT_EQ(ResolveTopScreenItemDescriptionOffset(inputs), 300);
    inputs.gear_position = 18;
    EXPECT_EQ(ResolveTopScreenItemDescriptionOffset(inputs), 0);
}

}  // namespace
}  // namespace TavroNativeGame
