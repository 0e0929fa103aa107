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
// Closing the picker returns it whole to its initial value.
struct TopScreenDpadPickerState {
    std::int32_t phase = 0;  // 0 closed, 1 opening, 2 open, 3 assigned, 4 closing
    std::uint32_t frames = 0;  // in the phase
    std::uint8_t source = 0;   // the action being assigned
    std::array<std::uint8_t, 4> working{};  // up, down, left, right
    std::uint32_t frameCounter = 0;  // since opening
    std::int32_t chosen = -1;  // the direction last chosen; negative for none
    std::uint32_t holdFrames = 0;  // frames X has been held, for the clear ring
    std::uint8_t age = 0;  // 1 edits the child set, 0 the adult set
    bool fromGear = false;
    std::int32_t holdX = -1;  // -1 not counting, -2 fired until X is let go
    std::uint32_t lastButtons = 0;
};

struct TopScreenDpadPickerResult {
    bool changed = false;    // working was edited
    std::uint32_t sound = 0;  // guest sound id, 0 none
    bool view = false;        // Y asked for the item view
};

// One frame of the picker with the guest's held buttons; closes it when its page went or the age
// changed.
TopScreenDpadPickerResult AdvanceTopScreenDpadPicker(TopScreenDpadPickerState& picker, bool pageShown,
                                                     std::uint8_t age, std::uint32_t held);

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
