#pragma once

// Host-side inputs the top-screen HUD builders read each frame, filled by the session.

#include <array>
#include <cstdint>

namespace TavroNativeGame {

// The extended host buttons of one refresh, one byte each (non-zero = set).
struct TopScreenExtendedInputFrame {
    std::uint8_t zr_pressed = 0;
    std::uint8_t zl_pressed = 0;
    std::uint8_t zr_held = 0;  // also presses touch-cluster quad 2 and picks the restoration counter slots
    std::uint8_t zl_held = 0;  // also presses touch-cluster quad 3
    std::uint8_t slot_override_previous = 0;
    std::uint8_t slot_override_next = 0;
    std::array<std::uint8_t, 4> reserved{};
    std::uint8_t override_disable_a = 0;
    std::uint8_t override_disable_b = 0;
    std::uint8_t previous_pressed = 0;
    std::uint8_t next_pressed = 0;
    std::uint8_t reserved_14 = 0;
    std::uint8_t song_guide_toggle_pressed = 0;
};
static_assert(sizeof(TopScreenExtendedInputFrame) == 16);

// One Quest page B-button quad captured from the title's renderers; the quest page hook fills it and
// the HUD draws it.
struct TopScreenQuestCopiedQuad {
    std::array<std::array<float, 2>, 4> positions{};  // corners, offset applied
    std::array<std::array<float, 2>, 4> texcoords{};
    std::array<float, 4> color{1.0f, 1.0f, 1.0f, 1.0f};  // the first vertex's
    bool from_child = false;                             // drawn with the second texture
};

}  // namespace TavroNativeGame
