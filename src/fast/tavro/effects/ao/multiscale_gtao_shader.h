#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace Fast::Renderer {

// Push constants shared by both GTAO shaders (block `GtaoState`, instance `pc`).
struct GtaoState {
    std::array<std::uint32_t, 2> extent{};  // full-resolution extent
    std::uint32_t padding = 0;
    std::uint32_t quality = 0;  // 0: 2 slices of 2 steps; else 3 slices of 3 steps
    // View-space x and y of a pixel centre (u, v) in [0, 1] at view depth z:
    // (dot(view_x.xyz, (u, v, 1)) z, dot(view_y.xyz, (u, v, 1)) z, -z).
    std::array<float, 4> view_x{};
    std::array<float, 4> view_y{};
    // Raw depth d to view depth: w != 0: x + d z; else x / max(y - d z, 1e-12).
    std::array<float, 4> depth{};
    std::array<float, 4> radius_fade{};  // fine radius, broad radius, fade start, fade end (invalid depth)
    std::array<float, 4> response{};     // fine strength, broad strength, power, maximum occlusion
    std::array<float, 4> edge_filter{};  // resolve sharpness 0 to 1, horizon threshold (squared sine)
};
static_assert(sizeof(GtaoState) == 112, "GtaoState is the shaders' push block byte for byte");

// Half-resolution horizon estimator, 8 x 8 x 1: output binding 3, rg16f ao_output holding the fine band
// and what the broad band adds to it.
std::string BuildMultiscaleGtaoShader();

// Full-resolution bilateral resolve, 16 x 8 x 1: output binding 3, r32f ao_output holding the
// visibility.
std::string BuildMultiscaleGtaoResolveShader();

// GTAO's reach, in two stages of 8 x 8 x 1 groups whose output is binding 3, rg32f ao_output: (the nearest
// view depth of a surface GTAO shades, in the units of the fade, or 3.402823466e+38 when there is none;
// the lowest visibility). What GTAO shades is one rule of all its stages: a depth in front of the camera
// and a normal guide that covers the pixel with a normal. The tiles stage reads the resolved visibility
// at binding 2 and writes one texel per kGtaoReachTile x kGtaoReachTile pixels (one group each); the
// frame stage, one group, reads those texels at binding 2 and writes texel (0, 0).
inline constexpr std::uint32_t kGtaoReachTile = 32;
std::string BuildGtaoReachTilesShader();
std::string BuildGtaoReachShader();

}  // namespace Fast::Renderer
