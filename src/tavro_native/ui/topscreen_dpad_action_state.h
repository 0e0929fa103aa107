#pragma once

// Which D-pad actions went down this frame and which are held, indexed by action value; the session
// fills it once per guest refresh from the physical D-pad and the configured bindings.

#include <array>
#include <cstddef>

#include "tavro_native/ui/topscreen_ui_config.h"

namespace TavroNativeGame {

struct TopScreenDpadActionState {
    std::array<bool, 14> pressed{};  // entry 0 ("none") is never set
    std::array<bool, 14> held{};

    // False for any value above 13.
    bool WasPressed(TopScreenDpadAction action) const {
        const auto index = static_cast<std::size_t>(action);
        return index < pressed.size() && pressed[index];
    }
    bool IsHeld(TopScreenDpadAction action) const {
        const auto index = static_cast<std::size_t>(action);
        return index < held.size() && held[index];
    }
};

}  // namespace TavroNativeGame
