/*
 * Passes a gamepad button on to pad button bits. The port's gamepads are polled through the base
 * class at each UpdatePad, and the port, bitmask and button number name the stored record.
 */
#include "vorn/controller/controldevice/controller/mapping/sdl/SDLButtonToButtonMapping.h"

#include "vorn/controller/controldevice/controller/mapping/ControllerMappingRecords.h"
#include "vorn/controller/controldevice/controller/mapping/MappingServices.h"
#include "vorn/utils/StringHelper.h"

namespace Vorn {

namespace Records = MappingRecords;

SDLButtonToButtonMapping::SDLButtonToButtonMapping(uint8_t portIndex, uint32_t bitmask, int32_t sdlControllerButton)
    : ControllerInputMapping(PhysicalDeviceType::SDLGamepad),
      SDLButtonToAnyMapping(sdlControllerButton),
      ControllerButtonMapping(PhysicalDeviceType::SDLGamepad, portIndex, bitmask) {}

// When blocked or not held, the pad value is left as it came in, so bits set by other mappings
// survive. A mask with several bits presses all of them together.
void SDLButtonToButtonMapping::UpdatePad(uint32_t& padButtons) {
    if (MappingServices::GamepadBlocked()) return;
    if (AnyControllerHoldsButton(mPortIndex)) padButtons |= mBitmask;
}

MappingType SDLButtonToButtonMapping::GetMappingType() { return MappingType::Gamepad; }

// The mask is part of the id, so one gamepad button can have separate records for different pad
// buttons.
std::string SDLButtonToButtonMapping::GetButtonMappingId() {
    return StringHelper::Sprintf(Records::kSDLButtonToButtonId, mPortIndex, static_cast<int32_t>(mBitmask),
                                 mControllerButton);
}

void SDLButtonToButtonMapping::SaveToConfig() {
    const std::string key = Records::kButtonPrefix + GetButtonMappingId();
    MappingServices::SetRecordString(key, Records::kButtonClassField, Records::kSDLButtonToButtonMapping);
    MappingServices::SetRecordInteger(key, Records::kBitmaskField, static_cast<int32_t>(mBitmask));
    MappingServices::SetRecordInteger(key, Records::kSDLControllerButtonField, mControllerButton);
    MappingServices::SaveVariables();
}

// Keep this list in step with the save: class, bitmask and button number are the whole record, and
// a leftover field would keep part of it alive.
void SDLButtonToButtonMapping::EraseFromConfig() {
    const std::string key = Records::kButtonPrefix + GetButtonMappingId();
    MappingServices::ClearRecordField(key, Records::kButtonClassField);
    MappingServices::ClearRecordField(key, Records::kBitmaskField);
    MappingServices::ClearRecordField(key, Records::kSDLControllerButtonField);
    MappingServices::SaveVariables();
}

}  // namespace Vorn
