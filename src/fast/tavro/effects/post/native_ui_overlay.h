#pragma once

// Lays the native UI, drawn at display resolution, over the separately upscaled scene.

#include <cstdint>
#include <string>

namespace Fast::Tavro {

// The first display texel of a bilinear tap and the weight of the second.
struct NativeUiOverlayTap {
    std::int32_t first = 0;
    float fraction = 0.0f;
};

// The tap of output `pixel` (of `extent`) in a display of `display_extent` texels along one axis;
// (0, 0) when either extent is 0. The shader clamps the texels to the display.
NativeUiOverlayTap ResolveNativeUiOverlayTap(std::uint32_t pixel, std::uint32_t extent, std::uint32_t display_extent);

// Push constants of the overlay shader.
struct OverlayState {
    std::uint32_t extent[2] = {0, 0};
    std::uint32_t display_extent[2] = {0, 0};
    std::uint32_t linear_output = 0;
    std::uint32_t reserved0 = 0;
    std::uint32_t reserved1 = 0;
    std::uint32_t reserved2 = 0;
};
static_assert(sizeof(OverlayState) == 32);

// GLSL 450 compute shader: only display texels the UI changed are blended over the upscaled scene.
std::string BuildNativeUiOverlayShader();

}  // namespace Fast::Tavro
