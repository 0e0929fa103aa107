#pragma once

#include <string>

#include "vorn/controller/ControllerVocabulary.h"
#include "vorn/controller/controldevice/controller/mapping/ControllerInputMapping.h"

namespace Vorn {

// Input half of a mapping from one keyboard key: the key and whether it is held.
class KeyboardKeyToAnyMapping : virtual public ControllerInputMapping {
public:
    explicit KeyboardKeyToAnyMapping(KbScancode scancode);
    virtual ~KeyboardKeyToAnyMapping();

    std::string GetPhysicalDeviceName() override;
    // The window's name for the key; empty without a window or for a key it cannot name.
    std::string GetPhysicalInputName() override;

    // Follows the key's held state; true when the event concerned this key. An all-keys-up event
    // concerns every key.
    bool ProcessKeyboardEvent(KbEventType eventType, KbScancode scancode);

protected:
    KbScancode mKeyboardScancode;
    bool mKeyPressed = false;
};

}  // namespace Vorn
