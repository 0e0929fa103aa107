#pragma once

#include <string>

namespace Fast::Tavro {

// GLSL 450 compute shader (8x8x1) that weighs the image-based reflection radiance by the material guide
// and the BRDF table and, when asked, fills only the coverage the screen-space result in
// `resolved_reflection` left uncovered.
std::string BuildReflectionMaterialResolveComputeShader();

}  // namespace Fast::Tavro
