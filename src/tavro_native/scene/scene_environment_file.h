#pragma once

// Loading one profile file: every outcome, a missing file included, is a file record whose
// problems are diagnostics.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "tavro_native/scene/scene_environment_profile.h"

namespace TavroNativeGame {

inline constexpr std::uintmax_t kMaximumSceneEnvironmentFileBytes = 65536;

SceneEnvironmentFile LoadSceneEnvironmentFile(const std::filesystem::path& path,
                                              std::optional<std::uint16_t> expectedScene,
                                              std::optional<bool> expectedNight,
                                              std::optional<SceneEnvironmentGroup> expectedGroup);

// The strict parse of a profile text: one value, no comments, at most 16 levels of nesting.
// On failure returns false with the parser's message.
bool ParseSceneEnvironmentText(std::string_view text, nlohmann::json* out, std::string* message);

}  // namespace TavroNativeGame
