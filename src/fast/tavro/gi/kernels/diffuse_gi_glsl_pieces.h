#pragma once

#include <string>

namespace Fast::Renderer::DiffuseGi {

// The fixed texts the kernels are put together from.

// Opens with "#version 450": constants, the sector-weight closed form, sector bit ranges and the
// vector helpers every kernel uses in place of the built-ins.
std::string DiffuseGiMathGlsl();

// The 8x8 work group, GatherParams, the four gather inputs (and the shading normals under
// DGI_SHADING) and the texel helpers: depth decoding, classes and view rays.
std::string DiffuseGiGatherInputsGlsl();

}  // namespace Fast::Renderer::DiffuseGi
