/*
 * Translates between input values and their stored names through the header's tables. Naming uses
 * the value as a row position, shifted by one for mouse and gamepad buttons, while keyboard keys
 * are searched. Parsing searches the table by name for every type. The returned names are static
 * text, so callers must not free them.
 */
#include "tavro_native/input/quarrow_input_names.h"

namespace Quarrow::Input {
namespace {

constexpr const char* kUnknown = "unknown";

// Every table's names are string literals, so their data is NUL-terminated.
template <typename Value, std::size_t N>
const char* NameAtPosition(const std::array<NameRow<Value>, N>& table, std::size_t position, std::size_t limit) {
    // Both bounds are tested, so a number cast to the enum without having a row gives "unknown"
    // instead of a read past the table. `limit` may be below N to keep trailing alias rows out of
    // naming.
    return position < limit && position < N ? table[position].name.data() : kUnknown;
}

template <typename Value, std::size_t N>
bool ParseName(const std::array<NameRow<Value>, N>& table, std::string_view name, Value* out) {
    if (out == nullptr) return false;
    // `*out` is written only on a match, so a caller can preset a default and keep it when the
    // name is not known.
    for (const NameRow<Value>& row : table) {
        if (row.name == name) {
            *out = row.value;
            return true;
        }
    }
    return false;
}

}  // namespace

const char* HardwareProfileName(HardwareProfile profile) {
    // Trusts row n to hold value n and does not compare the row's value; profile 3 is past the
    // table and gives "unknown".
    return NameAtPosition(kHardwareProfiles, static_cast<std::size_t>(profile), kHardwareProfiles.size());
}
const char* ControlProfileName(ControlProfile profile) {
    return NameAtPosition(kControlProfiles, static_cast<std::size_t>(profile), kControlProfiles.size());
}
const char* AnalogStickName(AnalogStick stick) {
    return NameAtPosition(kAnalogSticks, static_cast<std::size_t>(stick), kAnalogSticks.size());
}
const char* MotionSourceName(MotionSource source) {
    return NameAtPosition(kMotionSources, static_cast<std::size_t>(source), kMotionSources.size());
}
const char* DigitalControlName(DigitalControl control) {
    return NameAtPosition(kDigitalControls, static_cast<std::size_t>(control), kDigitalControls.size());
}

const char* KeyboardKeyName(KeyboardKey key) {
    // Key codes have gaps, such as 25 to 28 and 80 to 328, so the code cannot serve as a row
    // position.
    for (const NameRow<KeyboardKey>& row : kKeyboardKeys) {
        if (row.value == key) return row.name.data();
    }
    return kUnknown;
}

// Position value + 1 with the value read as signed, so 255 (none) lands on row 0; the trailing
// "unbound" rows lie past the limits.
const char* MouseButtonName(MouseButton button) {
    // Back (3) lands on row 4. The value 200 reads as -56 and becomes -55, which the next line
    // turns into "unknown" before the cast to an unsigned position.
    const int position = static_cast<int>(static_cast<std::int8_t>(button)) + 1;
    return position < 0 ? kUnknown : NameAtPosition(kMouseButtons, static_cast<std::size_t>(position), 6);
}
const char* GamepadButtonName(GamepadButton button) {
    const int position = static_cast<int>(static_cast<std::int8_t>(button)) + 1;
    // RightTrigger (16) lands on row 17, the last one below the limit of 18. A value of 17 would
    // reach the "unbound" row and is cut off as "unknown". A new button needs this limit raised.
    return position < 0 ? kUnknown : NameAtPosition(kGamepadButtons, static_cast<std::size_t>(position), 18);
}

bool ParseHardwareProfile(std::string_view name, HardwareProfile* out) { return ParseName(kHardwareProfiles, name, out); }
bool ParseControlProfile(std::string_view name, ControlProfile* out) { return ParseName(kControlProfiles, name, out); }
bool ParseAnalogStick(std::string_view name, AnalogStick* out) { return ParseName(kAnalogSticks, name, out); }
bool ParseMotionSource(std::string_view name, MotionSource* out) { return ParseName(kMotionSources, name, out); }
bool ParseDigitalControl(std::string_view name, DigitalControl* out) { return ParseName(kDigitalControls, name, out); }
bool ParseKeyboardKey(std::string_view name, KeyboardKey* out) { return ParseName(kKeyboardKeys, name, out); }
bool ParseMouseButton(std::string_view name, MouseButton* out) { return ParseName(kMouseButtons, name, out); }
bool ParseGamepadButton(std::string_view name, GamepadButton* out) { return ParseName(kGamepadButtons, name, out); }

}  // namespace Quarrow::Input
