#pragma once

#include <string_view>

namespace Fast::Tavro {

// GLSL of the response and visibility formulas (see ambient_occlusion_response.h for their CPU
// forms): tavro_ambient_occlusion_response(alpha), tavro_ambient_occlusion_visibility(v, alpha),
// tavro_ambient_occlusion_visibility_rgb(v, alpha, guide) and
// tavro_scene_ambient_occlusion_visibility(v, coverage). Included by the scanout and the scene
// composite.
std::string_view AmbientOcclusionCompositeShaderLibrary();

// GLSL that shows packed MXAO debug outputs: float mxao_debug_pack_normal(vec3) and
// vec3 tavro_ambient_occlusion_debug_color(uint view, float value). Included by the scene composite and
// handed to the outside ambient-occlusion module.
std::string_view AmbientOcclusionDebugShaderLibrary();

}  // namespace Fast::Tavro
