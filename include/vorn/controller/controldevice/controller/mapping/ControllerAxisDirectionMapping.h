#pragma once

#include <cstdint>
#include <string>

#include "vorn/controller/controldevice/controller/mapping/ControllerInputMapping.h"

namespace Vorn {

// Target half of a mapping onto one direction of one stick of one port.
class ControllerAxisDirectionMapping : virtual public ControllerInputMapping {
public:
    ControllerAxisDirectionMapping(PhysicalDeviceType physicalDeviceType, uint8_t portIndex, StickIndex stickIndex,
                                   Direction direction);
    virtual ~ControllerAxisDirectionMapping();

    // How far the input pushes the stick this way: 0 not at all, 85.0 for a full push.
    virtual float GetNormalizedAxisDirectionValue() = 0;
    virtual MappingType GetMappingType();
    virtual std::string GetAxisDirectionMappingId() = 0;
    virtual void SaveToConfig() = 0;
    virtual void EraseFromConfig() = 0;

    Direction GetDirection();
    void SetPortIndex(uint8_t portIndex);

protected:
    uint8_t mPortIndex;
    StickIndex mStickIndex;
    Direction mDirection;
};

}  // namespace Vorn
