#pragma once

#include <array>
#include <cstdint>

#include "tavro_native/pica/shader_state/pica_fragment_lighting_state.h"

namespace Fast::Renderer3ds {

// The std140 image of the GLSL structure "PicaLightingProgram" ("uvec4 control", "uvec4 lights[8]",
// "vec4 luts[7]") that the parametric fragment programs and the material block read.
struct PicaLightingProgram {
    // x light count, y environment, z Fresnel selector, w flag bits (see BuildPicaLightingProgram).
    std::array<std::uint32_t, 4> control{};
    // Per slot: x hardware light, y flag bits, z and w zero.
    std::array<std::array<std::uint32_t, 4>, 8> lights{};
    // Per sampler: (input, absolute 1 or 0, scale, enabled 1 or 0).
    std::array<std::array<float, 4>, 7> luts{};

    bool operator==(const PicaLightingProgram&) const = default;
};
static_assert(sizeof(PicaLightingProgram) == 256);

}  // namespace Fast::Renderer3ds

namespace Fast::Tavro {

// control.w bits.
inline constexpr std::uint32_t kPicaLightingControlClampHighlights = 1u << 0;
inline constexpr std::uint32_t kPicaLightingControlShadowPrimary = 1u << 1;
inline constexpr std::uint32_t kPicaLightingControlShadowSecondary = 1u << 2;
inline constexpr std::uint32_t kPicaLightingControlShadowAlpha = 1u << 3;
inline constexpr unsigned kPicaLightingControlBumpModeShift = 4;
inline constexpr std::uint32_t kPicaLightingControlBumpRenormalize = 1u << 6;
inline constexpr std::uint32_t kPicaLightingControlShadowEnable = 1u << 7;
inline constexpr std::uint32_t kPicaLightingControlShadowInvert = 1u << 8;
inline constexpr unsigned kPicaLightingControlBumpSelectorShift = 9;
inline constexpr unsigned kPicaLightingControlShadowSelectorShift = 11;

// lights[s].y bits.
inline constexpr std::uint32_t kPicaLightingLightDirectional = 1u << 0;
inline constexpr std::uint32_t kPicaLightingLightTwoSided = 1u << 1;
inline constexpr std::uint32_t kPicaLightingLightGeometricFactor0 = 1u << 2;
inline constexpr std::uint32_t kPicaLightingLightGeometricFactor1 = 1u << 3;
inline constexpr std::uint32_t kPicaLightingLightShadow = 1u << 4;
inline constexpr std::uint32_t kPicaLightingLightSpot = 1u << 5;  // only where the environment has the table
inline constexpr std::uint32_t kPicaLightingLightDistanceAttenuation = 1u << 6;

// All eight slots are filled from the permutation whatever the light count.
Renderer3ds::PicaLightingProgram BuildPicaLightingProgram(const PicaFragmentLightingState& state);

}  // namespace Fast::Tavro
