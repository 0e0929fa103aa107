/*
 * Presses pad buttons when one half of a gamepad axis passes a threshold. UpdatePad picks the
 * percentage by the kind of axis, converts it to SDL's axis range and compares the current reading
 * of each gamepad on the port. No earlier state is kept, so press and release happen at the same
 * threshold.
 */
#include "vorn/controller/controldevice/controller/mapping/sdl/SDLAxisDirectionToButtonMapping.h"

#include <SDL2/SDL_gamecontroller.h>

#include "vorn/controller/controldevice/controller/mapping/ControllerMappingRecords.h"
#include "vorn/controller/controldevice/controller/mapping/MappingServices.h"
#include "vorn/utils/StringHelper.h"

namespace Vorn {

namespace Records = MappingRecords;

SDLAxisDirectionToButtonMapping::SDLAxisDirectionToButtonMapping(uint8_t portIndex, uint32_t bitmask,
                                                                 int32_t sdlControllerAxis, int32_t axisDirection)
    : ControllerInputMapping(PhysicalDeviceType::SDLGamepad),
      ControllerButtonMapping(PhysicalDeviceType::SDLGamepad, portIndex, bitmask),
      SDLAxisDirectionToAnyMapping(sdlControllerAxis, axisDirection) {}

// One gamepad past the threshold is enough, and a second one changes nothing because the bits are
// merged with OR. A direction other than 1 or -1 matches neither comparison and presses nothing.
void SDLAxisDirectionToButtonMapping::UpdatePad(uint32_t& padButtons) {
    if (MappingServices::GamepadBlocked()) return;
    // Applies to axes that are neither stick nor trigger, that is, numbers outside 0 to 5.
    int32_t percentage = 25;
    if (AxisIsStick()) {
        percentage = MappingServices::StickAxisThresholdPercentage();
    } else if (AxisIsTrigger()) {
        percentage = MappingServices::TriggerAxisThresholdPercentage();
    }
    // 25 percent gives 8191.75, so a reading of 8192 presses and 8191 does not. The comparison is
    // strict, so even at 0 percent a resting axis that reads 0 stays released.
    const float threshold = static_cast<float>(percentage) / 100.0f * 32767.0f;
    for (const auto& [instanceId, controller] : MappingServices::PortGamepads(mPortIndex)) {
        const auto value =
            static_cast<float>(SDL_GameControllerGetAxis(controller, static_cast<SDL_GameControllerAxis>(mControllerAxis)));
        if ((mAxisDirection == 1 && value > threshold) || (mAxisDirection == -1 && value < -threshold)) {
            padButtons |= mBitmask;
        }
    }
}

MappingType SDLAxisDirectionToButtonMapping::GetMappingType() { return MappingType::Gamepad; }

std::string SDLAxisDirectionToButtonMapping::GetButtonMappingId() {
    return StringHelper::Sprintf(Records::kSDLAxisDirectionToButtonId, mPortIndex, static_cast<int32_t>(mBitmask),
                                 mControllerAxis, Records::AxisDirectionSign(mAxisDirection));
}

// The threshold is not part of the record; it is fetched from the settings on each UpdatePad call.
void SDLAxisDirectionToButtonMapping::SaveToConfig() {
    const std::string key = Records::kButtonPrefix + GetButtonMappingId();
    MappingServices::SetRecordString(key, Records::kButtonClassField, Records::kSDLAxisDirectionToButtonMapping);
    MappingServices::SetRecordInteger(key, Records::kBitmaskField, static_cast<int32_t>(mBitmask));
    MappingServices::SetRecordInteger(key, Records::kSDLControllerAxisField, mControllerAxis);
    MappingServices::SetRecordInteger(key, Records::kAxisDirectionField, mAxisDirection);
    MappingServices::SaveVariables();
}

// The axis and its sign are both in the key, so erasing one half of an axis leaves a mapping of
// the other half in place.
void SDLAxisDirectionToButtonMapping::EraseFromConfig() {
    const std::string key = Records::kButtonPrefix + GetButtonMappingId();
    MappingServices::ClearRecordField(key, Records::kButtonClassField);
    MappingServices::ClearRecordField(key, Records::kBitmaskField);
    MappingServices::ClearRecordField(key, Records::kSDLControllerAxisField);
    MappingServices::ClearRecordField(key, Records::kAxisDirectionField);
    MappingServices::SaveVariables();
}

}  // namespace Vorn
