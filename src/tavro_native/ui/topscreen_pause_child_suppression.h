#pragma once

// Clears pause child page words for the length of a native draw, so that the title does not draw
// those pages, and puts them back afterwards.

#include <cstdint>
#include <string>

namespace TavroNativeGame {

class NativeA32Memory;

// 0: gear, items, map, system and touch-button words; 1: all six; 2: touch-button word only;
// 3: selector (set to 1) and touch-button words. Any other value clears nothing.
using TopScreenPauseChildSuppressionSet = std::uint8_t;

struct TopScreenPauseChildState {
    std::uint32_t gear_state = 0;
    std::uint32_t items_state = 0;
    std::uint32_t dungeon_map_state = 0;
    std::uint32_t system_state = 0;
    std::uint32_t selector_state = 0;
    std::uint32_t touch_button_state = 0;
    std::uint8_t flags = 0;  // bit set: that word was changed, in the order above from bit 0

    bool operator==(const TopScreenPauseChildState&) const = default;
};

bool BeginTopScreenPauseChildSuppression(NativeA32Memory& memory, TopScreenPauseChildSuppressionSet set,
                                         TopScreenPauseChildState* out, std::string* error);
bool EndTopScreenPauseChildSuppression(NativeA32Memory& memory, const TopScreenPauseChildState& saved,
                                       std::string* error);

}  // namespace TavroNativeGame
