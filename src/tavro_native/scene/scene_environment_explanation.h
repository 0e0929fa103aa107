#pragma once

// A document that explains what the renderer receives from one profile, for tools and diagnostics.

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

#include "tavro_native/scene/scene_environment_profile.h"

namespace TavroNativeGame {

nlohmann::json ExplainSceneEnvironment(const SceneEnvironmentProfile& profile, std::uint16_t sceneId, bool night);

}  // namespace TavroNativeGame
