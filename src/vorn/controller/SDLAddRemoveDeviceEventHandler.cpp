#include "vorn/controller/SDLAddRemoveDeviceEventHandler.h"

#include <SDL.h>

#include <memory>

#include "vorn/Context.h"
#include "vorn/controller/controldeck/ControlDeck.h"
#include "vorn/controller/physicaldevice/ConnectedPhysicalDeviceManager.h"

namespace Vorn {

namespace {

std::shared_ptr<ConnectedPhysicalDeviceManager> Manager() {
    Context* context = Context::GetRawInstance();
    const std::shared_ptr<ControlDeck> deck = context ? context->GetControlDeck() : nullptr;
    return deck ? deck->GetConnectedPhysicalDeviceManager() : nullptr;
}

}  // namespace

void SDLAddRemoveDeviceEventHandler::UpdateElement() {
    SDL_PumpEvents();
    // Taken one at a time so each refresh sees the devices as that event left them. Without a deck
    // the events are still taken, so they do not pile up.
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_CONTROLLERDEVICEADDED, SDL_CONTROLLERDEVICEADDED) == 1) {
        if (const auto manager = Manager()) manager->HandlePhysicalDeviceConnect(event.cdevice.which);
    }
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_CONTROLLERDEVICEREMOVED, SDL_CONTROLLERDEVICEREMOVED) == 1) {
        if (const auto manager = Manager()) manager->HandlePhysicalDeviceDisconnect(event.cdevice.which);
    }
}

}  // namespace Vorn
