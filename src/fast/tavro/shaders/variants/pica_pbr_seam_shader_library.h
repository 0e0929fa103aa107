#pragma once

// Seam softening: blends the material's maps across triangle edges from the per-draw seam buffer
// (binding 26), so a texture seam does not show as a crease in normals, occlusion-roughness-metallic,
// emission or height.

#include <string_view>

namespace Fast::Renderer3ds {

// `pbr_seam_blend` and the buffer it reads; follows the PBR declarations.
std::string_view PicaPbrSeamShaderLibrary();

// The blocks of main that use it: the blend (after the geometry), the normal and ORM weighting (after
// the maps are read) and the emission weighting (before the emissive factor).
std::string_view PicaPbrSeamBlendBlock();
std::string_view PicaPbrSeamWeightBlock();
std::string_view PicaPbrSeamEmissionBlock();

}  // namespace Fast::Renderer3ds
