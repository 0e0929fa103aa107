#pragma once

#include <array>

namespace TavroNativeGame {

struct TavroPicaDrawPacket;

// The per-light values of the fragment uniform block ("lighting_specular0" to
// "lighting_global_ambient"), each array indexed by hardware light: 228 floats.
struct TavroPicaFragmentLightingUniformState {
    using Vec4 = std::array<float, 4>;
    std::array<Vec4, 8> specular0{};       // rgb, 0
    std::array<Vec4, 8> specular1{};       // rgb, 0
    std::array<Vec4, 8> diffuse{};         // rgb, 0
    std::array<Vec4, 8> ambient{};         // rgb, 0
    std::array<Vec4, 8> position{};        // xyz, 0
    std::array<Vec4, 8> spot_direction{};  // xyz, 0
    std::array<Vec4, 8> attenuation{};     // bias, scale, 0, 0
    Vec4 global_ambient{};                 // rgb, 0

    // Float equality of every value: a NaN anywhere makes two states unequal.
    bool operator==(const TavroPicaFragmentLightingUniformState&) const = default;
};
static_assert(sizeof(TavroPicaFragmentLightingUniformState) == 228 * sizeof(float));

// Zero when lighting is off.
TavroPicaFragmentLightingUniformState BuildTavroPicaFragmentLightingUniformState(const TavroPicaDrawPacket& packet);

}  // namespace TavroNativeGame
