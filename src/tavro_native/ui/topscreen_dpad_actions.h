#pragma once

// Turns the physical D-pad into the configured actions, and the two right-stick policies applied
// while the stick aims. All pure.

#include <array>
#include <cstdint>

#include "tavro_native/ui/topscreen_dpad_action_state.h"
#include "tavro_native/ui/topscreen_ui_config.h"

namespace TavroNativeGame {

// Filled by the session from the buttons of one guest refresh: pressed is the edge, held the level.
struct TopScreenDpadPhysicalState {
    bool up_pressed = false;
    bool down_pressed = false;
    bool left_pressed = false;
    bool right_pressed = false;
    bool up_held = false;
    bool down_held = false;
    bool left_held = false;
    bool right_held = false;
    std::uint8_t child = 0;  // non-zero while the player character is a child
};

// Indexed by the aim speed level; 62 is the neutral speed.
inline constexpr std::array<std::uint8_t, 9> kTopScreenCStickAimSpeeds{28, 40, 52, 62, 76, 92, 110, 132, 156};

struct TopScreenCStickAimPolicy {
    float speed_scale = 1.0f;
    bool invert_x = false;
    bool invert_y = false;
};

TopScreenDpadActionState ResolveTopScreenDpadActions(const TopScreenUiConfig& config,
                                                     const TopScreenDpadPhysicalState& physical);
TopScreenCStickAimPolicy ResolveTopScreenCStickAimPolicy(const TopScreenUiConfig& config);
// Per-frame blend factor of a 30 Hz frame against the smoothing's time constant; 1 means none.
float ResolveTopScreenCStickSmoothingCoefficient(TopScreenFreeCameraSmoothing smoothing);

}  // namespace TavroNativeGame
