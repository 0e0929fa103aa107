#pragma once

#include <cstdint>
#include <string>

#include "vorn/controller/controldevice/controller/mapping/ControllerButtonMapping.h"
#include "vorn/controller/controldevice/controller/mapping/mousewheel/MouseWheelToAnyMapping.h"

namespace Vorn {

// A mouse-wheel direction that presses a pad button in every frame the wheel moves that way.
class MouseWheelToButtonMapping : public MouseWheelToAnyMapping, public ControllerButtonMapping {
public:
    MouseWheelToButtonMapping(uint8_t portIndex, uint32_t bitmask, WheelDirection wheelDirection);

    void UpdatePad(uint32_t& padButtons) override;
    MappingType GetMappingType() override;
    std::string GetButtonMappingId() override;
    void SaveToConfig() override;
    void EraseFromConfig() override;
};

}  // namespace Vorn
