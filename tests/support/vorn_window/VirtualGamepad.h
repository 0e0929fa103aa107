#pragma once

#include <SDL.h>

namespace vorn_test {

// A virtual SDL game controller whose buttons and axes follow SDL's game-controller order. Starts
// SDL's game-controller subsystem for as long as it lives.
class VirtualGamepad {
public:
    VirtualGamepad();
    ~VirtualGamepad();
    VirtualGamepad(const VirtualGamepad&) = delete;
    VirtualGamepad& operator=(const VirtualGamepad&) = delete;

    // False when SDL refused the device; the reason is in SDL_GetError.
    bool Attached() const { return joystick_ != nullptr; }
    int Device() const { return device_; }
    void SetButton(SDL_GameControllerButton button, bool down);
    void SetAxis(SDL_GameControllerAxis axis, Sint16 value);
    // Unplugs the device; the controller then reads as gone.
    void Detach();

private:
    int device_ = -1;
    SDL_Joystick* joystick_ = nullptr;
};

}  // namespace vorn_test
