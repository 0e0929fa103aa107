#pragma once

#include <cstdint>
#include <functional>

#include <SDL2/SDL_gamecontroller.h>

// The raw-press walk of the gyro, rumble and LED factories over the port's controllers.
namespace Vorn::CapableControllerPress {

// Walks the port's controllers in the device manager's order, skipping those that are not capable.
// A held button (0 to 20) makes a product and ends the walk; an axis (0 to 5) beyond 70 % makes one
// and goes on, unless a product already exists. Answers whether anything was made.
bool Walk(uint8_t portIndex, const std::function<bool(SDL_GameController*)>& capable,
          const std::function<void()>& make);

}  // namespace Vorn::CapableControllerPress
