/*
 * Holds the wheel direction that a mapping listens to, names it for display, and tells real
 * directions from the absence of one.
 */
#include "vorn/controller/controldevice/controller/mapping/mousewheel/MouseWheelToAnyMapping.h"

#include <cstddef>
#include <cstdint>

namespace Vorn {

MouseWheelToAnyMapping::MouseWheelToAnyMapping(WheelDirection wheelDirection)
    : ControllerInputMapping(PhysicalDeviceType::Mouse), mWheelDirection(wheelDirection) {}

MouseWheelToAnyMapping::~MouseWheelToAnyMapping() = default;

std::string MouseWheelToAnyMapping::GetPhysicalDeviceName() { return "Mouse"; }

std::string MouseWheelToAnyMapping::GetPhysicalInputName() {
    // A value outside the name table, including a negative one that wraps to a huge index, ends up
    // as "Unknown".
    const auto index = static_cast<std::size_t>(static_cast<uint32_t>(mWheelDirection));
    return index < wheelDirectionNames.size() ? wheelDirectionNames[index] : "Unknown";
}

// Derived mappings can use this to reject NONE before comparing directions.
bool MouseWheelToAnyMapping::IsMotionDirection() {
    switch (mWheelDirection) {
        case WheelDirection::LEFT:
        case WheelDirection::RIGHT:
        case WheelDirection::UP:
        case WheelDirection::DOWN: return true;
        default: return false;
    }
}

}  // namespace Vorn
