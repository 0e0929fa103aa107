#include "fast/pica_environment_key_direction.h"

namespace Fast::Renderer3ds {

std::array<float, 3> ResolvePicaEnvironmentKeyDirection(const PicaEnvironmentLighting& environment,
                                                        const PicaSceneDirectionalLights* /*directional*/) {
    return environment.directionalLights[0].directionTowardSource;
}

}  // namespace Fast::Renderer3ds
