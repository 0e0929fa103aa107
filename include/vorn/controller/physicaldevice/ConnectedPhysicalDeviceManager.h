#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include <SDL2/SDL_gamecontroller.h>

namespace Vorn {

// The game-controller manager. This build has no game-controller support: Initialize starts no SDL
// subsystem and opens nothing, so no port ever sees a controller.
class ConnectedPhysicalDeviceManager {
public:
    bool Initialize(const std::string& mappingsPath);
    void Shutdown();
    void RefreshConnectedSDLGamepads();
    std::unordered_map<int32_t, SDL_GameController*> GetConnectedSDLGamepadsForPort(uint8_t portIndex);

private:
    bool mInitialized = false;
};

}  // namespace Vorn
