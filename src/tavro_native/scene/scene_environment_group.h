#pragma once

// The environment groups scenes are classed into for their lighting profiles.

#include <array>
#include <cstdint>
#include <string_view>

namespace TavroNativeGame {

enum class SceneEnvironmentGroup : std::uint8_t {
    Indoor = 0,
    OutdoorTimeFlows = 1,
    OutdoorTimeAtEntry = 2,
    OutdoorFixedTime = 3,
};

// Indexed by the group's value; also the file-name stems of the group standard profiles.
inline constexpr std::array<std::string_view, 4> kEnvironmentGroupIds = {
    "indoor", "outdoor-time-flows", "outdoor-time-at-entry", "outdoor-fixed-time"};

// Display labels of the editor panel, indexed like the ids.
inline constexpr std::array<std::string_view, 4> kEnvironmentGroupLabels = {
    "Indoor", "Outdoor, time flows", "Outdoor, time at entry", "Outdoor, fixed time"};

}  // namespace TavroNativeGame
