#pragma once

// The full-screen D-pad picker window in which the player assigns an action to a D-pad direction.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tavro_native/ui/topscreen_items_shortcut.h"
#include "tavro_native/ui/ui_model.h"

namespace TavroNativeGame {

// The picker as the wide items runtime keeps it; the fields here are the ones the window reads.
struct TopScreenDpadPickerState {
    std::int32_t phase = 0;  // 0 closed, 1 opening, 2 open, 3 choosing, 4 closing
    std::uint32_t frames = 0;  // in the phase
    std::uint8_t source = 0;   // the action being assigned
    std::array<std::uint8_t, 4> working{};  // up, down, left, right
    std::uint32_t frameCounter = 0;
    std::int32_t chosen = -1;  // the direction chosen; negative for none
    std::uint32_t holdFrames = 0;
};

struct TopScreenDpadPickerDrawState {
    std::array<std::uint8_t, 14> icon{255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    bool legend = false;  // "View Model" is offered
};

std::size_t AppendTopScreenDpadPickerPresentation(const TopScreenDpadPickerState& state,
                                                  const TopScreenDpadPickerDrawState& draw,
                                                  const tavro::ui::UiTextureIdentity& items,
                                                  const tavro::ui::UiTextureIdentity& aux,
                                                  std::vector<tavro::ui::UiPrimitive>& out,
                                                  TopScreenDpadPickerHoldCursor* cursorOut);

}  // namespace TavroNativeGame
