/*
 * Turns wheel movement into pad button bits on one port. The directions come from the shared
 * WheelHandler, whose Update has to run before UpdatePad for the current movement to be seen.
 * Unlike the stick variant it uses the unbuffered directions, so the press ends with the first
 * update that finds the wheel still.
 */
#include "vorn/controller/controldevice/controller/mapping/mousewheel/MouseWheelToButtonMapping.h"

#include "vorn/controller/controldevice/controller/mapping/ControllerMappingRecords.h"
#include "vorn/controller/controldevice/controller/mapping/MappingServices.h"
#include "vorn/controller/controldevice/controller/mapping/mousewheel/WheelHandler.h"
#include "vorn/utils/StringHelper.h"

namespace Vorn {

namespace Records = MappingRecords;

MouseWheelToButtonMapping::MouseWheelToButtonMapping(uint8_t portIndex, uint32_t bitmask,
                                                     WheelDirection wheelDirection)
    : ControllerInputMapping(PhysicalDeviceType::Mouse),
      MouseWheelToAnyMapping(wheelDirection),
      ControllerButtonMapping(PhysicalDeviceType::Mouse, portIndex, bitmask) {}

// Adds bits and never removes them, so the caller has to start from a cleared pad value for the
// button to be released.
void MouseWheelToButtonMapping::UpdatePad(uint32_t& padButtons) {
    if (MappingServices::MouseBlocked()) return;
    // "None" would equal the direction of a wheel axis that is still, pressing the button in every
    // quiet frame; a record without a direction presses nothing instead.
    if (!IsMotionDirection()) return;
    // The two wheel axes are reported separately, so scrolling left and up at once gives LEFT and
    // UP, and mappings for either direction press their buttons.
    const auto [horizontal, vertical] = WheelHandler::GetInstance()->GetDirections();
    if (mWheelDirection == horizontal || mWheelDirection == vertical) padButtons |= mBitmask;
}

MappingType MouseWheelToButtonMapping::GetMappingType() { return MappingType::Mouse; }

std::string MouseWheelToButtonMapping::GetButtonMappingId() {
    return StringHelper::Sprintf(Records::kMouseWheelToButtonId, mPortIndex, static_cast<int32_t>(mBitmask),
                                 static_cast<int32_t>(mWheelDirection));
}

// The mask goes through a signed cast both here and in the id, so the two agree even when its top
// bit is set.
void MouseWheelToButtonMapping::SaveToConfig() {
    const std::string key = Records::kButtonPrefix + GetButtonMappingId();
    MappingServices::SetRecordString(key, Records::kButtonClassField, Records::kMouseWheelToButtonMapping);
    MappingServices::SetRecordInteger(key, Records::kBitmaskField, static_cast<int32_t>(mBitmask));
    MappingServices::SetRecordInteger(key, Records::kWheelDirectionField, static_cast<int32_t>(mWheelDirection));
    MappingServices::SaveVariables();
}

// Saving and erasing must list the same fields: one missing here would remain in the config after
// the mapping is gone.
void MouseWheelToButtonMapping::EraseFromConfig() {
    const std::string key = Records::kButtonPrefix + GetButtonMappingId();
    MappingServices::ClearRecordField(key, Records::kButtonClassField);
    MappingServices::ClearRecordField(key, Records::kBitmaskField);
    MappingServices::ClearRecordField(key, Records::kWheelDirectionField);
    MappingServices::SaveVariables();
}

}  // namespace Vorn
