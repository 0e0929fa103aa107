#include "vorn/controller/SDLAddRemoveDeviceEventHandler.h"

#include <SDL.h>

namespace Vorn {

void SDLAddRemoveDeviceEventHandler::UpdateElement() {
    SDL_PumpEvents();
    SDL_FlushEvent(SDL_CONTROLLERDEVICEADDED);
    SDL_FlushEvent(SDL_CONTROLLERDEVICEREMOVED);
}

}  // namespace Vorn
