#pragma once

// GLSL of the toon outline passes: edges of the composed image found in the depth, normal and outline
// geometry guides. The entry point is tavro_toon_outline_edge(uv, inverse_size, width,
// depth_sensitivity, normal_sensitivity, softness), an edge strength 0 to 1.

#include <string>

namespace Fast::Tavro {

// For fragment shaders that define, before it, tavro_outline_sample_geometry(uv) (xyz decoded normal,
// w world depth), tavro_outline_sample_scene_depth(uv), tavro_outline_sample_normal(uv) (rgb normal
// * 0.5 + 0.5, a coverage or marker) and tavro_outline_sample_occlusion(uv).
std::string ToonOutlineShaderLibrary();

// The outline library without tavro_outline_tap(uv), the guide texels of one sample position, which the
// shader defines after it (from a guide that packs them, say); the sampling functions above still serve
// the rest.
std::string ToonOutlineShaderLibraryOverTaps();

// For the scene composite compute shader: the geometry normal codec and the four sampling functions
// over the resources the shader declares (depth_guide, normal_guide, outline_geometry_guide,
// transparent_depth_guide and composite_sampler), then the outline library.
std::string ToonOutlineComputeShaderLibrary();

}  // namespace Fast::Tavro
