/*
 * Plugs a software-only controller into SDL and drives it: each setter stores a value on the
 * virtual joystick, then runs a controller update so that the new value is readable once the
 * setter returns.
 */
#include "VirtualGamepad.h"

namespace vorn_test {

VirtualGamepad::VirtualGamepad() {
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        return;
    }
    device_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                        SDL_CONTROLLER_BUTTON_MAX, 0);
    if (device_ >= 0) {
        joystick_ = SDL_JoystickOpen(device_);
    }
}

VirtualGamepad::~VirtualGamepad() {
    Detach();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void VirtualGamepad::SetButton(SDL_GameControllerButton button, bool down) {
    SDL_JoystickSetVirtualButton(joystick_, button, down ? 1 : 0);
    SDL_GameControllerUpdate();
}

void VirtualGamepad::SetAxis(SDL_GameControllerAxis axis, Sint16 value) {
    SDL_JoystickSetVirtualAxis(joystick_, axis, value);
    SDL_GameControllerUpdate();
}

void VirtualGamepad::Detach() {
    if (joystick_ == nullptr) {
        return;
    }
    SDL_JoystickClose(joystick_);
    // Clearing the handle makes a second call, such as the destructor's after an explicit Detach,
    // return early.
    joystick_ = nullptr;
    SDL_JoystickDetachVirtual(device_);
    SDL_GameControllerUpdate();
}

}  // namespace vorn_test
