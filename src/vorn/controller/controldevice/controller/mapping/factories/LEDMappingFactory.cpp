/*
 * Makes LED mappings from a saved record or from a press on a controller that SDL reports as
 * having an LED. The record's colour source is checked before its class, and the press path starts
 * with colour source 0 and a black saved colour. Either way the result is null when no mapping can
 * be made.
 */
#include "vorn/controller/controldevice/controller/mapping/factories/LEDMappingFactory.h"

#include "vorn/controller/controldevice/controller/mapping/ControllerMappingRecords.h"
#include "vorn/controller/controldevice/controller/mapping/MappingServices.h"
#include "vorn/controller/controldevice/controller/mapping/factories/CapableControllerPress.h"
#include "vorn/controller/controldevice/controller/mapping/sdl/SDLLEDMapping.h"

namespace Vorn {

namespace Records = MappingRecords;

std::shared_ptr<ControllerLEDMapping> LEDMappingFactory::CreateLEDMappingFromConfig(uint8_t portIndex,
                                                                                     std::string id) {
    const std::string key = Records::kLEDPrefix + id;
    const std::string mappingClass = MappingServices::GetRecordString(key, Records::kLEDClassField, "");
    const int32_t colorSource = MappingServices::GetRecordInteger(key, Records::kColorSourceField, -1);
    const Color_RGB8 savedColor = MappingServices::GetRecordColor(key, Records::kSavedColorField, Color_RGB8{0, 0, 0});
    // The unsigned cast catches both ends in one test: 0, 1 and 2 pass, 3 fails, and the -1 of a
    // missing field becomes 4294967295 and fails.
    if (static_cast<uint32_t>(colorSource) >= 3) {
        Records::ClearInvalidRecord(key, {Records::kLEDClassField, Records::kColorSourceField,
                                          Records::kSavedColorField});
        return nullptr;
    }
    // Reached only with a valid colour source; a record of another class is then left as it is.
    if (mappingClass != Records::kSDLLEDMapping) return nullptr;
    return std::make_shared<SDLLEDMapping>(portIndex, static_cast<uint8_t>(colorSource), savedColor);
}

std::shared_ptr<ControllerLEDMapping> LEDMappingFactory::CreateLEDMappingFromSDLInput(uint8_t portIndex) {
    std::shared_ptr<ControllerLEDMapping> result;
    CapableControllerPress::Walk(
        portIndex, [](SDL_GameController* controller) { return SDL_GameControllerHasLED(controller) == SDL_TRUE; },
        [&] { result = std::make_shared<SDLLEDMapping>(portIndex, 0, Color_RGB8{0, 0, 0}); });
    return result;
}

}  // namespace Vorn
