#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "vorn/controller/ControllerVocabulary.h"
#include "vorn/controller/controldevice/ControlDevice.h"

namespace Vorn {

class ControllerButton;
class ControllerGyro;
class ControllerLED;
class ControllerMapping;
class ControllerRumble;
class ControllerStick;

// A controller on a port: buttons keyed by bitmask, two sticks, a gyro, rumble and a light, with
// the operations over all of them. Main thread only.
class Controller : public ControlDevice {
public:
    // A repeated bitmask replaces the earlier button.
    Controller(uint8_t portIndex, std::vector<uint32_t> bitmasks);
    ~Controller() override;

    std::unordered_map<uint32_t, std::shared_ptr<ControllerButton>> GetAllButtons();
    // Empty for a bitmask the controller does not have.
    std::shared_ptr<ControllerButton> GetButton(uint32_t bitmask);
    std::shared_ptr<ControllerButton> GetButtonByBitmask(uint32_t bitmask);
    std::shared_ptr<ControllerStick> GetLeftStick();
    std::shared_ptr<ControllerStick> GetRightStick();
    std::shared_ptr<ControllerGyro> GetGyro();
    std::shared_ptr<ControllerRumble> GetRumble();
    std::shared_ptr<ControllerLED> GetLED();
    uint8_t GetPortIndex();

    // ".Controllers.Port<n>.HasConfig" is not 0.
    bool HasConfig();
    void ClearAllMappings();
    void ClearAllMappingsForDeviceType(PhysicalDeviceType physicalDeviceType);
    // The buttons', sticks' and rumble's defaults; marks the port configured and saves.
    void AddDefaultMappings(PhysicalDeviceType physicalDeviceType);
    void ReloadAllMappingsFromConfig();

    // Every button and both sticks are asked; the answers are ORed.
    bool ProcessKeyboardEvent(KbEventType eventType, KbScancode scancode);
    bool ProcessMouseButtonEvent(bool isPressed, MouseBtn button);

    bool HasMappingsForPhysicalDeviceType(PhysicalDeviceType physicalDeviceType);
    // Buttons, sticks, one entry for the gyro (empty without a mapping), rumble, lights.
    std::vector<std::shared_ptr<ControllerMapping>> GetAllMappings();

    virtual void ReadToPad(void* pad) = 0;

private:
    std::unordered_map<uint32_t, std::shared_ptr<ControllerButton>> mButtons;
    std::shared_ptr<ControllerStick> mLeftStick;
    std::shared_ptr<ControllerStick> mRightStick;
    std::shared_ptr<ControllerGyro> mGyro;
    std::shared_ptr<ControllerRumble> mRumble;
    std::shared_ptr<ControllerLED> mLED;
};

}  // namespace Vorn
