/*
 * Decides from the caller's flags alone, with nothing kept between calls, whether the mouse may
 * serve gameplay or touch; touch input or the interface is each enough to deny it to gameplay.
 */
#include "tavro_native/input/native_a32_input_ownership.h"

namespace Quarrow::Input {

bool ResolveGameplayPointerOwnership(bool touch_input_enabled, bool interface_owns_input, bool mouse_enabled,
                                     bool mouse_drives_view) {
    return mouse_enabled && mouse_drives_view && !touch_input_enabled && !interface_owns_input;
}

}  // namespace Quarrow::Input

namespace TavroNativeGame {

bool ResolveNativeGameplayMouseOwnership(bool touch_input_enabled, bool interface_owns_input, bool mouse_enabled,
                                         bool gameplay_wants_mouse) {
    return Quarrow::Input::ResolveGameplayPointerOwnership(touch_input_enabled, interface_owns_input, mouse_enabled,
                                                           gameplay_wants_mouse);
}

bool ResolveNativeA32TouchInputEnabled(bool top_screen_interface, bool native_touch_presentation,
                                       bool frontend_or_reveal_active, bool pause_touch_active) {
    // Each mode ignores the other's flags: native_touch_presentation has no effect with the
    // top-screen interface, and the frontend and pause flags have none without it.
    return top_screen_interface ? (frontend_or_reveal_active || pause_touch_active) : native_touch_presentation;
}

}  // namespace TavroNativeGame
