/*
 * Looks once at the current controller and wheel state and reports a single input that a factory
 * can bind. Both functions answer nullopt when nothing is active, and neither waits for input or
 * keeps a result between calls.
 */
#include "vorn/controller/controldevice/controller/mapping/factories/RawInputSearch.h"

#include <SDL2/SDL_gamecontroller.h>

#include "vorn/controller/controldevice/controller/mapping/MappingServices.h"
#include "vorn/controller/controldevice/controller/mapping/mousewheel/WheelHandler.h"

namespace Vorn::RawInputSearch {

namespace {

constexpr int32_t kLastButton = 20;
constexpr int32_t kLastAxis = 5;
constexpr double kAxisBindThreshold = 0.7;

}  // namespace

std::optional<SDLInput> FindSDLInput(uint8_t portIndex) {
    std::optional<SDLInput> result;
    for (const auto& [instanceId, controller] : MappingServices::PortGamepads(portIndex)) {
        for (int32_t button = 0; button <= kLastButton; ++button) {
            if (SDL_GameControllerGetButton(controller, static_cast<SDL_GameControllerButton>(button)) != 0) {
                return SDLInput{true, button, 0};
            }
        }
        // An axis found on the previous controller is held back until this one's buttons have been
        // tried, so a held button here takes precedence.
        if (result) return result;
        for (int32_t axis = 0; axis <= kLastAxis; ++axis) {
            const float value =
                static_cast<float>(SDL_GameControllerGetAxis(controller, static_cast<SDL_GameControllerAxis>(axis))) /
                32767.0f;
            if (value < -kAxisBindThreshold || value > kAxisBindThreshold) {
                // The sign of the value gives the direction: -30000 scales to about -0.92 and is
                // stored as -1. The lowest axis number past the threshold wins on this controller.
                result = SDLInput{false, axis, value < 0 ? -1 : 1};
                break;
            }
        }
    }
    return result;
}

std::optional<WheelDirection> FindWheelDirection() {
    const auto [horizontal, vertical] = WheelHandler::GetInstance()->GetDirections();
    if (horizontal != WheelDirection::NONE) return horizontal;
    if (vertical != WheelDirection::NONE) return vertical;
    return std::nullopt;
}

}  // namespace Vorn::RawInputSearch
