/*
 * Makes rumble mappings from a saved record, as a port's default, or from a press on a controller
 * that SDL reports as able to rumble. Each mapping carries a low and a high frequency intensity in
 * percent; saved values are range-checked, while the other two paths use 50 for both. The default
 * path returns one mapping whatever the device type, whereas the press path returns null if no
 * capable controller is in use.
 */
#include "vorn/controller/controldevice/controller/mapping/factories/RumbleMappingFactory.h"

#include "vorn/controller/controldevice/controller/mapping/ControllerMappingRecords.h"
#include "vorn/controller/controldevice/controller/mapping/MappingServices.h"
#include "vorn/controller/controldevice/controller/mapping/factories/CapableControllerPress.h"
#include "vorn/controller/controldevice/controller/mapping/sdl/SDLRumbleMapping.h"

namespace Vorn {

namespace Records = MappingRecords;

namespace {

constexpr uint8_t kDefaultIntensityPercentage = 50;

}  // namespace

std::shared_ptr<ControllerRumbleMapping> RumbleMappingFactory::CreateRumbleMappingFromConfig(uint8_t portIndex,
                                                                                              std::string id) {
    const std::string key = Records::kRumblePrefix + id;
    const std::string mappingClass = MappingServices::GetRecordString(key, Records::kRumbleClassField, "");
    const int32_t low = MappingServices::GetRecordInteger(key, Records::kLowFrequencyIntensityField, -1);
    const int32_t high = MappingServices::GetRecordInteger(key, Records::kHighFrequencyIntensityField, -1);
    // Missing percentages read as -1, which is far beyond 100 unsigned.
    if (static_cast<uint32_t>(low) > 100 || static_cast<uint32_t>(high) > 100) {
        Records::ClearInvalidRecord(key, {Records::kRumbleClassField, Records::kLowFrequencyIntensityField,
                                          Records::kHighFrequencyIntensityField});
        return nullptr;
    }
    // Tested after the percentages, so a record with good values but another class gives null and
    // is not cleared.
    if (mappingClass != Records::kSDLRumbleMapping) return nullptr;
    // The range test above keeps this narrowing lossless, as 0 to 100 fits in uint8_t.
    return std::make_shared<SDLRumbleMapping>(portIndex, static_cast<uint8_t>(low), static_cast<uint8_t>(high));
}

std::vector<std::shared_ptr<ControllerRumbleMapping>>
RumbleMappingFactory::CreateDefaultSDLRumbleMappings(PhysicalDeviceType physicalDeviceType, uint8_t portIndex) {
    (void)physicalDeviceType;
    return {std::make_shared<SDLRumbleMapping>(portIndex, kDefaultIntensityPercentage, kDefaultIntensityPercentage)};
}

std::shared_ptr<ControllerRumbleMapping> RumbleMappingFactory::CreateRumbleMappingFromSDLInput(uint8_t portIndex) {
    std::shared_ptr<ControllerRumbleMapping> result;
    CapableControllerPress::Walk(
        portIndex, [](SDL_GameController* controller) { return SDL_GameControllerHasRumble(controller) == SDL_TRUE; },
        [&] {
            // Runs again if a held button on the next capable controller follows an axis product;
            // result then keeps the later mapping, which has the same settings.
            result = std::make_shared<SDLRumbleMapping>(portIndex, kDefaultIntensityPercentage,
                                                        kDefaultIntensityPercentage);
        });
    return result;
}

}  // namespace Vorn
