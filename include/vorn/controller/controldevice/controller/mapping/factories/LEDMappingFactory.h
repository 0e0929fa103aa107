/*
 * Declares two stateless makers of a port's light mapping, one taking a stored record's id, the
 * other only the port.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vorn/controller/controldevice/controller/mapping/ControllerLEDMapping.h"

namespace Vorn {

class LEDMappingFactory {
public:
    static std::shared_ptr<ControllerLEDMapping> CreateLEDMappingFromConfig(uint8_t portIndex, std::string id);
    static std::shared_ptr<ControllerLEDMapping> CreateLEDMappingFromSDLInput(uint8_t portIndex);
};

}  // namespace Vorn
