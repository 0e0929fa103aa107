#pragma once

// Whether the host inputs of a binding are held, asked of whatever reads the host devices.

#include "tavro_native/input/quarrow_host_binding.h"

namespace Quarrow::Input {

struct HostDeviceEnablement {
    bool keyboard = false;
    bool mouse = false;
    bool gamepad = false;
};

class HostButtonSource {
public:
    virtual ~HostButtonSource() = default;
    virtual bool IsKeyboardKeyHeld(KeyboardKey key) const = 0;
    virtual bool IsMouseButtonHeld(MouseButton button) const = 0;
    virtual bool IsGamepadButtonHeld(GamepadButton button) const = 0;
};

// True at the first enabled input of the binding that is held: keys, then the mouse button, then the
// gamepad button.
bool IsHostBindingHeld(const HostBinding& binding, const HostDeviceEnablement& enables, const HostButtonSource& source);

}  // namespace Quarrow::Input
