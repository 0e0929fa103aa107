#pragma once

#include <cstdint>
#include <string>

#include "vorn/controller/controldevice/controller/mapping/ControllerInputMapping.h"

namespace Vorn {

// Target half of a mapping onto one pad button of one port.
class ControllerButtonMapping : virtual public ControllerInputMapping {
public:
    ControllerButtonMapping(PhysicalDeviceType physicalDeviceType, uint8_t portIndex, uint32_t bitmask);
    virtual ~ControllerButtonMapping();

    virtual std::string GetButtonMappingId() = 0;
    // ORs the bitmask into the pad's button word while the input is held.
    virtual void UpdatePad(uint32_t& padButtons) = 0;
    virtual MappingType GetMappingType();
    virtual void SaveToConfig() = 0;
    virtual void EraseFromConfig() = 0;

    uint32_t GetBitmask();
    void SetPortIndex(uint8_t portIndex);

protected:
    uint8_t mPortIndex;
    uint32_t mBitmask;
};

}  // namespace Vorn
