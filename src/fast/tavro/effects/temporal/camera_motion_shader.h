#pragma once

#include <string>

namespace Fast::Tavro {

// GLSL 450 compute shader of the motion-vector pass: camera motion from the scene depth, overridden per
// pixel by the rigid-motion guide, with the reactive mask from the material guide.
std::string BuildCameraMotionComputeShader();

}  // namespace Fast::Tavro
