/*
 * Tracks whether one keyboard key is down, from the events passed to ProcessKeyboardEvent; the
 * keyboard button and axis direction mappings read that state from mKeyPressed when they are asked
 * for their output.
 */
#include "vorn/controller/controldevice/controller/mapping/keyboard/KeyboardKeyToAnyMapping.h"

#include "vorn/Context.h"
#include "vorn/window/Window.h"

namespace Vorn {

KeyboardKeyToAnyMapping::KeyboardKeyToAnyMapping(KbScancode scancode)
    : ControllerInputMapping(PhysicalDeviceType::Keyboard), mKeyboardScancode(scancode) {}

KeyboardKeyToAnyMapping::~KeyboardKeyToAnyMapping() = default;

std::string KeyboardKeyToAnyMapping::GetPhysicalDeviceName() { return "Keyboard"; }

// Both the context and the window may be absent; the name is then an empty string.
std::string KeyboardKeyToAnyMapping::GetPhysicalInputName() {
    Context* context = Context::GetRawInstance();
    const auto window = context ? context->GetWindow() : nullptr;
    return window ? window->GetKeyName(static_cast<int32_t>(mKeyboardScancode)) : std::string();
}

bool KeyboardKeyToAnyMapping::ProcessKeyboardEvent(KbEventType eventType, KbScancode scancode) {
    // Handled before the scancode test because it releases the key whatever scancode comes with
    // it.
    if (eventType == KbEventType::AllKeysUp) {
        mKeyPressed = false;
        return true;
    }
    if (scancode != mKeyboardScancode) return false;
    switch (eventType) {
        case KbEventType::KeyDown: mKeyPressed = true; return true;
        case KbEventType::KeyUp: mKeyPressed = false; return true;
        default: return false;
    }
}

}  // namespace Vorn
