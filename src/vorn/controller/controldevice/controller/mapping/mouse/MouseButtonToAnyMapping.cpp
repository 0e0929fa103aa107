/*
 * Remembers whether one chosen mouse button is held, based on the events passed in, so that
 * mappings built on it can read the state later without querying the mouse.
 */
#include "vorn/controller/controldevice/controller/mapping/mouse/MouseButtonToAnyMapping.h"

#include <cstddef>

namespace Vorn {

MouseButtonToAnyMapping::MouseButtonToAnyMapping(MouseBtn button)
    : ControllerInputMapping(PhysicalDeviceType::Mouse), mButton(button) {}

MouseButtonToAnyMapping::~MouseButtonToAnyMapping() = default;

std::string MouseButtonToAnyMapping::GetPhysicalDeviceName() { return "Mouse"; }

std::string MouseButtonToAnyMapping::GetPhysicalInputName() {
    const auto index = static_cast<std::size_t>(static_cast<uint32_t>(mButton));
    return index < mouseBtnNames.size() ? mouseBtnNames[index] : "Unknown";
}

// True means the event belonged to this button, on release as well as on press; events for other
// buttons leave the held state untouched.
bool MouseButtonToAnyMapping::ProcessMouseButtonEvent(bool isPressed, MouseBtn button) {
    if (button != mButton) return false;
    mButtonPressed = isPressed;
    return true;
}

}  // namespace Vorn
