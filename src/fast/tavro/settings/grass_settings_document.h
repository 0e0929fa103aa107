#pragma once

// The grass objects of the "Graphics" document ("Grass" and "GrassSavedPreset"), their rule
// objects and their generation object. Readers read over the value they are given, never fail,
// and record one corrected issue per problem in reading order.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "fast/tavro/settings/graphics_settings_load_result.h"
#include "fast/tavro/settings/grass_generation_settings.h"
#include "fast/tavro/settings/grass_rules.h"
#include "fast/tavro/settings/interactive_grass_settings.h"

namespace Fast::Tavro {

// Source and mask lists are cut to this many elements before any element is read.
inline constexpr std::size_t kMaximumGrassRulesRead = 256;
// Only this many elements of a rule's "ActiveRects" are looked at.
inline constexpr std::size_t kMaximumGrassRectsRead = 16;

nlohmann::json SerializeInteractiveGrassSettings(const InteractiveGrassSettings& settings);

// `path` is the issue prefix ("Graphics.Grass" or "Graphics.GrassSavedPreset"); `block` must be
// an object.
void DeserializeInteractiveGrassSettings(const nlohmann::json& block, InteractiveGrassSettings& settings,
                                         std::string_view path, std::uint32_t schemaVersion,
                                         GraphicsSettingsLoadResult& result);

nlohmann::json SerializeGrassGeneration(const GrassGenerationSettings& settings);

// `path` is the generation object's issue prefix (the block path and ".Generation").
void DeserializeGrassGeneration(const nlohmann::json& object, GrassGenerationSettings& settings,
                                std::uint32_t schemaVersion, std::string_view path,
                                GraphicsSettingsLoadResult& result);

nlohmann::json SerializeGrassRule(const GrassPlacementRule& rule);

// The rule object with "Mode" and "Strength".
nlohmann::json SerializeGrassMaskRule(const GrassMaskRule& mask);

// `fallback` with every member found in `object` read over it; issues at
// prefix.arrayKey[index].<key>.
GrassPlacementRule DeserializeGrassRule(const nlohmann::json& object, std::uint64_t index, std::string_view prefix,
                                        std::string_view arrayKey, std::uint32_t schemaVersion,
                                        GraphicsSettingsLoadResult& result, GrassPlacementRule fallback);

// A mask element (an object) merged over a new mask rule, read and normalised; issues at
// prefix.Masks[index].<key>. Mask rules have only ever been written with the current level names,
// so every document's masks are read with them.
GrassMaskRule DeserializeGrassMaskRule(const nlohmann::json& element, std::uint64_t index, std::string_view prefix,
                                       GraphicsSettingsLoadResult& result);

}  // namespace Fast::Tavro
