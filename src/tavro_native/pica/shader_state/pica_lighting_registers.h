/*
 * Gives the word index of each fragment-lighting register and computes the index of a per-light
 * one. Every light owns a block of 16 words from 0x140 up, so eight lights fill 0x140 to 0x1BF,
 * directly below the registers shared by all lights at 0x1C0.
 */
#pragma once

#include <cstddef>
#include <cstdint>

// Register numbers of the PICA200 fragment-lighting block.
namespace Fast::Tavro::PicaLightingRegister {

inline constexpr std::size_t kFileWords = 0x300;
inline constexpr std::size_t kEnable = 0x08F;
inline constexpr std::size_t kLightBase = 0x140;  // light i register k at kLightBase + 16 i + k
inline constexpr std::size_t kLightStride = 16;
inline constexpr std::size_t kLightSpecular0 = 0x0;
inline constexpr std::size_t kLightSpecular1 = 0x1;
inline constexpr std::size_t kLightDiffuse = 0x2;
inline constexpr std::size_t kLightAmbient = 0x3;
inline constexpr std::size_t kLightPositionXY = 0x4;
inline constexpr std::size_t kLightPositionZ = 0x5;
inline constexpr std::size_t kLightSpotXY = 0x6;
inline constexpr std::size_t kLightSpotZ = 0x7;
inline constexpr std::size_t kLightConfig = 0x9;
inline constexpr std::size_t kLightAttenuationBias = 0xA;
inline constexpr std::size_t kLightAttenuationScale = 0xB;
inline constexpr std::size_t kGlobalAmbient = 0x1C0;
inline constexpr std::size_t kLightCount = 0x1C2;
inline constexpr std::size_t kConfig0 = 0x1C3;
inline constexpr std::size_t kConfig1 = 0x1C4;
inline constexpr std::size_t kDisable = 0x1C6;
inline constexpr std::size_t kLutAbsolute = 0x1D0;
inline constexpr std::size_t kLutInput = 0x1D1;
inline constexpr std::size_t kLutScale = 0x1D2;
inline constexpr std::size_t kPermutation = 0x1D9;

// Light 2's diffuse register is 0x140 + 16 x 2 + 2 = 0x162. Neither argument is checked: light 8
// would land on kGlobalAmbient, and a field of 16 or more reaches into the next light's block.
constexpr std::size_t Light(std::size_t light, std::size_t field) {
    return kLightBase + kLightStride * light + field;
}

}  // namespace Fast::Tavro::PicaLightingRegister
