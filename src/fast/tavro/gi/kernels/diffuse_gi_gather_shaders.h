#pragma once

#include <string>

namespace Fast::Renderer::DiffuseGi {

// The shared math, the gather inputs and the section machinery (with the shading define when asked).
std::string DiffuseGiGatherFunctionsGlsl(bool shading);
// The pass's gather: the section walk over the depth hierarchy with footprint cells, radiance caches,
// guided sections, noise rotations and guide records behind M4Params' feature flags.
std::string BuildDiffuseGiGatherM4Shader(bool shading);
// Outside the pass: turns each guide region's section records into a sampling table over the angle.
std::string BuildDiffuseGiGuideUpdateShader();
// The single-level gather outside the pass: every-texel or radial walk over fine candidates only.
std::string BuildDiffuseGiGatherShader();

}  // namespace Fast::Renderer::DiffuseGi
