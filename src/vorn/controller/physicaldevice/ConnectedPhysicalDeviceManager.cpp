#include "vorn/controller/physicaldevice/ConnectedPhysicalDeviceManager.h"

#include <spdlog/spdlog.h>

namespace Vorn {

bool ConnectedPhysicalDeviceManager::Initialize(const std::string& mappingsPath) {
    (void)mappingsPath;
    if (mInitialized) return true;
    mInitialized = true;
    SPDLOG_WARN("game controller support is not available in this build");
    return true;
}

void ConnectedPhysicalDeviceManager::Shutdown() {}

void ConnectedPhysicalDeviceManager::RefreshConnectedSDLGamepads() {}

std::unordered_map<int32_t, SDL_GameController*> ConnectedPhysicalDeviceManager::GetConnectedSDLGamepadsForPort(
    uint8_t portIndex) {
    (void)portIndex;
    return {};
}

}  // namespace Vorn
