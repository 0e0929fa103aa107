/*
 * Turns one keyboard key into a push of a stick in one direction. Key state arrives through the
 * event handling in KeyboardKeyToAnyMapping and is read here on demand as either zero or one fixed
 * amount, with nothing in between. Saving and erasing both derive the record key from the
 * mapping's id, so they meet on the same record as long as port, stick, direction and scancode are
 * unchanged.
 */
#include "vorn/controller/controldevice/controller/mapping/keyboard/KeyboardKeyToAxisDirectionMapping.h"

#include "vorn/controller/controldevice/controller/mapping/ControllerMappingRecords.h"
#include "vorn/controller/controldevice/controller/mapping/MappingServices.h"
#include "vorn/utils/StringHelper.h"

namespace Vorn {

namespace Records = MappingRecords;

// ControllerInputMapping is listed although KeyboardKeyToAnyMapping gives it the same device type,
// because C++ leaves a virtual base to the most derived class.
KeyboardKeyToAxisDirectionMapping::KeyboardKeyToAxisDirectionMapping(uint8_t portIndex, StickIndex stickIndex,
                                                                     Direction direction, KbScancode scancode)
    : ControllerInputMapping(PhysicalDeviceType::Keyboard),
      KeyboardKeyToAnyMapping(scancode),
      ControllerAxisDirectionMapping(PhysicalDeviceType::Keyboard, portIndex, stickIndex, direction) {}

float KeyboardKeyToAxisDirectionMapping::GetNormalizedAxisDirectionValue() {
    // Blocking hides the key without clearing mKeyPressed, so a key still held when blocking ends
    // counts again without a new KeyDown.
    if (MappingServices::KeyboardBlocked()) return 0.0f;
    return mKeyPressed ? 85.0f : 0.0f;
}

std::string KeyboardKeyToAxisDirectionMapping::GetAxisDirectionMappingId() {
    return StringHelper::Sprintf(Records::kKeyboardKeyToAxisDirectionId, mPortIndex, static_cast<int32_t>(mStickIndex),
                                 static_cast<int32_t>(mDirection), static_cast<int32_t>(mKeyboardScancode));
}

MappingType KeyboardKeyToAxisDirectionMapping::GetMappingType() { return MappingType::Keyboard; }

void KeyboardKeyToAxisDirectionMapping::SaveToConfig() {
    const std::string key = Records::kAxisDirectionPrefix + GetAxisDirectionMappingId();
    MappingServices::SetRecordString(key, Records::kAxisDirectionClassField,
                                     Records::kKeyboardKeyToAxisDirectionMapping);
    MappingServices::SetRecordInteger(key, Records::kStickField, static_cast<int32_t>(mStickIndex));
    MappingServices::SetRecordInteger(key, Records::kDirectionField, static_cast<int32_t>(mDirection));
    MappingServices::SetRecordInteger(key, Records::kKeyboardScancodeField, static_cast<int32_t>(mKeyboardScancode));
    MappingServices::SaveVariables();
}

void KeyboardKeyToAxisDirectionMapping::EraseFromConfig() {
    const std::string key = Records::kAxisDirectionPrefix + GetAxisDirectionMappingId();
    // These are the four fields SaveToConfig writes; a field added there has to be cleared here
    // too, or part of the record stays behind.
    MappingServices::ClearRecordField(key, Records::kStickField);
    MappingServices::ClearRecordField(key, Records::kDirectionField);
    MappingServices::ClearRecordField(key, Records::kAxisDirectionClassField);
    MappingServices::ClearRecordField(key, Records::kKeyboardScancodeField);
    MappingServices::SaveVariables();
}

}  // namespace Vorn
