#pragma once

// The application window's own keys, as keyboard scan codes (set 1), the form the window's key
// callbacks and the "Shortcuts" configuration keys use.

namespace Fast {

inline constexpr int kEscapeScancode = 0x01;
// On the Vulkan backend the picture switch; it takes the key before the shortcuts below.
inline constexpr int kPictureSwitchScancode = 0x3C;  // F2
inline constexpr int kDefaultFullscreenScancode = 0x57;  // F11, "Shortcuts.Fullscreen"
inline constexpr int kDefaultMouseCaptureScancode = 0x3C;  // F2, "Shortcuts.MouseCapture"

}  // namespace Fast
