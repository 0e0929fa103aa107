/*
 * Lets a gamepad button push one stick direction. The base class checks the port's gamepads for
 * the button, and the result becomes a fixed value on the scale that the axis mapping uses, where
 * 85 matches an SDL reading of 32767. Settings are saved and erased under a key made from port,
 * stick, direction and button.
 */
#include "vorn/controller/controldevice/controller/mapping/sdl/SDLButtonToAxisDirectionMapping.h"

#include "vorn/controller/controldevice/controller/mapping/ControllerMappingRecords.h"
#include "vorn/controller/controldevice/controller/mapping/MappingServices.h"
#include "vorn/utils/StringHelper.h"

namespace Vorn {

namespace Records = MappingRecords;

SDLButtonToAxisDirectionMapping::SDLButtonToAxisDirectionMapping(uint8_t portIndex, StickIndex stickIndex,
                                                                 Direction direction, int32_t sdlControllerButton)
    : ControllerInputMapping(PhysicalDeviceType::SDLGamepad),
      ControllerAxisDirectionMapping(PhysicalDeviceType::SDLGamepad, portIndex, stickIndex, direction),
      SDLButtonToAnyMapping(sdlControllerButton) {}

// The block is tested first, so a held button gives 0 while gamepad input is blocked and counts
// again on the next query after the block ends, without a new press.
float SDLButtonToAxisDirectionMapping::GetNormalizedAxisDirectionValue() {
    if (MappingServices::GamepadBlocked()) return 0.0f;
    return AnyControllerHoldsButton(mPortIndex) ? 85.0f : 0.0f;
}

MappingType SDLButtonToAxisDirectionMapping::GetMappingType() { return MappingType::Gamepad; }

std::string SDLButtonToAxisDirectionMapping::GetAxisDirectionMappingId() {
    return StringHelper::Sprintf(Records::kSDLButtonToAxisDirectionId, mPortIndex, static_cast<int32_t>(mStickIndex),
                                 static_cast<int32_t>(mDirection), mControllerButton);
}

// Two mappings that differ in the button alone get different keys, so several buttons can be saved
// for one stick direction.
void SDLButtonToAxisDirectionMapping::SaveToConfig() {
    const std::string key = Records::kAxisDirectionPrefix + GetAxisDirectionMappingId();
    MappingServices::SetRecordString(key, Records::kAxisDirectionClassField, Records::kSDLButtonToAxisDirectionMapping);
    MappingServices::SetRecordInteger(key, Records::kStickField, static_cast<int32_t>(mStickIndex));
    MappingServices::SetRecordInteger(key, Records::kDirectionField, static_cast<int32_t>(mDirection));
    MappingServices::SetRecordInteger(key, Records::kSDLControllerButtonField, mControllerButton);
    MappingServices::SaveVariables();
}

// Rebuilding the key works as long as the port, stick, direction and button are the ones that were
// saved.
void SDLButtonToAxisDirectionMapping::EraseFromConfig() {
    const std::string key = Records::kAxisDirectionPrefix + GetAxisDirectionMappingId();
    MappingServices::ClearRecordField(key, Records::kStickField);
    MappingServices::ClearRecordField(key, Records::kDirectionField);
    MappingServices::ClearRecordField(key, Records::kAxisDirectionClassField);
    MappingServices::ClearRecordField(key, Records::kSDLControllerButtonField);
    MappingServices::SaveVariables();
}

}  // namespace Vorn
