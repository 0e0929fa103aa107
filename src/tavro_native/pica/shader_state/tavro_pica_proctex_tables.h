#pragma once

#include <array>
#include <cstdint>
#include <utility>

namespace TavroNativeGame {

// Word formats of the procedural-texture tables.

// Noise, colour-map and alpha-map words: (bits 0-11 / 4095, signed 12-bit bits 12-23 / 4095).
std::pair<float, float> DecodeProcTexValueWord(std::uint32_t word);
// Colour words: bytes R, G, B, A from the low byte up, each / 255.
std::array<float, 4> DecodeProcTexColorWord(std::uint32_t word);
// Colour-difference words: four signed bytes, each x 2/255.
std::array<float, 4> DecodeProcTexColorDifferenceWord(std::uint32_t word);

}  // namespace TavroNativeGame
