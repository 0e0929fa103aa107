#pragma once

// The extended buttons (ZR, ZL and the buttons the top-screen interface reads) as each guest refresh
// latches them for the block-entry observer, which hands them to the guest's input copy point.

#include <array>
#include <cstdint>

#include "tavro_native/input/native_a32_input_frame.h"
#include "tavro_native/ui/topscreen_dpad_action_state.h"
#include "tavro_native/ui/topscreen_ui_config.h"

namespace TavroA32Window {

struct TopScreenInputLatch {
    std::uint64_t latchUpdates = 0;  // the three counters are the observer's
    std::uint64_t zrPressUpdates = 0;
    std::uint64_t zlPressUpdates = 0;
    std::uint32_t heldButtons = 0;     // 3DS pad bits 15 ZR, 14 ZL, 11 Y, 10 X, 6 Up, 5 Left, 4 Right
    std::uint32_t pressedButtons = 0;  // pressed since the observer last consumed the latch
    // The extended input frame as the refresh prepares it; the observer fills in the pressed slots.
    std::array<std::uint8_t, 16> preparedBytes{};
};

// The refresh's latch step: ZR, ZL, Left, Right and Up as the frame holds them now, X and Y as it held
// them on entry to the refresh's steps. A button newly held since the last refresh stays pressed until
// the observer consumes it. The D-pad actions "item_zr" and "item_zl" held count as ZR and ZL held.
void LatchTopScreenButtons(std::uint32_t entryButtons, const TavroNativeGame::NativeA32InputFrame& frame,
                           const TavroNativeGame::TopScreenUiConfig& config, TopScreenInputLatch& latch,
                           const TavroNativeGame::TopScreenDpadActionState& actions = {});

}  // namespace TavroA32Window
