/*
 * Drives the light of the gamepads SDL reports for one port and keeps the mapping's settings in
 * the config. A requested color is first put through the color source, then sent to the port's
 * gamepads. Saving and erasing work on the same record, whose key varies with the port index
 * alone.
 */
#include "vorn/controller/controldevice/controller/mapping/sdl/SDLLEDMapping.h"

#include "vorn/controller/controldevice/controller/mapping/ControllerMappingRecords.h"
#include "vorn/controller/controldevice/controller/mapping/MappingServices.h"
#include "vorn/utils/StringHelper.h"

namespace Vorn {

namespace Records = MappingRecords;

SDLLEDMapping::SDLLEDMapping(uint8_t portIndex, uint8_t colorSource, Color_RGB8 savedColor)
    : ControllerLEDMapping(PhysicalDeviceType::SDLGamepad, portIndex, colorSource, savedColor) {}

std::string SDLLEDMapping::GetPhysicalDeviceName() { return "SDL Gamepad"; }

void SDLLEDMapping::SetLEDColor(Color_RGB8 color) {
    Color_RGB8 sent = color;
    // The source overrides the request: off sends black, saved sends mSavedColor, and another
    // source passes color through unchanged.
    if (mColorSource == kColorSourceOff) {
        sent = Color_RGB8{0, 0, 0};
    } else if (mColorSource == kColorSourceSaved) {
        sent = mSavedColor;
    }
    for (const auto& [instanceId, controller] : MappingServices::PortGamepads(mPortIndex)) {
        // Gamepads without a light are passed over, and the loop goes on to the others.
        if (SDL_GameControllerHasLED(controller) != SDL_TRUE) continue;
        SDL_JoystickSetLED(SDL_GameControllerGetJoystick(controller), sent.r, sent.g, sent.b);
    }
}

std::string SDLLEDMapping::GetLEDMappingId() { return StringHelper::Sprintf(Records::kSDLLEDId, mPortIndex); }

void SDLLEDMapping::SaveToConfig() {
    const std::string key = Records::kLEDPrefix + GetLEDMappingId();
    MappingServices::SetRecordString(key, Records::kLEDClassField, Records::kSDLLEDMapping);
    MappingServices::SetRecordInteger(key, Records::kColorSourceField, mColorSource);
    // Stored whatever the source is, so the color is kept even while the light is off.
    MappingServices::SetRecordColor(key, Records::kSavedColorField, mSavedColor);
    MappingServices::SaveVariables();
}

// Clears the three fields SaveToConfig writes; a field added there needs clearing here too.
void SDLLEDMapping::EraseFromConfig() {
    const std::string key = Records::kLEDPrefix + GetLEDMappingId();
    MappingServices::ClearRecordField(key, Records::kLEDClassField);
    MappingServices::ClearRecordField(key, Records::kColorSourceField);
    MappingServices::ClearRecordField(key, Records::kSavedColorField);
    MappingServices::SaveVariables();
}

}  // namespace Vorn
