#pragma once

#include <string>

namespace Fast::Renderer::DiffuseGi {

// The cell and SH helpers of the depth hierarchy with M4Params (binding 7), Cells (8) and ShValues (9).
std::string DiffuseGiHierarchyGlsl();

// Level 0: one cell per viewport pixel (plane in 1/z, normal, depth range, radiance, SH projections).
std::string BuildDiffuseGiHierarchyLevel0Shader(bool shading);
// Level build.x >= 1: merges the 2x2 cells of the level below, planar only where they share a plane.
std::string BuildDiffuseGiHierarchyReduceShader(bool shading);

}  // namespace Fast::Renderer::DiffuseGi
