#pragma once

// The scanout's spatial anti-aliasing: a directional edge filter over the composed image.

#include <string>

namespace Fast::Tavro {

// Defines tavro_aa_luma(vec3) and vec4 tavro_fxaa(vec2 uv, vec4 centre). The including shader
// supplies scanout.inverse_size, scanout.input_linear, tavro_linear_to_srgb(vec3) and
// vec4 tavro_compose_at(vec2 uv) before it.
std::string BuildSpatialAaShaderLibrary();

}  // namespace Fast::Tavro
