/*
 * Turns stored settings into values for input handling: D-pad directions become action flags, and
 * aim and smoothing levels become numeric factors. The three functions are independent, keep no
 * state between calls and bound stored values before using them as indices.
 */
#include "tavro_native/ui/topscreen_dpad_actions.h"

#include <algorithm>

namespace TavroNativeGame {
namespace {

constexpr std::array<float, 5> kSmoothingMilliseconds{0.0f, 60.0f, 120.0f, 190.0f, 300.0f};
constexpr float kFrameMilliseconds = 33.3333f;

}  // namespace

TopScreenDpadActionState ResolveTopScreenDpadActions(const TopScreenUiConfig& config,
                                                     const TopScreenDpadPhysicalState& physical) {
    TopScreenDpadActionState state;
    const auto& mapping = physical.child != 0 ? config.dpad_child : config.dpad_adult;
    // Both arrays follow the mapping's direction order: up, down, left, right.
    const std::array<bool, 4> pressed{physical.up_pressed, physical.down_pressed, physical.left_pressed,
                                      physical.right_pressed};
    const std::array<bool, 4> held{physical.up_held, physical.down_held, physical.left_held, physical.right_held};
    for (std::size_t direction = 0; direction < mapping.size(); ++direction) {
        const auto action = static_cast<std::size_t>(mapping[direction]);
        // A stored mapping may hold any byte; only the known actions count.
        if (action == 0 || action >= state.pressed.size()) continue;
        // Two directions may share an action; without the OR, a later idle direction would clear
        // an earlier press.
        state.pressed[action] = state.pressed[action] || pressed[direction];
        state.held[action] = state.held[action] || held[direction];
    }
    return state;
}

TopScreenCStickAimPolicy ResolveTopScreenCStickAimPolicy(const TopScreenUiConfig& config) {
    const std::size_t level = std::min<std::size_t>(config.c_stick_aim_speed_level, 8);
    TopScreenCStickAimPolicy policy;
    // A table speed of 62 gives a scale of 1.
    policy.speed_scale = static_cast<float>(kTopScreenCStickAimSpeeds[level]) / 62.0f;
    policy.invert_x = config.c_stick_aim_invert_x;
    policy.invert_y = config.c_stick_aim_invert_y;
    return policy;
}

float ResolveTopScreenCStickSmoothingCoefficient(TopScreenFreeCameraSmoothing smoothing) {
    const std::size_t index = std::min<std::size_t>(static_cast<std::size_t>(smoothing), 4);
    // No smoothing gives 1; longer times give less: 60 ms about 0.36, 300 ms about 0.1.
    return kFrameMilliseconds / (kSmoothingMilliseconds[index] + kFrameMilliseconds);
}

}  // namespace TavroNativeGame
