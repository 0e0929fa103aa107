#pragma once

#include <cstdint>
#include <memory>

namespace Vorn {

class ControlDevice;
class Controller;

// One port of the deck and the device connected to it, if any.
class ControlPort {
public:
    explicit ControlPort(uint8_t portIndex);
    ControlPort(uint8_t portIndex, std::shared_ptr<ControlDevice> device);

    void Connect(std::shared_ptr<ControlDevice> device);
    void Disconnect();
    std::shared_ptr<ControlDevice> GetConnectedDevice();
    // Empty when nothing is connected or the device is not a controller.
    std::shared_ptr<Controller> GetConnectedController();

private:
    uint8_t mPortIndex;
    std::shared_ptr<ControlDevice> mDevice;
};

}  // namespace Vorn
