#pragma once

#include <string>

#include "vorn/controller/ControllerVocabulary.h"

namespace Vorn {

// Root of every mapping. Mappings are held and destroyed through their kind's base or their own
// class, never through this one, so the destructor is protected and not virtual.
class ControllerMapping {
public:
    explicit ControllerMapping(PhysicalDeviceType physicalDeviceType);

    PhysicalDeviceType GetPhysicalDeviceType();
    virtual std::string GetPhysicalDeviceName();

protected:
    ~ControllerMapping() = default;

    PhysicalDeviceType mPhysicalDeviceType;
};

}  // namespace Vorn
