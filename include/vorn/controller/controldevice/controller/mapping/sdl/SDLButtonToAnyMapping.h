#pragma once

#include <cstdint>
#include <string>

#include "vorn/controller/controldevice/controller/mapping/ControllerInputMapping.h"

namespace Vorn {

// Input half of a mapping from one SDL game-controller button (SDL's button index). The button is
// read afresh from the port's controllers on every query.
class SDLButtonToAnyMapping : virtual public ControllerInputMapping {
public:
    explicit SDLButtonToAnyMapping(int32_t sdlControllerButton);
    virtual ~SDLButtonToAnyMapping();

    std::string GetPhysicalInputName() override;
    std::string GetPhysicalDeviceName() override;

    // "B<index>".
    std::string GetGenericButtonName();

protected:
    // True when any controller of the port holds the button.
    bool AnyControllerHoldsButton(uint8_t portIndex);

    int32_t mControllerButton;
};

}  // namespace Vorn
