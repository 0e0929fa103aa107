#pragma once

#include <array>
#include <cstdint>

namespace Fast {

// SDL scancodes the key code table covers (SDL_NUM_SCANCODES).
inline constexpr int kSdlScancodeCount = 512;

using SdlKeyCodeTable = std::array<int32_t, kSdlScancodeCount>;

// SDL scancode to PC scan code set 1 make code, 0x100 added for the extended keys (right Ctrl and Alt,
// keypad Enter and divide, the dedicated cursor and editing keys, Print Screen). Scancodes without a
// code read 0, except scancode 0, which reads 0x7F.
SdlKeyCodeTable BuildSdlKeyCodeTable();

}  // namespace Fast
