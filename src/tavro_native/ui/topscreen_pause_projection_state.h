#pragma once

// What the pause projection moved and overwrote, kept across guest frames so the projection can be
// applied again every frame without compounding.

#include <array>
#include <cstddef>
#include <cstdint>

namespace TavroNativeGame {

struct TopScreenPauseProjectionState {
    // One overwritten guest word. While the word still holds `written`, the title has not touched it
    // and `guest_value` is the value to project from.
    struct TrackedPosition {
        std::uint32_t address = 0;
        std::uint32_t guest_value = 0;  // the title's own float bits
        std::uint32_t written = 0;      // the float bits written in its place
        bool valid = false;

        bool operator==(const TrackedPosition&) const = default;
    };

    static constexpr std::size_t kIconCount = 256;  // 4 indicator groups of 64

    bool visible = false;
    float offset_x = 0.0f;
    float offset_y = 0.0f;  // 3000 while the map is hidden
    bool quest_gate = false;
    bool model_adjusted = false;
    TrackedPosition map_x;
    TrackedPosition map_y;
    std::array<TrackedPosition, kIconCount> icons{};  // entry 64 * group + indicator

    bool operator==(const TopScreenPauseProjectionState&) const = default;
};

}  // namespace TavroNativeGame
