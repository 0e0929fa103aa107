#pragma once

// Who owns the host mouse this frame: the touch screen, the interface or gameplay.

namespace Quarrow::Input {

// Gameplay owns the pointer when the mouse is enabled and drives the view, and neither touch input nor
// the interface has it.
bool ResolveGameplayPointerOwnership(bool touch_input_enabled, bool interface_owns_input, bool mouse_enabled,
                                     bool mouse_drives_view);

}  // namespace Quarrow::Input

namespace TavroNativeGame {

bool ResolveNativeGameplayMouseOwnership(bool touch_input_enabled, bool interface_owns_input, bool mouse_enabled,
                                         bool gameplay_wants_mouse);

// With the top-screen interface the mouse touches while the frontend or the version-choice reveal is
// shown or a pause page takes touch; otherwise while the native touch presentation is active.
bool ResolveNativeA32TouchInputEnabled(bool top_screen_interface, bool native_touch_presentation,
                                       bool frontend_or_reveal_active, bool pause_touch_active);

}  // namespace TavroNativeGame
