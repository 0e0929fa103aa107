#include "vorn/controller/controldeck/ControlDeck.h"

#include <spdlog/spdlog.h>

#include "vorn/controller/physicaldevice/ConnectedPhysicalDeviceManager.h"

namespace Vorn {

ControlDeck::ControlDeck() : mConnectedPhysicalDeviceManager(std::make_shared<ConnectedPhysicalDeviceManager>()) {}

ControlDeck::~ControlDeck() { SPDLOG_TRACE("destruct control deck"); }

std::shared_ptr<ConnectedPhysicalDeviceManager> ControlDeck::GetConnectedPhysicalDeviceManager() {
    return mConnectedPhysicalDeviceManager;
}

bool ControlDeck::ProcessKeyboardEvent(KbEventType eventType, KbScancode scancode) {
    (void)eventType;
    (void)scancode;
    return false;
}

bool ControlDeck::ProcessMouseButtonEvent(bool isPressed, MouseBtn button) {
    (void)isPressed;
    (void)button;
    return false;
}

}  // namespace Vorn
