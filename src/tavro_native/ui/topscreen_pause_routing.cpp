/*
 * Turns snapshots of the pause words into decisions, with timing kept in small state records that
 * the caller passes back on each call. The counters count calls or commands, not time, so an extra
 * call shortens a delay. The target-command observer and the draw decision share one record: the
 * observer loads and runs down the delay that blocks native drawing. A null state pointer yields
 * false or does nothing.
 */
#include "tavro_native/ui/topscreen_pause_routing.h"

#include <cmath>

#include "tavro_native/ui/topscreen_ui_config.h"

namespace TavroNativeGame {

namespace {

constexpr std::uint32_t kTargetCommand = 1024;
constexpr std::uint32_t kAlternateTargetCommand = 1025;

TopScreenPauseSystemOpenPlan Plan(std::uint8_t tab) { return {tab, TopScreenPauseTabRoutine(tab)}; }

std::int32_t RoundHalfAway(float value) { return static_cast<std::int32_t>(std::round(value)); }

}  // namespace

std::uint32_t TopScreenPauseTabRoutine(std::uint8_t tab) {
    switch (tab) {
    case 1: return 0x2EB628;
    case 2: return 0x2F8AF4;
    case 3: return 0x2F0618;
    case 4: return 0x2E9920;
    default: return 0;
    }
}

// The first non-zero state wins, in tab order, so one press closes one page even if several states
// are non-zero.
TopScreenPauseSystemOpenPlan ResolveTopScreenPauseStartClose(const TopScreenPauseDrawInputs& inputs,
                                                             bool start_pressed) {
    if (!start_pressed || !inputs.any_page_gate_active) return {};
    if (inputs.items_state != 0) return Plan(1);
    if (inputs.gear_state != 0) return Plan(2);
    if (inputs.dungeon_map_state != 0) return Plan(3);
    if (inputs.system_state != 0) return Plan(4);
    return {};
}

// A B press on an open page starts a window of five calls, this one included, in which the page
// may reach a settled state. The first settled call returns the plan and ends the window; after
// five unsettled calls the press is forgotten. A new press restarts the count.
TopScreenPauseSystemOpenPlan ResolveTopScreenPauseBSystemOpen(const TopScreenPauseDrawInputs& inputs, bool b_pressed,
                                                              TopScreenPauseSystemOpenState& state) {
    const bool pageOpen = inputs.gear_state != 0 || inputs.items_state != 0 || inputs.dungeon_map_state != 0;
    std::uint8_t count = state.countdown;
    if (b_pressed && pageOpen) count = 5;
    if (count == 0) return {};
    // Falls back to 3 even when the map state is 0; the settled test then fails and the call just
    // uses up one count.
    const std::uint8_t tab = inputs.items_state != 0 ? 1 : (inputs.gear_state != 0 ? 2 : 3);
    state.countdown = static_cast<std::uint8_t>(count - 1);
    bool settled = false;
    if (tab == 1) {
        settled = inputs.items_state == 14 || inputs.items_state == 3;
    } else if (tab == 2) {
        settled = inputs.gear_state == 3 || inputs.gear_state == 10;
    } else {
        settled = inputs.dungeon_map_state == 3 || inputs.dungeon_map_state == 8 || inputs.dungeon_map_state == 10;
    }
    if (!settled) return {};
    state.countdown = 0;
    return Plan(tab);
}

bool ResolveTopScreenPausePageRedraw(const TopScreenPausePageRedrawInputs& redraw,
                                     TopScreenPausePageRedrawState* state) {
    if (state == nullptr) return false;
    const TopScreenPauseDrawInputs& inputs = redraw.inputs;
    if (inputs.has_scene && inputs.scene_mode == 3) {
        if ((inputs.runtime_mode == 1 || inputs.runtime_mode == 2) && inputs.cutscene_index == 0xFFF3) return false;
        if (redraw.runtime_scene_latch) return false;
        if (inputs.scene_sequence != 0) {
            state->delay_calls = 90;
            return false;
        }
    } else if (redraw.runtime_scene_latch) {
        return false;
    }
    if (redraw.redraw_gate <= 0) {
        state->delay_calls = 90;
        return false;
    }
    // A delay of 90 gives 89 false calls; the 90th brings it to 0 and goes on to the tests below.
    // A non-zero sequence in scene mode 3 or a gate at or below 0 reloads it, while the latch and
    // cutscene exits leave it as it stands.
    if (state->delay_calls != 0) {
        --state->delay_calls;
        if (state->delay_calls != 0) return false;
    }
    // The override skips only these two tests; the page gate and the busy word still apply.
    if (!inputs.suppression_override) {
        if (inputs.native_transition_active) return false;
        if (UseTopScreenAlternatePauseViewport(inputs)) return false;
    }
    return inputs.any_page_gate_active && redraw.redraw_busy == 0;
}

// Forces the route on after the runtime mode drops from 1, 2 or 4 to 0, until the scene variant
// has left 2 and come back to it. At most 899 calls are forced: the 900th takes the count to 0 and
// falls through to the viewport tests.
bool ResolveTopScreenPauseRouteActive(const TopScreenPauseDrawInputs& inputs, TopScreenPauseRouteState* state) {
    if (state == nullptr) return false;
    const std::uint32_t previous = state->previous_runtime_mode;
    if (inputs.runtime_mode == 0 && (previous == 1 || previous == 2 || previous == 4)) {
        state->transition_phase = 1;
        state->remaining_calls = 900;
    }
    // Stored on each call so that one drop arms the wait once; with a stale value the 900 would be
    // reloaded each time.
    state->previous_runtime_mode = inputs.runtime_mode;
    if (state->transition_phase != 0) {
        bool ended = false;
        if (inputs.has_scene) {
            if (state->transition_phase == 2 && inputs.scene_variant == 2) {
                state->transition_phase = 0;
                ended = true;
            } else if (state->transition_phase == 1 && inputs.scene_variant != 2) {
                state->transition_phase = 2;
            }
        }
        if (!ended) {
            if (state->remaining_calls != 0) {
                --state->remaining_calls;
                if (state->remaining_calls > 0) return true;
            }
            state->transition_phase = 0;
        }
    }
    return UseTopScreenSceneFiveViewport(inputs) || UseTopScreenAlternatePauseViewport(inputs);
}

// Exchanges 1024 and 1025 while the route is active, so applying it twice gives back the input;
// other commands pass unchanged.
std::uint32_t ResolveTopScreenPauseRoutedCommand(std::uint32_t command, bool route_active) {
    if (!route_active) return command;
    if (command == kTargetCommand) return kAlternateTargetCommand;
    if (command == kAlternateTargetCommand) return kTargetCommand;
    return command;
}

bool ResolveTopScreenTouchCoordinateSuppression(const TopScreenPauseDrawInputs& inputs, bool route_active,
                                                bool page_open, bool wide_layout,
                                                TopScreenTouchCoordinateRouteState* state) {
    if (state == nullptr) return false;
    // Updated ahead of the result so that the latch keeps following the inputs even when
    // `route_active` alone decides.
    UpdateTopScreenTransitionLatch(inputs, state->runtime_scene_latch);
    return route_active || (page_open && wide_layout) || IsTopScreenTitleDemo(inputs) ||
           (state->runtime_scene_latch == 0 && IsTopScreenGameOverPresentation(inputs));
}

bool ResolveTopScreenPauseDrawAction(const TopScreenPauseDrawInputs& inputs, TopScreenPauseDrawRoutingState* state) {
    if (state == nullptr) return false;
    UpdateTopScreenTransitionLatch(inputs, state->native_transition_latched);
    if (state->native_transition_latched != 0 || IsTopScreenTitleDemo(inputs) ||
        IsTopScreenGameOverPresentation(inputs) || UseTopScreenAlternatePauseViewport(inputs)) {
        return false;
    }
    return inputs.any_page_gate_active && state->view_model_active == 0 && state->suppression_delay_commands == 0;
}

void ObserveTopScreenPauseTargetCommand(const TopScreenPauseDrawInputs& inputs, std::uint32_t command,
                                        TopScreenPauseDrawRoutingState* state) {
    if (command != kTargetCommand || state == nullptr) return;
    if (!inputs.native_transition_active) {
        state->suppression_delay_armed = 0;
    } else if (inputs.suppression_override) {
        state->suppression_delay_armed = 1;
    } else if (state->suppression_delay_armed == 1) {
        // The armed flag stays set, so each further command in this state reloads 180, which the
        // step below makes 179. The count runs down only once the transition ends or the override
        // returns, and the draw decision stays false until it reaches 0.
        state->suppression_delay_commands = 180;
    }
    if (state->suppression_delay_commands != 0) {
        if (UseTopScreenAlternatePauseViewport(inputs)) {
            state->suppression_delay_commands = 0;
        } else {
            --state->suppression_delay_commands;
        }
    }
}

bool ResolveTopScreenPauseIconBuild(TopScreenPauseIconBuild* build, const TopScreenUiConfig& config) {
    if (build == nullptr || build->y != 197) return false;
    const float s = config.hud_scale;
    const bool restoration = config.hud_layout == TopScreenHudLayout::Restoration;
    const float a = restoration ? -42.0f : -152.0f;
    const float b = restoration ? 68.0f : 24.0f;
    const float marginX = static_cast<float>(config.hud_margin_x);
    const float marginY = static_cast<float>(config.hud_margin_y);
    // `a` and `b` place the icon's centre and the -14 terms move to its corner. At scale 1 with
    // zero margins, Restoration gives x = -42 + 400 - 14 = 344 and y = 68 - 14 = 54; otherwise x
    // is 234 and y is 10. The size is 28 in both.
    const std::int32_t size = RoundHalfAway(28.0f * s);
    const float x = (a * s + 400.0f - marginX) + (-14.0f * s);
    const float y = (b * s + marginY) + (-14.0f * s);
    *build = {RoundHalfAway(x), RoundHalfAway(y), size, size};
    return true;
}

bool SuppressTopScreenTouchButtonDraw(std::uint32_t touch_button_state) {
    return touch_button_state >= 12 && touch_button_state <= 19;
}

bool SuppressTopScreenTouchButtonPageDraw(std::uint32_t touch_button_state, const TopScreenPauseDrawInputs& inputs) {
    return SuppressTopScreenTouchButtonDraw(touch_button_state) || inputs.gear_state != 0 || inputs.items_state != 0 ||
           inputs.dungeon_map_state != 0 || inputs.system_state != 0;
}

}  // namespace TavroNativeGame
