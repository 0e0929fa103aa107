#pragma once

// How mappings name themselves and store their records of console variables. A record's key is its
// kind's prefix followed by the identifier; each field is that key, a dot and the field's key. The
// first field names the class, and the factories pick the class by that text.

#include <initializer_list>
#include <string>

namespace Vorn::MappingRecords {

// Identifier formats, for StringHelper::Sprintf. Enumerations print as integers; the bitmask prints
// with %d, so a top bit shows as a negative number. The %s of the SDL axis forms is AxisDirectionSign.
inline constexpr const char* kKeyboardKeyToButtonId = "P%d-B%d-KB%d";                 // port, bitmask, scancode
inline constexpr const char* kMouseButtonToButtonId = "P%d-B%d-MOUSE%d";              // port, bitmask, button
inline constexpr const char* kSDLButtonToButtonId = "P%d-B%d-SDLB%d";                 // port, bitmask, SDL button
inline constexpr const char* kSDLAxisDirectionToButtonId = "P%d-B%d-SDLA%d-AD%s";     // port, bitmask, axis, sign
inline constexpr const char* kMouseWheelToButtonId = "P%d-B%d-WHEEL%d";               // port, bitmask, wheel
inline constexpr const char* kKeyboardKeyToAxisDirectionId = "P%d-S%d-D%d-KB%d";      // port, stick, dir, scancode
inline constexpr const char* kMouseButtonToAxisDirectionId = "P%d-S%d-D%d-MOUSE%d";   // port, stick, dir, button
inline constexpr const char* kSDLAxisDirectionToAxisDirectionId = "P%d-S%d-D%d-SDLA%d-AD%s";
inline constexpr const char* kSDLButtonToAxisDirectionId = "P%d-S%d-D%d-SDLB%d";      // port, stick, dir, SDL button
inline constexpr const char* kMouseWheelToAxisDirectionId = "P%d-S%d-D%d-WHEEL%d";    // port, stick, dir, wheel
inline constexpr const char* kSDLGyroId = "P%d";
inline constexpr const char* kSDLRumbleId = "P%d";
inline constexpr const char* kSDLLEDId = "P%d";

// "P" for the positive half of an axis (direction 1), "N" for anything else.
inline constexpr const char* AxisDirectionSign(int axisDirection) { return axisDirection == 1 ? "P" : "N"; }

// Record key prefixes and class-name fields, per kind.
inline constexpr const char* kButtonPrefix = ".Controllers.ButtonMappings.";
inline constexpr const char* kAxisDirectionPrefix = ".Controllers.AxisDirectionMappings.";
inline constexpr const char* kGyroPrefix = ".Controllers.GyroMappings.";
inline constexpr const char* kRumblePrefix = ".Controllers.RumbleMappings.";
inline constexpr const char* kLEDPrefix = ".Controllers.LEDMappings.";

inline constexpr const char* kButtonClassField = "ButtonMappingClass";
inline constexpr const char* kAxisDirectionClassField = "AxisDirectionMappingClass";
inline constexpr const char* kGyroClassField = "GyroMappingClass";
inline constexpr const char* kRumbleClassField = "RumbleMappingClass";
inline constexpr const char* kLEDClassField = "LEDMappingClass";

// Further fields.
inline constexpr const char* kBitmaskField = "Bitmask";
inline constexpr const char* kKeyboardScancodeField = "KeyboardScancode";
inline constexpr const char* kMouseButtonField = "MouseButton";
inline constexpr const char* kSDLControllerButtonField = "SDLControllerButton";
inline constexpr const char* kSDLControllerAxisField = "SDLControllerAxis";
inline constexpr const char* kAxisDirectionField = "AxisDirection";
inline constexpr const char* kWheelDirectionField = "WheelDirection";
inline constexpr const char* kStickField = "Stick";
inline constexpr const char* kDirectionField = "Direction";
inline constexpr const char* kSensitivityField = "Sensitivity";
inline constexpr const char* kNeutralPitchField = "NeutralPitch";
inline constexpr const char* kNeutralYawField = "NeutralYaw";
inline constexpr const char* kNeutralRollField = "NeutralRoll";
inline constexpr const char* kLowFrequencyIntensityField = "LowFrequencyIntensity";
inline constexpr const char* kHighFrequencyIntensityField = "HighFrequencyIntensity";
inline constexpr const char* kColorSourceField = "ColorSource";
inline constexpr const char* kSavedColorField = "SavedColor";

// Class names, as the class-name field stores them.
inline constexpr const char* kKeyboardKeyToButtonMapping = "KeyboardKeyToButtonMapping";
inline constexpr const char* kMouseButtonToButtonMapping = "MouseButtonToButtonMapping";
inline constexpr const char* kSDLButtonToButtonMapping = "SDLButtonToButtonMapping";
inline constexpr const char* kSDLAxisDirectionToButtonMapping = "SDLAxisDirectionToButtonMapping";
inline constexpr const char* kMouseWheelToButtonMapping = "MouseWheelToButtonMapping";
inline constexpr const char* kKeyboardKeyToAxisDirectionMapping = "KeyboardKeyToAxisDirectionMapping";
inline constexpr const char* kMouseButtonToAxisDirectionMapping = "MouseButtonToAxisDirectionMapping";
inline constexpr const char* kSDLAxisDirectionToAxisDirectionMapping = "SDLAxisDirectionToAxisDirectionMapping";
inline constexpr const char* kSDLButtonToAxisDirectionMapping = "SDLButtonToAxisDirectionMapping";
inline constexpr const char* kMouseWheelToAxisDirectionMapping = "MouseWheelToAxisDirectionMapping";
inline constexpr const char* kSDLGyroMapping = "SDLGyroMapping";
inline constexpr const char* kSDLRumbleMapping = "SDLRumbleMapping";
inline constexpr const char* kSDLLEDMapping = "SDLLEDMapping";

// Removes a record a factory refused: the variable named by the record key and every listed field
// (clearing the key alone leaves the fields behind, so the record would be read and refused again at
// every load), then saves the console variables once.
void ClearInvalidRecord(const std::string& recordKey, std::initializer_list<const char*> fields);

}  // namespace Vorn::MappingRecords
