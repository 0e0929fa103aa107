/*
 * Sets pad button bits while one keyboard key is held. The key state is kept by
 * KeyboardKeyToAnyMapping, and UpdatePad merges it into the caller's button word unless the
 * keyboard is blocked. The saved record carries the class name, bitmask and scancode that
 * ButtonMappingFactory reads to build the mapping again.
 */
#include "vorn/controller/controldevice/controller/mapping/keyboard/KeyboardKeyToButtonMapping.h"

#include "vorn/controller/controldevice/controller/mapping/ControllerMappingRecords.h"
#include "vorn/controller/controldevice/controller/mapping/MappingServices.h"
#include "vorn/utils/StringHelper.h"

namespace Vorn {

namespace Records = MappingRecords;

KeyboardKeyToButtonMapping::KeyboardKeyToButtonMapping(uint8_t portIndex, uint32_t bitmask, KbScancode scancode)
    : ControllerInputMapping(PhysicalDeviceType::Keyboard),
      KeyboardKeyToAnyMapping(scancode),
      ControllerButtonMapping(PhysicalDeviceType::Keyboard, portIndex, bitmask) {}

void KeyboardKeyToButtonMapping::UpdatePad(uint32_t& padButtons) {
    if (MappingServices::KeyboardBlocked()) return;
    // Bits are only added, so several mappings can feed one pad: with 0x1 already set and a
    // bitmask of 0x8 the result is 0x9, and a released key leaves the others' bits alone.
    if (mKeyPressed) padButtons |= mBitmask;
}

MappingType KeyboardKeyToButtonMapping::GetMappingType() { return MappingType::Keyboard; }

std::string KeyboardKeyToButtonMapping::GetButtonMappingId() {
    return StringHelper::Sprintf(Records::kKeyboardKeyToButtonId, mPortIndex, static_cast<int32_t>(mBitmask),
                                 static_cast<int32_t>(mKeyboardScancode));
}

void KeyboardKeyToButtonMapping::SaveToConfig() {
    const std::string key = Records::kButtonPrefix + GetButtonMappingId();
    MappingServices::SetRecordString(key, Records::kButtonClassField, Records::kKeyboardKeyToButtonMapping);
    MappingServices::SetRecordInteger(key, Records::kBitmaskField, static_cast<int32_t>(mBitmask));
    MappingServices::SetRecordInteger(key, Records::kKeyboardScancodeField, static_cast<int32_t>(mKeyboardScancode));
    MappingServices::SaveVariables();
}

void KeyboardKeyToButtonMapping::EraseFromConfig() {
    // The key is rebuilt from the current values, not remembered, so it matches the saved record
    // only while port, bitmask and scancode stay the same.
    const std::string key = Records::kButtonPrefix + GetButtonMappingId();
    MappingServices::ClearRecordField(key, Records::kButtonClassField);
    MappingServices::ClearRecordField(key, Records::kBitmaskField);
    MappingServices::ClearRecordField(key, Records::kKeyboardScancodeField);
    MappingServices::SaveVariables();
}

}  // namespace Vorn
