#pragma once

#include <cstdint>

namespace Vorn {

enum class KbEventType : int32_t {
    KeyDown = 0,
    KeyUp = 1,
    AllKeysUp = 2,  // carries scan code 0
};

// A PC set-1 scan code; keys sent with the E0 prefix have 256 added (Escape 1, Up arrow 328).
enum class KbScancode : int32_t {
    Unknown = 0,
};

enum class MouseBtn : int32_t {
    LEFT = 0,
    MIDDLE = 1,
    RIGHT = 2,
    BACKWARD = 3,
    FORWARD = 4,
};

}  // namespace Vorn
