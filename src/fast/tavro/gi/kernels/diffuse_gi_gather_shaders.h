#pragma once

#include <string>

namespace Fast::Renderer::DiffuseGi {

// The shared math, the gather inputs and the section machinery (with the shading define when asked).
std::string DiffuseGiGatherFunctionsGlsl(bool shading);
// The single-level gather outside the pass: every-texel or radial walk over fine candidates only.
std::string BuildDiffuseGiGatherShader();

}  // namespace Fast::Renderer::DiffuseGi
