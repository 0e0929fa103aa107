/*
 * Keeps the port index that derived devices such as Controller use.
 */
#include "vorn/controller/controldevice/ControlDevice.h"

namespace Vorn {

ControlDevice::ControlDevice(uint8_t portIndex) : mPortIndex(portIndex) {}

ControlDevice::~ControlDevice() = default;

}  // namespace Vorn
