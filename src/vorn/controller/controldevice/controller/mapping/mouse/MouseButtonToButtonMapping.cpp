/*
 * Turns a held mouse button into pad button bits on one port. The flag kept by the base class
 * decides whether the bits are added, and the port, bitmask and mouse button identify the saved
 * record.
 */
#include "vorn/controller/controldevice/controller/mapping/mouse/MouseButtonToButtonMapping.h"

#include "vorn/controller/controldevice/controller/mapping/ControllerMappingRecords.h"
#include "vorn/controller/controldevice/controller/mapping/MappingServices.h"
#include "vorn/utils/StringHelper.h"

namespace Vorn {

namespace Records = MappingRecords;

MouseButtonToButtonMapping::MouseButtonToButtonMapping(uint8_t portIndex, uint32_t bitmask, MouseBtn button)
    : ControllerInputMapping(PhysicalDeviceType::Mouse),
      MouseButtonToAnyMapping(button),
      ControllerButtonMapping(PhysicalDeviceType::Mouse, portIndex, bitmask) {}

// Bits are merged with OR, so several mappings can fill the same pad value in turn: 0x10 with a
// mask of 0x01 becomes 0x11. A released button clears nothing, which leaves resetting the pad to
// the caller.
void MouseButtonToButtonMapping::UpdatePad(uint32_t& padButtons) {
    if (MappingServices::MouseBlocked()) return;
    if (mButtonPressed) padButtons |= mBitmask;
}

MappingType MouseButtonToButtonMapping::GetMappingType() { return MappingType::Mouse; }

std::string MouseButtonToButtonMapping::GetButtonMappingId() {
    return StringHelper::Sprintf(Records::kMouseButtonToButtonId, mPortIndex, static_cast<int32_t>(mBitmask),
                                 static_cast<int32_t>(mButton));
}

void MouseButtonToButtonMapping::SaveToConfig() {
    const std::string key = Records::kButtonPrefix + GetButtonMappingId();
    MappingServices::SetRecordString(key, Records::kButtonClassField, Records::kMouseButtonToButtonMapping);
    // The config stores signed integers, so a mask with its top bit set, such as 0x80000000, is
    // passed as a negative number.
    MappingServices::SetRecordInteger(key, Records::kBitmaskField, static_cast<int32_t>(mBitmask));
    MappingServices::SetRecordInteger(key, Records::kMouseButtonField, static_cast<int32_t>(mButton));
    MappingServices::SaveVariables();
}

// Must clear the same three fields that saving writes, under the same key.
void MouseButtonToButtonMapping::EraseFromConfig() {
    const std::string key = Records::kButtonPrefix + GetButtonMappingId();
    MappingServices::ClearRecordField(key, Records::kButtonClassField);
    MappingServices::ClearRecordField(key, Records::kBitmaskField);
    MappingServices::ClearRecordField(key, Records::kMouseButtonField);
    MappingServices::SaveVariables();
}

}  // namespace Vorn
