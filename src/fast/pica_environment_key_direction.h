#pragma once

#include <array>

#include "tavro_native/pica/pica_native_light_binding.h"
#include "tavro_native/scene/pica_environment_lighting.h"

namespace Fast::Renderer3ds {

// World direction toward the environment's key light. Directions that follow the scene's lights need
// the shadow system's frame; until it provides them every mode answers the authored direction.
std::array<float, 3> ResolvePicaEnvironmentKeyDirection(const PicaEnvironmentLighting& environment,
                                                        const PicaSceneDirectionalLights* directional);

}  // namespace Fast::Renderer3ds
