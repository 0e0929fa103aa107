#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "fast/tavro/settings/effects_settings.h"
#include "fast/tavro/settings/graphics_settings.h"
#include "fast/tavro/settings/interactive_grass_settings.h"
#include "fast/tavro/settings/reflection_material_rule.h"
#include "fast/tavro/settings/texture_catalog_runtime.h"

namespace Fast::Tavro {

// The longest rule list the settings keep; an assignment that would grow a list past it is refused.
inline constexpr std::size_t kMaximumTextureAssignmentRules = 256;
inline constexpr std::string_view kTextureAssignmentListFullMessage = "The list holds at most 256 rules.";

struct TextureAssignmentSummary {
    bool grass = false;
    std::optional<ReflectionMaterialProfile> reflectionProfile;
};

// The rule of the exact size if any, else the first whose zero width or height admits the entry's.
// The texture format is never compared.
GrassPlacementRule* FindGrassTextureRule(InteractiveGrassSettings& settings, const TextureCatalogEntry& entry);
const GrassPlacementRule* FindGrassTextureRule(const InteractiveGrassSettings& settings,
                                               const TextureCatalogEntry& entry);
ReflectionMaterialRule* FindReflectionTextureRule(EffectsSettings& settings, const TextureCatalogEntry& entry);
const ReflectionMaterialRule* FindReflectionTextureRule(const EffectsSettings& settings,
                                                        const TextureCatalogEntry& entry);
TextureAssignmentSummary DescribeTextureAssignments(const GraphicsSettings& settings, const TextureCatalogEntry& entry);

// "WATER", "METAL", "POLISHED", else "CUSTOM".
std::string_view ReflectionMaterialProfileName(ReflectionMaterialProfile profile);

// The smallest id from 1 up that no rule of the list uses.
std::uint32_t NextFreeGrassRuleId(const std::vector<GrassPlacementRule>& rules);
std::uint32_t NextFreeReflectionRuleId(const std::vector<ReflectionMaterialRule>& rules);

// Pins a matching rule to the entry's size or appends a new source rule, switching the grass on when
// it was off. True when the settings changed; false with the message when the list is full.
bool AssignTextureToGrass(InteractiveGrassSettings& settings, const TextureCatalogEntry& entry,
                          std::string* message = nullptr);
// Removes every source rule covering the entry, wildcards included; true when any was removed.
bool RemoveTextureFromGrass(InteractiveGrassSettings& settings, const TextureCatalogEntry& entry);
// Gives the matching rule (or a new one) the profile and its defaults; false only when the list is full.
bool AssignTextureReflectionProfile(EffectsSettings& settings, const TextureCatalogEntry& entry,
                                    ReflectionMaterialProfile profile, std::string* message = nullptr);
bool RemoveTextureReflectionProfile(EffectsSettings& settings, const TextureCatalogEntry& entry);

// The editor of the entry's reflection rule; draws nothing without one. True when the rule changed.
bool DrawReflectionMaterialControls(const TextureCatalogEntry& entry, EffectsSettings& settings);

}  // namespace Fast::Tavro
