#pragma once

#include <cstdint>
#include <string>

#include "vorn/controller/controldevice/controller/mapping/ControllerInputMapping.h"

namespace Vorn {

// Input half of a mapping from one half of one SDL game-controller axis (SDL's axis index;
// direction 1 the positive half, -1 the negative one).
class SDLAxisDirectionToAnyMapping : virtual public ControllerInputMapping {
public:
    SDLAxisDirectionToAnyMapping(int32_t sdlControllerAxis, int32_t axisDirection);
    virtual ~SDLAxisDirectionToAnyMapping();

    std::string GetPhysicalInputName() override;
    std::string GetPhysicalDeviceName() override;

    bool AxisIsTrigger();
    bool AxisIsStick();

protected:
    int32_t mControllerAxis;
    int32_t mAxisDirection;
};

}  // namespace Vorn
