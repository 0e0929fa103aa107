#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "vorn/controller/ControllerVocabulary.h"

namespace Vorn {

class ConnectedPhysicalDeviceManager;
class ControlPort;
class Controller;
class ControllerDefaultMappings;
class GlobalSDLDeviceSettings;

// The framework's model of the console's controller ports. It owns the game-controller device
// manager, the global SDL device settings and the default mapping tables, answers whether game
// input is blocked and names button bitmasks. A concrete deck adds the ports and writes the pads.
//
// Not virtually destructible: a concrete deck is made with std::make_shared of its own type.
class ControlDeck {
public:
    // The base does not use the additional bitmasks; an empty default-mapping pointer gets plain
    // default tables.
    ControlDeck(std::vector<uint32_t> additionalBitmasks, std::shared_ptr<ControllerDefaultMappings> defaultMappings,
                std::unordered_map<uint32_t, std::string> buttonNames);
    ~ControlDeck();

    // Keeps the byte and sets its bit 0, reloads every configured controller, and gives the first
    // controller keyboard, mouse and SDL defaults when it has no configuration.
    void Init(uint8_t* controllerBits);
    // Every controller is asked, even after one took the event; the answers are ORed.
    bool ProcessKeyboardEvent(KbEventType eventType, KbScancode scancode);
    bool ProcessMouseButtonEvent(bool isPressed, MouseBtn button);
    // Empty when the port holds no controller or does not exist.
    std::shared_ptr<Controller> GetControllerByPort(uint8_t port);

    bool AllGameInputBlocked();
    bool GamepadGameInputBlocked();
    bool KeyboardGameInputBlocked();
    bool MouseGameInputBlocked();
    // Input is free again only when every blocker has been removed.
    void BlockGameInput(int32_t blockerId);
    void UnblockGameInput(int32_t blockerId);

    std::shared_ptr<ConnectedPhysicalDeviceManager> GetConnectedPhysicalDeviceManager();
    std::shared_ptr<GlobalSDLDeviceSettings> GetGlobalSDLDeviceSettings();
    std::shared_ptr<ControllerDefaultMappings> GetControllerDefaultMappings();
    const std::unordered_map<uint32_t, std::string>& GetAllButtonNames() const;
    // A bitmask without a name answers its decimal digits.
    std::string GetButtonNameForBitmask(uint32_t bitmask);

    virtual void WriteToPad(void* pads) = 0;

protected:
    // In port order, index 0 first; the concrete deck appends them.
    std::vector<std::shared_ptr<ControlPort>> mPorts;
    // Owned by the caller of Init; null until then.
    uint8_t* mControllerBits = nullptr;

private:
    std::unordered_map<int32_t, bool> mGameInputBlockers;
    std::shared_ptr<ConnectedPhysicalDeviceManager> mConnectedPhysicalDeviceManager;
    std::shared_ptr<GlobalSDLDeviceSettings> mGlobalSDLDeviceSettings;
    std::shared_ptr<ControllerDefaultMappings> mControllerDefaultMappings;
    std::unordered_map<uint32_t, std::string> mButtonNames;
};

}  // namespace Vorn
