#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "fast/tavro/settings/reflection_material_rule.h"

namespace Fast::Tavro {

struct ReflectionMaterialParameters {
    float reflectivity = 0.0f;
    float roughness = 0.0f;
};

// One texture of a draw, as the draw path describes it.
struct ReflectionMaterialTextureIdentity {
    std::uint64_t contentHash = 0;  // hash of the base level
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t mapperSlot = 0;  // the texture unit it is bound to
};

// The reflection material chosen for a draw.
struct ReflectionMaterialResolution {
    std::uint32_t ruleId = 0;
    std::uint64_t contentHash = 0;  // of the matched texture
    std::uint8_t mapperSlot = 0;
    ReflectionMaterialProfile profile = ReflectionMaterialProfile::Water;
    float reflectivity = 0.0f;
    float roughness = 0.0f;
};

// Water 0.78 / 0.10, Metal 0.88 / 0.22, Polished 0.58 / 0.32, Custom and any other 0.65 / 0.35.
ReflectionMaterialParameters DefaultReflectionMaterialParameters(ReflectionMaterialProfile profile);

// Gives the rule the profile and the profile's reflectivity and roughness.
void ApplyReflectionMaterialProfileDefaults(ReflectionMaterialRule& rule,
                                            ReflectionMaterialProfile profile);

// For each texture the first matching rule; among matched textures the lowest unit wins, the
// earlier texture on a tie. The chosen values are cleaned to the rule ranges.
std::optional<ReflectionMaterialResolution> ResolveReflectionMaterialProfile(
    std::span<const ReflectionMaterialRule> rules,
    std::span<const ReflectionMaterialTextureIdentity> textures);

}  // namespace Fast::Tavro
