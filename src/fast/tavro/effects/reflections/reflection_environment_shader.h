#pragma once

#include <string>

namespace Fast::Tavro {

// GLSL 450 compute shader (8x8x1) that writes one mip of the prefiltered environment cube (six layers of
// `environment_output`, dispatch z the face) from the profile's sky, horizon and ground colours.
std::string BuildReflectionEnvironmentComputeShader();

}  // namespace Fast::Tavro
