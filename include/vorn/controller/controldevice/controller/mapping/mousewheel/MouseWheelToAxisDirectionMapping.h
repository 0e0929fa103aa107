#pragma once

#include <cstdint>
#include <string>

#include "vorn/controller/controldevice/controller/mapping/ControllerAxisDirectionMapping.h"
#include "vorn/controller/controldevice/controller/mapping/mousewheel/MouseWheelToAnyMapping.h"

namespace Vorn {

// A mouse-wheel direction that pushes a stick fully one way while the wheel handler's buffered
// motion that way lasts.
class MouseWheelToAxisDirectionMapping : public MouseWheelToAnyMapping, public ControllerAxisDirectionMapping {
public:
    MouseWheelToAxisDirectionMapping(uint8_t portIndex, StickIndex stickIndex, Direction direction,
                                     WheelDirection wheelDirection);

    float GetNormalizedAxisDirectionValue() override;
    std::string GetAxisDirectionMappingId() override;
    MappingType GetMappingType() override;
    void SaveToConfig() override;
    void EraseFromConfig() override;
};

}  // namespace Vorn
