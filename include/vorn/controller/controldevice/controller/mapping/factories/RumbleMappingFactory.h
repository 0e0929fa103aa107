/*
 * Declares stateless makers of a port's rumble mappings, from a stored record, from defaults or
 * from SDL input.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vorn/controller/ControllerVocabulary.h"
#include "vorn/controller/controldevice/controller/mapping/ControllerRumbleMapping.h"

namespace Vorn {

class RumbleMappingFactory {
public:
    static std::shared_ptr<ControllerRumbleMapping> CreateRumbleMappingFromConfig(uint8_t portIndex, std::string id);
    // One SDL mapping at 50/50, whatever the device type.
    static std::vector<std::shared_ptr<ControllerRumbleMapping>>
    CreateDefaultSDLRumbleMappings(PhysicalDeviceType physicalDeviceType, uint8_t portIndex);
    // Gives a single pointer, unlike the defaults' list, so a caller collecting both must add this
    // one itself.
    static std::shared_ptr<ControllerRumbleMapping> CreateRumbleMappingFromSDLInput(uint8_t portIndex);
};

}  // namespace Vorn
