/*
 * Polls the current state of a port's capable controllers and calls make when one has a held
 * button or a strongly deflected axis. Walk tests buttons before axes on each controller, and the
 * product itself reaches the caller only through whatever make stores.
 */
#include "vorn/controller/controldevice/controller/mapping/factories/CapableControllerPress.h"

#include <cmath>

#include "vorn/controller/controldevice/controller/mapping/MappingServices.h"

namespace Vorn::CapableControllerPress {

namespace {

constexpr int kLastButton = 20;
constexpr int kLastAxis = 5;

bool AnyButtonHeld(SDL_GameController* controller) {
    for (int button = 0; button <= kLastButton; ++button) {
        if (SDL_GameControllerGetButton(controller, static_cast<SDL_GameControllerButton>(button)) != 0) return true;
    }
    return false;
}

bool AnyAxisDeflected(SDL_GameController* controller) {
    for (int axis = 0; axis <= kLastAxis; ++axis) {
        const Sint16 value = SDL_GameControllerGetAxis(controller, static_cast<SDL_GameControllerAxis>(axis));
        if (std::fabs(static_cast<float>(value) / 32767.0f) > 0.7f) return true;
    }
    return false;
}

}  // namespace

bool Walk(uint8_t portIndex, const std::function<bool(SDL_GameController*)>& capable,
          const std::function<void()>& make) {
    bool made = false;
    for (const auto& [instanceId, controller] : MappingServices::PortGamepads(portIndex)) {
        if (!capable(controller)) continue;
        if (AnyButtonHeld(controller)) {
            make();
            return true;
        }
        // Reached only when this controller holds no button. After an axis product the walk
        // therefore tries the buttons of just the next capable controller; if one is held, make
        // runs a second time, so it must cope with two calls.
        if (made) break;
        if (AnyAxisDeflected(controller)) {
            make();
            made = true;
        }
    }
    return made;
}

}  // namespace Vorn::CapableControllerPress
