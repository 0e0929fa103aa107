#pragma once

#include <array>
#include <string>

#include "vorn/controller/ControllerVocabulary.h"
#include "vorn/controller/controldevice/controller/mapping/ControllerInputMapping.h"

namespace Vorn {

// Indexed by WheelDirection.
inline constexpr std::array<const char*, 6> wheelDirectionNames = {
    "VRN_WHEEL_NONE", "WheelLeft", "WheelRight", "WheelUp", "WheelDown", "VRN_WHEEL_UNKNOWN",
};

// Input half of a mapping from one mouse-wheel direction, read from the wheel handler.
class MouseWheelToAnyMapping : virtual public ControllerInputMapping {
public:
    explicit MouseWheelToAnyMapping(WheelDirection wheelDirection);
    virtual ~MouseWheelToAnyMapping();

    // The direction's entry of wheelDirectionNames; "Unknown" for a value outside the table
    // (records are read without a range check).
    std::string GetPhysicalInputName() override;
    std::string GetPhysicalDeviceName() override;

protected:
    // Left, right, up or down: the directions the wheel can move in.
    bool IsMotionDirection();

    WheelDirection mWheelDirection;
};

}  // namespace Vorn
