#pragma once

#include <string_view>

namespace Fast::Tavro {

// GLSL shared by the environment prefilter and the BRDF table: `ibl_hammersley(i, n)` (((i + 0.5) / n,
// radical inverse of i)) and `ibl_ggx_half_vector(xi, alpha)`, a GGX-distributed half vector around +z.
std::string_view ReflectionSamplingShaderLibrary();

}  // namespace Fast::Tavro
