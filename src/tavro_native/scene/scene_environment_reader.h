#pragma once

// The strict reader of profile documents: every problem becomes a diagnostic at its JSON path,
// and a document carries a profile only when nothing at all was wrong.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tavro_native/scene/scene_environment_profile.h"

namespace TavroNativeGame {

SceneEnvironmentDocument DecodeSceneEnvironment(const nlohmann::json& json, std::optional<std::uint16_t> expectedScene,
                                                std::optional<bool> expectedNight,
                                                std::optional<SceneEnvironmentGroup> expectedGroup);

// One line: the first diagnostic ("document" for the empty path) and how many more there are.
std::string DescribeSceneEnvironmentErrors(const std::vector<SceneEnvironmentDiagnostic>& diagnostics);

// An integer, or a finite integral floating number, within [min, max].
std::optional<std::int64_t> WholeNumber(const nlohmann::json& value, std::int64_t min, std::int64_t max);

std::string Join(std::string_view path, std::string_view key);
std::string Join(std::string_view path, std::size_t index);

}  // namespace TavroNativeGame
