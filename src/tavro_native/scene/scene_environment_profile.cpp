#include "tavro_native/scene/scene_environment_profile.h"

namespace TavroNativeGame {

// Defaulted comparisons compare floats with ==, the ordered equality profiles are compared with.
bool SceneDirectionalLight::operator==(const SceneDirectionalLight&) const = default;
bool PlacedLight::operator==(const PlacedLight&) const = default;
bool SceneEnvironmentProfile::operator==(const SceneEnvironmentProfile&) const = default;

}  // namespace TavroNativeGame
