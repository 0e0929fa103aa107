/*
 * Holds one SDL gamepad button number, gives it a display name and checks whether it is held on a
 * port. Derived mappings turn that check into button bits or a stick value. The state is read from
 * SDL at each check, so no press or release events are needed here.
 */
#include "vorn/controller/controldevice/controller/mapping/sdl/SDLButtonToAnyMapping.h"

#include <SDL2/SDL_gamecontroller.h>

#include "vorn/controller/controldevice/controller/mapping/MappingServices.h"
#include "vorn/controller/controldevice/controller/mapping/sdl/SDLIconText.h"
#include "vorn/utils/StringHelper.h"

namespace Vorn {

SDLButtonToAnyMapping::SDLButtonToAnyMapping(int32_t sdlControllerButton)
    : ControllerInputMapping(PhysicalDeviceType::SDLGamepad), mControllerButton(sdlControllerButton) {}

SDLButtonToAnyMapping::~SDLButtonToAnyMapping() = default;

std::string SDLButtonToAnyMapping::GetPhysicalDeviceName() { return "SDL Gamepad"; }

std::string SDLButtonToAnyMapping::GetGenericButtonName() { return StringHelper::Sprintf("B%d", mControllerButton); }

// Labels follow SDL's button order and do not depend on the connected gamepad's model. Numbers
// outside 0 to 19 get the generic form, for example "B20" for 20.
std::string SDLButtonToAnyMapping::GetPhysicalInputName() {
    switch (mControllerButton) {
        case 0: return "A";
        case 1: return "B";
        case 2: return "X";
        case 3: return "Y";
        case 4: return "View";
        case 5: return "Xbox";
        case 6: return StringHelper::Sprintf("%s", SDLIconText::kMenu);
        case 7: return "LS";
        case 8: return "RS";
        case 9: return "LB";
        case 10: return "RB";
        case 11: return StringHelper::Sprintf("D-Pad %s", SDLIconText::kArrowUp);
        case 12: return StringHelper::Sprintf("D-Pad %s", SDLIconText::kArrowDown);
        case 13: return StringHelper::Sprintf("D-Pad %s", SDLIconText::kArrowLeft);
        case 14: return StringHelper::Sprintf("D-Pad %s", SDLIconText::kArrowRight);
        case 15: return "Share";
        case 16: return "P1";
        case 17: return "P2";
        case 18: return "P3";
        case 19: return "P4";
        default: return GetGenericButtonName();
    }
}

// Gamepads on a port act as one: the search stops at the first that holds the button, and a port
// without gamepads gives false. SDL also returns 0 when it cannot read a button, so a failed read
// counts as released.
bool SDLButtonToAnyMapping::AnyControllerHoldsButton(uint8_t portIndex) {
    for (const auto& [instanceId, controller] : MappingServices::PortGamepads(portIndex)) {
        if (SDL_GameControllerGetButton(controller, static_cast<SDL_GameControllerButton>(mControllerButton)) != 0) {
            return true;
        }
    }
    return false;
}

}  // namespace Vorn
