#include "tavro_native/input/native_control_config_names.h"

namespace TavroNativeGame {

namespace In = Quarrow::Input;

const char* NativeControlProfileName(In::ControlProfile profile) { return In::ControlProfileName(profile); }
const char* NativeKeyboardKeyName(In::KeyboardKey key) { return In::KeyboardKeyName(key); }
const char* NativeMouseButtonName(In::MouseButton button) { return In::MouseButtonName(button); }
const char* NativeGamepadButtonName(In::GamepadButton button) { return In::GamepadButtonName(button); }
const char* NativeAnalogStickName(In::AnalogStick stick) { return In::AnalogStickName(stick); }
const char* NativeMotionSourceName(In::MotionSource source) { return In::MotionSourceName(source); }

const char* NativeControlActionName(NativeControlAction action) {
    const auto index = static_cast<std::size_t>(action);
    // The table's names are string literals, so NUL-terminated.
    return index < kActions.size() ? kActions[index].name.data() : "unknown";
}

bool ParseNativeControlProfile(std::string_view name, In::ControlProfile* out) {
    return In::ParseControlProfile(name, out);
}
bool ParseNativeKeyboardKey(std::string_view name, In::KeyboardKey* out) { return In::ParseKeyboardKey(name, out); }
bool ParseNativeMouseButton(std::string_view name, In::MouseButton* out) { return In::ParseMouseButton(name, out); }
bool ParseNativeGamepadButton(std::string_view name, In::GamepadButton* out) {
    return In::ParseGamepadButton(name, out);
}
bool ParseNativeAnalogStick(std::string_view name, In::AnalogStick* out) { return In::ParseAnalogStick(name, out); }
bool ParseNativeMotionSource(std::string_view name, In::MotionSource* out) {
    return In::ParseMotionSource(name, out);
}

bool ParseNativeControlAction(std::string_view name, NativeControlAction* out) {
    if (out == nullptr) return false;
    for (const NativeControlActionRow& row : kActions) {
        if (row.name == name) {
            *out = row.action;
            return true;
        }
    }
    return false;
}

}  // namespace TavroNativeGame
