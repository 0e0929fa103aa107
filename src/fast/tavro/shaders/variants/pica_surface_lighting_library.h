#pragma once

// The GLSL of per-fragment surface lighting: it re-lights the primary colour of a generated fragment
// program from the vertex surface shader's normal, adds the scene environment and the scene's lights,
// and gives gameplay water its optics. Fixed texts with static lifetime, spliced by the variants that
// own where they go.

#include <string_view>

namespace Fast::Renderer3ds {

// The "PicaSurfaceLighting" block (set 0, binding 16, instance `pica_surface`) and every function.
// The including program supplies `pica_view`, `pica_texcoord0`, and the bodies of
// `pica_surface_shadow(int)` and `pica_point_shadow(float, vec3, float)`, declared here without them.
std::string_view PicaSurfaceLightingDeclarations();
// Per-fragment code for where `rounded_primary_color` is known, before the combiners.
std::string_view PicaSurfaceLightingBody();
// After the combiners: water fragments take their optics.
std::string_view PicaSurfaceLightingWaterShading();
// After the material guide is written: water is marked (0, 0, 1), its alpha kept.
std::string_view PicaSurfaceLightingWaterMarker();

}  // namespace Fast::Renderer3ds
