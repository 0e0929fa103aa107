#pragma once

// The pause decisions taken on one snapshot of the pause words: whether START closes the open tab,
// whether B leaves it for the System page, whether the pause is routed to the main screen's alternate
// path, which touch coordinates are cleared, whether a page is redrawn or drawn natively, and where a
// pause icon goes. Pure functions over caller-owned state records; none fails or allocates.

#include <cstdint>

#include "tavro_native/ui/topscreen_pause_draw_inputs.h"

namespace TavroNativeGame {

struct TopScreenUiConfig;

// Tab 0 is no plan.
struct TopScreenPauseSystemOpenPlan {
    std::uint8_t tab = 0;
    std::uint32_t routine = 0;

    bool operator==(const TopScreenPauseSystemOpenPlan&) const = default;
};

struct TopScreenPauseSystemOpenState {
    std::uint8_t countdown = 0;
};

struct TopScreenPausePageRedrawState {
    std::int16_t delay_calls = 0;
};

struct TopScreenPauseRouteState {
    std::uint32_t previous_runtime_mode = 0;
    std::uint8_t transition_phase = 0;  // 0 idle, 1 armed, 2 left
    std::uint16_t remaining_calls = 0;
};

struct TopScreenTouchCoordinateRouteState {
    std::uint8_t runtime_scene_latch = 0;
};

struct TopScreenPauseDrawRoutingState {
    std::uint8_t native_transition_latched = 0;
    std::uint8_t suppression_delay_armed = 0;
    std::uint16_t suppression_delay_commands = 0;
    std::uint8_t view_model_active = 0;
};

// In lower-screen pixels.
struct TopScreenPauseIconBuild {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool operator==(const TopScreenPauseIconBuild&) const = default;
};

// The routine that closes tab 1 to 4; 0 for any other tab.
std::uint32_t TopScreenPauseTabRoutine(std::uint8_t tab);

TopScreenPauseSystemOpenPlan ResolveTopScreenPauseStartClose(const TopScreenPauseDrawInputs& inputs,
                                                             bool start_pressed);
TopScreenPauseSystemOpenPlan ResolveTopScreenPauseBSystemOpen(const TopScreenPauseDrawInputs& inputs, bool b_pressed,
                                                              TopScreenPauseSystemOpenState& state);
bool ResolveTopScreenPausePageRedraw(const TopScreenPausePageRedrawInputs& inputs,
                                     TopScreenPausePageRedrawState* state);
bool ResolveTopScreenPauseRouteActive(const TopScreenPauseDrawInputs& inputs, TopScreenPauseRouteState* state);
std::uint32_t ResolveTopScreenPauseRoutedCommand(std::uint32_t command, bool route_active);
bool ResolveTopScreenTouchCoordinateSuppression(const TopScreenPauseDrawInputs& inputs, bool route_active,
                                                bool page_open, bool wide_layout,
                                                TopScreenTouchCoordinateRouteState* state);
bool ResolveTopScreenPauseDrawAction(const TopScreenPauseDrawInputs& inputs, TopScreenPauseDrawRoutingState* state);
void ObserveTopScreenPauseTargetCommand(const TopScreenPauseDrawInputs& inputs, std::uint32_t command,
                                        TopScreenPauseDrawRoutingState* state);
bool ResolveTopScreenPauseIconBuild(TopScreenPauseIconBuild* build, const TopScreenUiConfig& config);
bool SuppressTopScreenTouchButtonDraw(std::uint32_t touch_button_state);
bool SuppressTopScreenTouchButtonPageDraw(std::uint32_t touch_button_state, const TopScreenPauseDrawInputs& inputs);

}  // namespace TavroNativeGame
