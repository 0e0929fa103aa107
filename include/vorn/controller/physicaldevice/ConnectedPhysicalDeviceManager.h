#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include <SDL2/SDL_gamecontroller.h>

namespace Vorn {

// Owns SDL's game-controller subsystem for the program: opens every joystick SDL recognises as a
// game controller, keyed by joystick instance id, and decides which of the four ports sees which
// controller. A newly found controller is seen by port 0 only. Main thread only.
class ConnectedPhysicalDeviceManager {
public:
    ConnectedPhysicalDeviceManager();
    ~ConnectedPhysicalDeviceManager();

    // Sets the joystick hints, starts the subsystem and adds the mappings file (an empty path skips
    // it; a missing or malformed file is only a warning). False only when the subsystem cannot start.
    bool Initialize(const std::string& mappingsPath);
    void Shutdown();
    // Closes detached controllers and opens newly attached ones.
    void RefreshConnectedSDLGamepads();

    // The handles stay owned by the manager and are valid only until the next refresh or Shutdown:
    // never close one, and take them afresh each frame instead of keeping them.
    std::unordered_map<int32_t, SDL_GameController*> GetConnectedSDLGamepadsForPort(uint8_t portIndex);
    std::unordered_map<int32_t, std::string> GetConnectedSDLGamepadNames();
    std::unordered_set<int32_t> GetIgnoredInstanceIdsForPort(uint8_t portIndex);
    bool PortIsIgnoringInstanceId(uint8_t portIndex, int32_t instanceId);
    void IgnoreInstanceIdForPort(uint8_t portIndex, int32_t instanceId);
    void UnignoreInstanceIdForPort(uint8_t portIndex, int32_t instanceId);

    // Both refresh; the id is not needed for that.
    void HandlePhysicalDeviceConnect(int32_t sdlDeviceIndex);
    void HandlePhysicalDeviceDisconnect(int32_t sdlJoystickInstanceId);

private:
    bool mInitialized = false;
    std::unordered_map<int32_t, SDL_GameController*> mConnectedSDLGamepads;
    std::unordered_map<int32_t, std::string> mConnectedSDLGamepadNames;
    std::unordered_map<uint8_t, std::unordered_set<int32_t>> mIgnoredInstanceIds;
};

}  // namespace Vorn
