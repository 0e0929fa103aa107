#pragma once

// Copies of ten quads of the title's pause touch-button renderer moved onto the top screen, and the
// state, kept across frames, that decides when two of them give way to the native cluster.

#include <cstdint>
#include <string>
#include <vector>

#include "tavro_native/ui/topscreen_ui_config.h"
#include "tavro_native/ui/ui_model.h"

namespace TavroNativeGame {

class NativeA32Memory;

struct TopScreenTouchCopyState {
    bool nested_owner_seen = false;  // as of the last finished guest step
    bool copies_visible = false;
};

struct TopScreenNativeTouchCopyStats {
    std::uint32_t contracts = 0;
    std::uint32_t quads_copied = 0;
    std::uint32_t visible_quads = 0;
    std::uint32_t horse_stamina_quads = 0;
    std::uint32_t visible_horse_stamina_quads = 0;
};

// Before the bracketed guest step.
bool BeginTopScreenTouchCopyUpdate(NativeA32Memory& memory, TopScreenTouchCopyState* state);
// After it; `skip` leaves the state as it is.
bool FinishTopScreenTouchCopyUpdate(NativeA32Memory& memory, bool skip, TopScreenTouchCopyState* state);

bool AppendTopScreenNativeTouchCopies(NativeA32Memory& memory, const tavro::ui::UiTextureIdentity& texture,
                                      std::vector<tavro::ui::UiPrimitive>& out, TopScreenNativeTouchCopyStats* stats,
                                      std::string* message, const TopScreenUiConfig* config, bool copies_visible);

}  // namespace TavroNativeGame
