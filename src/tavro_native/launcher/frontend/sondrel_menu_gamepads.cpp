/*
 * Passes the attached game controllers of port 0 to ImGui as its gamepads. It goes from the
 * context to the control deck to the device manager, and returns without touching the current
 * selection when one of them does not exist.
 */
#include <SDL.h>

#include <vector>

#include "tavro_native/launcher/frontend/sondrel_frontend.h"
#include "vorn/Context.h"
#include "vorn/controller/controldeck/ControlDeck.h"
#include "vorn/controller/physicaldevice/ConnectedPhysicalDeviceManager.h"
#include "vorn/window/gui/ImGuiCompat.h"

namespace SondrelFrontend::Screens {

void UpdateMenuGamepads() {
    Vorn::Context* context = Vorn::Context::GetRawInstance();
    if (context == nullptr) return;
    const auto deck = context->GetControlDeck();
    if (!deck) return;
    const auto manager = deck->GetConnectedPhysicalDeviceManager();
    if (!manager) return;
    // The refresh has to come before the query below, so that the list reflects controllers
    // plugged in or removed since the last call.
    manager->RefreshConnectedSDLGamepads();
    std::vector<SDL_GameController*> attached;
    for (const auto& [instance, controller] : manager->GetConnectedSDLGamepadsForPort(0)) {
        if (controller != nullptr && SDL_GameControllerGetAttached(controller)) attached.push_back(controller);
    }
    // The call is made with an empty list too, so that the previous selection does not outlast the
    // last controller.
    Vorn::ImGuiCompat::SetManualGamepads(attached);
}

}  // namespace SondrelFrontend::Screens
