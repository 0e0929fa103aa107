#pragma once

#include <string>

namespace Fast::Renderer::DiffuseGi {

// A kernel outside the pass that evaluates the sector-range (mode 0) or sector-weight (other modes)
// functions of the shared GLSL for a list of inputs, 64 per work group.
std::string BuildDiffuseGiUnitShader();

}  // namespace Fast::Renderer::DiffuseGi
