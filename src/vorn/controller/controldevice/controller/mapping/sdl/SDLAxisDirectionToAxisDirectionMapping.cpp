/*
 * Maps one half of a gamepad axis to one direction of a stick, keeping the analog strength. On
 * each query it reads the gamepads of the port directly from SDL, scales the matching half and
 * reports the strongest result. Nothing is cached between queries, while the save and erase
 * methods keep the mapping's settings under a key built from its id.
 */
#include "vorn/controller/controldevice/controller/mapping/sdl/SDLAxisDirectionToAxisDirectionMapping.h"

#include <SDL2/SDL_gamecontroller.h>

#include <algorithm>
#include <cmath>

#include "vorn/controller/controldevice/controller/mapping/ControllerMappingRecords.h"
#include "vorn/controller/controldevice/controller/mapping/MappingServices.h"
#include "vorn/utils/StringHelper.h"

namespace Vorn {

namespace Records = MappingRecords;

SDLAxisDirectionToAxisDirectionMapping::SDLAxisDirectionToAxisDirectionMapping(uint8_t portIndex,
                                                                               StickIndex stickIndex,
                                                                               Direction direction,
                                                                               int32_t sdlControllerAxis,
                                                                               int32_t axisDirection)
    : ControllerInputMapping(PhysicalDeviceType::SDLGamepad),
      ControllerAxisDirectionMapping(PhysicalDeviceType::SDLGamepad, portIndex, stickIndex, direction),
      SDLAxisDirectionToAnyMapping(sdlControllerAxis, axisDirection) {}

// A reading of 16384 on the mapped half gives about 42.5, and 32767 gives 85. No deadzone is
// applied here. With no gamepads on the port the result stays 0.
float SDLAxisDirectionToAxisDirectionMapping::GetNormalizedAxisDirectionValue() {
    if (MappingServices::GamepadBlocked()) return 0.0f;
    float largest = 0.0f;
    for (const auto& [instanceId, controller] : MappingServices::PortGamepads(mPortIndex)) {
        const Sint16 reading =
            SDL_GameControllerGetAxis(controller, static_cast<SDL_GameControllerAxis>(mControllerAxis));
        float value = 0.0f;
        // The opposite half must give 0, or pulling the stick left would also push right, since
        // fabs drops the sign below. For direction 1, a reading of -20000 is discarded.
        const bool otherHalf = (mAxisDirection == 1 && reading < 0) || (mAxisDirection == -1 && reading > 0);
        // Not clamped: -32768 on the negative half gives slightly more than 85.
        if (!otherHalf) value = std::fabs(static_cast<float>(reading) * 85.0f / 32767.0f);
        // Taking the maximum instead of a sum keeps two gamepads on one port within the range of a
        // single one: 40 and 60 give 60.
        largest = std::max(largest, value);
    }
    return largest;
}

MappingType SDLAxisDirectionToAxisDirectionMapping::GetMappingType() { return MappingType::Gamepad; }

// The axis direction enters the id in the form AxisDirectionSign returns, while the saved field
// keeps the raw integer.
std::string SDLAxisDirectionToAxisDirectionMapping::GetAxisDirectionMappingId() {
    return StringHelper::Sprintf(Records::kSDLAxisDirectionToAxisDirectionId, mPortIndex,
                                 static_cast<int32_t>(mStickIndex), static_cast<int32_t>(mDirection), mControllerAxis,
                                 Records::AxisDirectionSign(mAxisDirection));
}

// The class field records which kind of mapping the other fields describe, as the key prefix is
// shared with the mouse and button variants.
void SDLAxisDirectionToAxisDirectionMapping::SaveToConfig() {
    const std::string key = Records::kAxisDirectionPrefix + GetAxisDirectionMappingId();
    MappingServices::SetRecordString(key, Records::kAxisDirectionClassField,
                                     Records::kSDLAxisDirectionToAxisDirectionMapping);
    MappingServices::SetRecordInteger(key, Records::kStickField, static_cast<int32_t>(mStickIndex));
    MappingServices::SetRecordInteger(key, Records::kDirectionField, static_cast<int32_t>(mDirection));
    MappingServices::SetRecordInteger(key, Records::kSDLControllerAxisField, mControllerAxis);
    MappingServices::SetRecordInteger(key, Records::kAxisDirectionField, mAxisDirection);
    MappingServices::SaveVariables();
}

// Clears the five fields written by the save, then stores the change once.
void SDLAxisDirectionToAxisDirectionMapping::EraseFromConfig() {
    const std::string key = Records::kAxisDirectionPrefix + GetAxisDirectionMappingId();
    MappingServices::ClearRecordField(key, Records::kStickField);
    MappingServices::ClearRecordField(key, Records::kDirectionField);
    MappingServices::ClearRecordField(key, Records::kAxisDirectionClassField);
    MappingServices::ClearRecordField(key, Records::kSDLControllerAxisField);
    MappingServices::ClearRecordField(key, Records::kAxisDirectionField);
    MappingServices::SaveVariables();
}

}  // namespace Vorn
