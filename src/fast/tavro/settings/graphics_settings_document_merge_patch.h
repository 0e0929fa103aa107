#pragma once

#include <cstddef>
#include <nlohmann/json_fwd.hpp>

namespace Fast::Tavro::SettingsDocument {

// How deep a mask element may patch its starting rule object (the rule itself has two levels).
inline constexpr std::size_t kMaskMergeLevels = 8;

// Applies `patch` to `target` as a JSON merge patch, descending into at most `levels` levels of
// objects: an object member of the patch whose own members would lie deeper is dropped. Unlike a
// plain recursive merge, the depth of the stack does not follow the depth of the document.
void MergePatch(nlohmann::json& target, const nlohmann::json& patch, std::size_t levels);

}  // namespace Fast::Tavro::SettingsDocument
