#pragma once

#include <cstdint>
#include <span>

namespace TavroNativeGame::InteriorSun {

// The highest setup index the room and scene headers name (their 0x18 commands, capped at 16), 0 when
// neither does. Each file is scanned from byte 16 as at most 32 eight-byte commands, up to a 0x14.
std::uint32_t InteriorSunSetupCount(std::span<const std::uint8_t> room, std::span<const std::uint8_t> scene);

}  // namespace TavroNativeGame::InteriorSun
