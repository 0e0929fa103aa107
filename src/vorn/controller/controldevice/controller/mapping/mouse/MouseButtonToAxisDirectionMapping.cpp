/*
 * Turns a held mouse button into a push of one stick direction on one port. The base class keeps
 * the held flag from incoming events, and the value getter reads that flag, so the output changes
 * once an event has been processed. Port, stick, direction and button together form the id that
 * names the saved record.
 */
#include "vorn/controller/controldevice/controller/mapping/mouse/MouseButtonToAxisDirectionMapping.h"

#include "vorn/controller/controldevice/controller/mapping/ControllerMappingRecords.h"
#include "vorn/controller/controldevice/controller/mapping/MappingServices.h"
#include "vorn/utils/StringHelper.h"

namespace Vorn {

namespace Records = MappingRecords;

MouseButtonToAxisDirectionMapping::MouseButtonToAxisDirectionMapping(uint8_t portIndex, StickIndex stickIndex,
                                                                     Direction direction, MouseBtn button)
    : ControllerInputMapping(PhysicalDeviceType::Mouse),
      MouseButtonToAnyMapping(button),
      ControllerAxisDirectionMapping(PhysicalDeviceType::Mouse, portIndex, stickIndex, direction) {}

// The source is digital, so the result is either 0 or 85. Blocking the mouse hides the press but
// does not clear the flag.
float MouseButtonToAxisDirectionMapping::GetNormalizedAxisDirectionValue() {
    if (MappingServices::MouseBlocked()) return 0.0f;
    return mButtonPressed ? 85.0f : 0.0f;
}

std::string MouseButtonToAxisDirectionMapping::GetAxisDirectionMappingId() {
    return StringHelper::Sprintf(Records::kMouseButtonToAxisDirectionId, mPortIndex, static_cast<int32_t>(mStickIndex),
                                 static_cast<int32_t>(mDirection), static_cast<int32_t>(mButton));
}

MappingType MouseButtonToAxisDirectionMapping::GetMappingType() { return MappingType::Mouse; }

// All fields share one key and are stored by a single SaveVariables at the end.
void MouseButtonToAxisDirectionMapping::SaveToConfig() {
    const std::string key = Records::kAxisDirectionPrefix + GetAxisDirectionMappingId();
    MappingServices::SetRecordString(key, Records::kAxisDirectionClassField,
                                     Records::kMouseButtonToAxisDirectionMapping);
    MappingServices::SetRecordInteger(key, Records::kStickField, static_cast<int32_t>(mStickIndex));
    MappingServices::SetRecordInteger(key, Records::kDirectionField, static_cast<int32_t>(mDirection));
    MappingServices::SetRecordInteger(key, Records::kMouseButtonField, static_cast<int32_t>(mButton));
    MappingServices::SaveVariables();
}

// The key is rebuilt from the current members, so it matches the saved record just as long as none
// of the values in the id has changed since saving. A field added to the save must be cleared here
// too, or it stays behind.
void MouseButtonToAxisDirectionMapping::EraseFromConfig() {
    const std::string key = Records::kAxisDirectionPrefix + GetAxisDirectionMappingId();
    MappingServices::ClearRecordField(key, Records::kStickField);
    MappingServices::ClearRecordField(key, Records::kDirectionField);
    MappingServices::ClearRecordField(key, Records::kAxisDirectionClassField);
    MappingServices::ClearRecordField(key, Records::kMouseButtonField);
    MappingServices::SaveVariables();
}

}  // namespace Vorn
