/*
 * Holds at most one device, shared with whoever else keeps a pointer to it, so disconnecting
 * destroys the device only if the port was its last owner.
 */
#include "vorn/controller/controldeck/ControlPort.h"

#include <utility>

#include "vorn/controller/controldevice/controller/Controller.h"

namespace Vorn {

ControlPort::ControlPort(uint8_t portIndex) : mPortIndex(portIndex) {}

ControlPort::ControlPort(uint8_t portIndex, std::shared_ptr<ControlDevice> device)
    : mPortIndex(portIndex), mDevice(std::move(device)) {}

void ControlPort::Connect(std::shared_ptr<ControlDevice> device) { mDevice = std::move(device); }

void ControlPort::Disconnect() { mDevice.reset(); }

std::shared_ptr<ControlDevice> ControlPort::GetConnectedDevice() { return mDevice; }

// Null both for an empty port and for a device that is not a Controller.
std::shared_ptr<Controller> ControlPort::GetConnectedController() {
    return std::dynamic_pointer_cast<Controller>(mDevice);
}

}  // namespace Vorn
