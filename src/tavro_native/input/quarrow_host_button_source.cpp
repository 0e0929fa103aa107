/*
 * Tests a binding's inputs in turn, asking the source only about enabled devices and slots that
 * are set, so a default binding is never held.
 */
#include "tavro_native/input/quarrow_host_button_source.h"

namespace Quarrow::Input {

bool IsHostBindingHeld(const HostBinding& binding, const HostDeviceEnablement& enables, const HostButtonSource& source) {
    if (enables.keyboard) {
        if (binding.keyboard_primary != KeyboardKey::None && source.IsKeyboardKeyHeld(binding.keyboard_primary)) {
            return true;
        }
        if (binding.keyboard_secondary != KeyboardKey::None && source.IsKeyboardKeyHeld(binding.keyboard_secondary)) {
            return true;
        }
    }
    if (enables.mouse && binding.mouse != MouseButton::None && source.IsMouseButtonHeld(binding.mouse)) {
        return true;
    }
    if (enables.gamepad && binding.gamepad != GamepadButton::None) {
        // This is the last slot to test, so its answer decides the whole binding.
        return source.IsGamepadButtonHeld(binding.gamepad);
    }
    return false;
}

}  // namespace Quarrow::Input
