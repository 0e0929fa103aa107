#pragma once

// GLSL of the toon outline passes: edges of the composed image found in the depth, normal and outline
// geometry guides. The entry point is tavro_toon_outline_edge(uv, inverse_size, width,
// depth_sensitivity, normal_sensitivity, softness), an edge strength 0 to 1.

#include <string>
#include <string_view>

namespace Fast::Tavro {

// For fragment shaders that define, before it, tavro_outline_sample_geometry(uv) (xyz decoded normal,
// w world depth), tavro_outline_sample_normal(uv) (rgb normal * 0.5 + 0.5, a coverage or marker) and
// tavro_outline_sample_surface(uv, normal_alpha): the encoded geometry normal, the geometry depth, the
// surface depth and the transparent occlusion as bits (ToonOutlineSurfaceFromGuidesShaderLibrary, or one
// texel of a guide that packed them).
std::string ToonOutlineShaderLibrary();

// tavro_outline_sample_surface(uv, normal_alpha) from four reads: of the geometry guide and of
// tavro_outline_sample_scene_depth(uv) and tavro_outline_sample_occlusion(uv), which come before it.
std::string_view ToonOutlineSurfaceFromGuidesShaderLibrary();

// For the scene composite compute shader: the geometry normal codec and the four sampling functions
// over the resources the shader declares (depth_guide, normal_guide, outline_geometry_guide,
// transparent_depth_guide and composite_sampler), then the outline library.
std::string ToonOutlineComputeShaderLibrary();

}  // namespace Fast::Tavro
