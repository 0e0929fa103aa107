#pragma once

#include "vorn/controller/controldevice/controller/mapping/ControllerDefaultMappings.h"

namespace Quarrow::Legacy {

// The title's defaults: an empty keyboard, SDL button or SDL axis button table is replaced by the
// title's own; a given non-empty one is kept as it is.
class ControllerDefaultMappings : public Vorn::ControllerDefaultMappings {
public:
    ControllerDefaultMappings(Vorn::DefaultKeyboardKeyToButtonMappings keyboardKeyToButton,
                              Vorn::DefaultKeyboardKeyToAxisDirectionMappings keyboardKeyToAxisDirection,
                              Vorn::DefaultSDLButtonToButtonMappings sdlButtonToButton,
                              Vorn::DefaultSDLButtonToAxisDirectionMappings sdlButtonToAxisDirection,
                              Vorn::DefaultSDLAxisDirectionToButtonMappings sdlAxisDirectionToButton,
                              Vorn::DefaultSDLAxisDirectionToAxisDirectionMappings sdlAxisDirectionToAxisDirection);
    ControllerDefaultMappings();

    void SetDefaultKeyboardKeyToButtonMappings(Vorn::DefaultKeyboardKeyToButtonMappings table) override;
    void SetDefaultSDLButtonToButtonMappings(Vorn::DefaultSDLButtonToButtonMappings table) override;
    void SetDefaultSDLAxisDirectionToButtonMappings(Vorn::DefaultSDLAxisDirectionToButtonMappings table) override;
};

}  // namespace Quarrow::Legacy
