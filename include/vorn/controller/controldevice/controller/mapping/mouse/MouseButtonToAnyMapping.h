#pragma once

#include <string>

#include "vorn/controller/ControllerVocabulary.h"
#include "vorn/controller/controldevice/controller/mapping/ControllerInputMapping.h"

namespace Vorn {

// Input half of a mapping from one mouse button: the button and whether it is held.
class MouseButtonToAnyMapping : virtual public ControllerInputMapping {
public:
    explicit MouseButtonToAnyMapping(MouseBtn button);
    virtual ~MouseButtonToAnyMapping();

    std::string GetPhysicalDeviceName() override;
    // The button's entry of mouseBtnNames; "Unknown" for a value outside the table (records are
    // read without a range check).
    std::string GetPhysicalInputName() override;

    // Follows the button's held state; true when the event concerned this button.
    bool ProcessMouseButtonEvent(bool isPressed, MouseBtn button);

protected:
    MouseBtn mButton;
    bool mButtonPressed = false;
};

}  // namespace Vorn
