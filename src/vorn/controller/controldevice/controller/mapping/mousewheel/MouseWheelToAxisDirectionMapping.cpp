/*
 * Turns wheel movement into a push of one stick direction. It keeps no wheel state itself: the
 * shared WheelHandler must be updated first, and this code then asks it for the buffered movement
 * in the mapped direction. The buffer outlasts the movement, so a quick scroll can hold the stick
 * for several updates.
 */
#include "vorn/controller/controldevice/controller/mapping/mousewheel/MouseWheelToAxisDirectionMapping.h"

#include "vorn/controller/controldevice/controller/mapping/ControllerMappingRecords.h"
#include "vorn/controller/controldevice/controller/mapping/MappingServices.h"
#include "vorn/controller/controldevice/controller/mapping/mousewheel/WheelHandler.h"
#include "vorn/utils/StringHelper.h"

namespace Vorn {

namespace Records = MappingRecords;

MouseWheelToAxisDirectionMapping::MouseWheelToAxisDirectionMapping(uint8_t portIndex, StickIndex stickIndex,
                                                                   Direction direction, WheelDirection wheelDirection)
    : ControllerInputMapping(PhysicalDeviceType::Mouse),
      MouseWheelToAnyMapping(wheelDirection),
      ControllerAxisDirectionMapping(PhysicalDeviceType::Mouse, portIndex, stickIndex, direction) {}

// The amount of scrolling affects how long the push lasts, not how strong it is, because anything
// above 0 gives 85. A buffer of 3 followed by quiet updates reads 3, 2, 1, 0, so the push is still
// there at 2 and 1 and ends at 0. A direction of NONE yields 0.
float MouseWheelToAxisDirectionMapping::GetNormalizedAxisDirectionValue() {
    if (MappingServices::MouseBlocked()) return 0.0f;
    return WheelHandler::GetInstance()->GetBufferedDirectionValue(mWheelDirection) > 0.0f ? 85.0f : 0.0f;
}

std::string MouseWheelToAxisDirectionMapping::GetAxisDirectionMappingId() {
    return StringHelper::Sprintf(Records::kMouseWheelToAxisDirectionId, mPortIndex, static_cast<int32_t>(mStickIndex),
                                 static_cast<int32_t>(mDirection), static_cast<int32_t>(mWheelDirection));
}

MappingType MouseWheelToAxisDirectionMapping::GetMappingType() { return MappingType::Mouse; }

// The wheel direction is part of the key as well as a field, so opposite directions on the same
// stick get separate records.
void MouseWheelToAxisDirectionMapping::SaveToConfig() {
    const std::string key = Records::kAxisDirectionPrefix + GetAxisDirectionMappingId();
    MappingServices::SetRecordString(key, Records::kAxisDirectionClassField,
                                     Records::kMouseWheelToAxisDirectionMapping);
    MappingServices::SetRecordInteger(key, Records::kStickField, static_cast<int32_t>(mStickIndex));
    MappingServices::SetRecordInteger(key, Records::kDirectionField, static_cast<int32_t>(mDirection));
    MappingServices::SetRecordInteger(key, Records::kWheelDirectionField, static_cast<int32_t>(mWheelDirection));
    MappingServices::SaveVariables();
}

// Call this before changing a member that is part of the id; afterwards the key would point to
// another record.
void MouseWheelToAxisDirectionMapping::EraseFromConfig() {
    const std::string key = Records::kAxisDirectionPrefix + GetAxisDirectionMappingId();
    MappingServices::ClearRecordField(key, Records::kStickField);
    MappingServices::ClearRecordField(key, Records::kDirectionField);
    MappingServices::ClearRecordField(key, Records::kAxisDirectionClassField);
    MappingServices::ClearRecordField(key, Records::kWheelDirectionField);
    MappingServices::SaveVariables();
}

}  // namespace Vorn
