#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vorn/controller/controldevice/controller/mapping/ControllerGyroMapping.h"

namespace Vorn {

class GyroMappingFactory {
public:
    // Empty when the record is refused (then removed) or names another class (then kept).
    static std::shared_ptr<ControllerGyroMapping> CreateGyroMappingFromConfig(uint8_t portIndex, std::string id);
    // A calibrated mapping when a gyro-capable controller of the port has a button held or an axis
    // deflected beyond 70 %; else empty.
    static std::shared_ptr<ControllerGyroMapping> CreateGyroMappingFromSDLInput(uint8_t portIndex);
};

}  // namespace Vorn
