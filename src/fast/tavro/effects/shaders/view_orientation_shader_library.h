#pragma once

#include <string_view>

namespace Fast::Tavro {

// GLSL of the two conversions between a guest surface's UV and view NDC, `tavro_surface_view_ndc` and
// `tavro_view_ndc_surface_uv`. Orientation bit 0: the surface is stored rotated by 90 degrees; bit 1:
// it is also flipped. Every shader that crosses between surface and view includes this same text.
std::string_view ViewOrientationShaderLibrary();

}  // namespace Fast::Tavro
