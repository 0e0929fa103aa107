#pragma once

#include <array>

#include "tavro_native/pica/pica_native_light_binding.h"
#include "tavro_native/scene/pica_environment_lighting.h"

namespace Fast::Renderer3ds {

// World direction toward the environment's key light: the authored one, or one that follows the scene's
// main light (turned by the offsets in the key frame) or the axis of its other light.
std::array<float, 3> ResolvePicaEnvironmentKeyDirection(const PicaEnvironmentLighting& environment,
                                                        const PicaSceneDirectionalLights* directional);

}  // namespace Fast::Renderer3ds
