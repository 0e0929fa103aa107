#pragma once

#include <string>

#include "vorn/controller/controldevice/controller/mapping/ControllerMapping.h"

namespace Vorn {

// A mapping that reads an input. Concrete mappings hold it as a virtual base, so there is one
// device type however many bases lead here; the most derived class sets it.
class ControllerInputMapping : public ControllerMapping {
public:
    explicit ControllerInputMapping(PhysicalDeviceType physicalDeviceType);

    virtual std::string GetPhysicalInputName();

protected:
    ~ControllerInputMapping() = default;
};

}  // namespace Vorn
