/*
 * Holds one half of a gamepad axis, given as an axis number and a sign, and supplies its display
 * name. Derived mappings use the stick and trigger checks to choose settings that suit the axis.
 */
#include "vorn/controller/controldevice/controller/mapping/sdl/SDLAxisDirectionToAnyMapping.h"

#include "vorn/controller/controldevice/controller/mapping/sdl/SDLIconText.h"
#include "vorn/utils/StringHelper.h"

namespace Vorn {

SDLAxisDirectionToAnyMapping::SDLAxisDirectionToAnyMapping(int32_t sdlControllerAxis, int32_t axisDirection)
    : ControllerInputMapping(PhysicalDeviceType::SDLGamepad), mControllerAxis(sdlControllerAxis),
      mAxisDirection(axisDirection) {}

SDLAxisDirectionToAnyMapping::~SDLAxisDirectionToAnyMapping() = default;

std::string SDLAxisDirectionToAnyMapping::GetPhysicalDeviceName() { return "SDL Gamepad"; }

// The numbers follow SDL's axis order, where vertical stick axes grow downwards, so the negative
// half of axis 1 is shown as up. Any direction other than -1 is named as the positive half.
// Triggers ignore the sign in their names.
std::string SDLAxisDirectionToAnyMapping::GetPhysicalInputName() {
    const bool negative = mAxisDirection == -1;
    switch (mControllerAxis) {
        case 0:
            return StringHelper::Sprintf("Left Stick %s", negative ? SDLIconText::kArrowLeft : SDLIconText::kArrowRight);
        case 1:
            return StringHelper::Sprintf("Left Stick %s", negative ? SDLIconText::kArrowUp : SDLIconText::kArrowDown);
        case 2:
            return StringHelper::Sprintf("Right Stick %s", negative ? SDLIconText::kArrowLeft : SDLIconText::kArrowRight);
        case 3:
            return StringHelper::Sprintf("Right Stick %s", negative ? SDLIconText::kArrowUp : SDLIconText::kArrowDown);
        case 4: return "LT";
        case 5: return "RT";
        default:
            return StringHelper::Sprintf("Axis %d %s", mControllerAxis,
                                         negative ? SDLIconText::kMinus : SDLIconText::kPlus);
    }
}

bool SDLAxisDirectionToAnyMapping::AxisIsTrigger() { return mControllerAxis == 4 || mControllerAxis == 5; }

// The unsigned cast rejects negative axes with the same comparison: -1 becomes 4294967295, which
// is not below 4.
bool SDLAxisDirectionToAnyMapping::AxisIsStick() { return static_cast<uint32_t>(mControllerAxis) < 4; }

}  // namespace Vorn
