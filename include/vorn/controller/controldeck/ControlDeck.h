#pragma once

#include <memory>

#include "vorn/controller/ControllerVocabulary.h"

namespace Vorn {

class ConnectedPhysicalDeviceManager;

// The control deck. This build has no controllers: it makes one device manager and hands it out,
// and no keyboard or mouse event is taken by a mapping.
class ControlDeck {
public:
    ControlDeck();
    ~ControlDeck();

    std::shared_ptr<ConnectedPhysicalDeviceManager> GetConnectedPhysicalDeviceManager();
    bool ProcessKeyboardEvent(KbEventType eventType, KbScancode scancode);
    bool ProcessMouseButtonEvent(bool isPressed, MouseBtn button);

private:
    std::shared_ptr<ConnectedPhysicalDeviceManager> mConnectedPhysicalDeviceManager;
};

}  // namespace Vorn
