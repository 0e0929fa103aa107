#pragma once

// The one range check every profile passes before it reaches the renderer, and the built-in
// profile of scenes without a file.

#include <vector>

#include "tavro_native/scene/scene_environment_profile.h"

namespace TavroNativeGame {

// Every violation in a fixed order, each at its JSON path; empty when the profile is in range.
// Never stops early and never changes the profile.
std::vector<SceneEnvironmentDiagnostic> ValidateSceneEnvironment(const SceneEnvironmentProfile& profile);

SceneEnvironmentProfile BaseSceneEnvironmentProfile();

}  // namespace TavroNativeGame
