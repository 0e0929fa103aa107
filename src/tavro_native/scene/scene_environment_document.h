#pragma once

// The profile document writer: a profile as a JSON document, and a document as file text.

#include <array>
#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "tavro_native/scene/scene_environment_profile.h"

namespace TavroNativeGame {

inline constexpr const char* kSceneEnvironmentSchema = "corvane.scene-environment";

// A scene's own profile (version 5). Does not validate: callers validate first.
nlohmann::json EncodeSceneEnvironment(const SceneEnvironmentProfile& profile, std::uint16_t sceneId, bool night);

// A group standard (version 6, "groupId" instead of "sceneId"). A group outside the four throws
// std::out_of_range.
nlohmann::json EncodeGroupEnvironment(const SceneEnvironmentProfile& profile, SceneEnvironmentGroup group,
                                      bool night);

// Two-space indented text with one trailing newline. Text that is not valid UTF-8 throws the JSON
// library's error.
std::string FormatSceneEnvironment(const nlohmann::json& document);

// Three numbers in the writer's float form.
nlohmann::json Triple(const std::array<float, 3>& values);

}  // namespace TavroNativeGame
