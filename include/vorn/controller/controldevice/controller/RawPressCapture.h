#pragma once

#include "vorn/controller/ControllerVocabulary.h"

namespace Vorn {

// The key or mouse button pressed since a binding interface began waiting for one, shared by the
// raw-press binding of buttons and stick directions.
class RawPressCapture {
public:
    void Begin() { mCapturing = true; }
    // Stops waiting and forgets what was pressed.
    void End() {
        mCapturing = false;
        mScancode = KbScancode::Unknown;
        mMouseButton = MouseBtn::MOUSE_BTN_UNKNOWN;
    }

    KbScancode Scancode() const { return mScancode; }
    MouseBtn MouseButton() const { return mMouseButton; }

    // While waiting, a key-down is kept and consumed (true); any other key event forgets the kept key
    // and still goes to the mappings (false).
    bool TakeKeyboardEvent(KbEventType eventType, KbScancode scancode) {
        if (!mCapturing) return false;
        if (eventType == KbEventType::KeyDown) {
            mScancode = scancode;
            return true;
        }
        mScancode = KbScancode::Unknown;
        return false;
    }

    // The same for mouse buttons: a press is kept and consumed, a release forgets the kept button.
    bool TakeMouseButtonEvent(bool isPressed, MouseBtn button) {
        if (!mCapturing) return false;
        if (isPressed) {
            mMouseButton = button;
            return true;
        }
        mMouseButton = MouseBtn::MOUSE_BTN_UNKNOWN;
        return false;
    }

private:
    bool mCapturing = false;
    KbScancode mScancode = KbScancode::Unknown;
    MouseBtn mMouseButton = MouseBtn::MOUSE_BTN_UNKNOWN;
};

}  // namespace Vorn
