/*
 * Picks the one reflection material that applies to a set of bound textures. Each texture is
 * tested against the rules in list order, the match in the lowest mapper slot wins, and its values
 * are brought into range before they are returned. Nothing is kept between calls.
 */
#include "fast/tavro/settings/reflection_material_profiles.h"

#include <algorithm>
#include <cmath>

namespace Fast::Tavro {
namespace {

// A content hash of 0 never matches, while a width or height of 0 accepts any size. The slot is
// limited to 7 before it is used as a shift count; a mask of 5 accepts slots 0 and 2.
bool RuleMatches(const ReflectionMaterialRule& rule,
                 const ReflectionMaterialTextureIdentity& texture) {
    const ReflectionMaterialTarget& target = rule.Target;
    return target.ContentHash != 0 && target.ContentHash == texture.contentHash &&
           texture.mapperSlot <= 7 && ((target.MapperSlotMask >> texture.mapperSlot) & 1u) != 0 &&
           (target.Width == 0 || target.Width == texture.width) &&
           (target.Height == 0 || target.Height == texture.height);
}

// NaN would pass through the clamp unchanged, so non-finite values, infinities included, take the
// fallback instead.
float Cleaned(float value, float low, float high, float fallback) {
    return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}

}  // namespace

ReflectionMaterialParameters DefaultReflectionMaterialParameters(ReflectionMaterialProfile profile) {
    switch (profile) {
        case ReflectionMaterialProfile::Water: return {0.78f, 0.10f};
        case ReflectionMaterialProfile::Metal: return {0.88f, 0.22f};
        case ReflectionMaterialProfile::Polished: return {0.58f, 0.32f};
        case ReflectionMaterialProfile::Custom: break;
    }
    // Custom and values outside the enumeration share these numbers.
    return {0.65f, 0.35f};
}

void ApplyReflectionMaterialProfileDefaults(ReflectionMaterialRule& rule,
                                            ReflectionMaterialProfile profile) {
    const ReflectionMaterialParameters parameters = DefaultReflectionMaterialParameters(profile);
    rule.Profile = profile;
    rule.Reflectivity = parameters.reflectivity;
    rule.Roughness = parameters.roughness;
}

std::optional<ReflectionMaterialResolution> ResolveReflectionMaterialProfile(
    std::span<const ReflectionMaterialRule> rules,
    std::span<const ReflectionMaterialTextureIdentity> textures) {
    const ReflectionMaterialRule* chosenRule = nullptr;
    const ReflectionMaterialTextureIdentity* chosenTexture = nullptr;
    for (const ReflectionMaterialTextureIdentity& texture : textures) {
        // The first matching rule wins for a texture, so a specific rule must stand before a
        // broader one for the same hash.
        const auto rule = std::find_if(rules.begin(), rules.end(),
                                       [&](const ReflectionMaterialRule& candidate) {
                                           return RuleMatches(candidate, texture);
                                       });
        if (rule == rules.end()) {
            continue;
        }
        // The strict comparison keeps the earlier texture when two share a slot. With matches in
        // slots 3 and 1, the one in slot 1 is chosen, whatever the order of their rules.
        if (chosenTexture == nullptr || texture.mapperSlot < chosenTexture->mapperSlot) {
            chosenRule = &*rule;
            chosenTexture = &texture;
        }
    }
    if (chosenRule == nullptr) {
        return std::nullopt;
    }

    // These stand in only for non-finite values; a finite one out of range is clamped, so a
    // roughness of 0 becomes 0.02 and not the profile's default.
    const ReflectionMaterialParameters defaults =
        DefaultReflectionMaterialParameters(chosenRule->Profile);
    ReflectionMaterialResolution resolution;
    resolution.ruleId = chosenRule->RuleId;
    resolution.contentHash = chosenTexture->contentHash;
    resolution.mapperSlot = chosenTexture->mapperSlot;
    resolution.profile = chosenRule->Profile;
    resolution.reflectivity = Cleaned(chosenRule->Reflectivity, 0.0f, 1.0f, defaults.reflectivity);
    resolution.roughness = Cleaned(chosenRule->Roughness, 0.02f, 1.0f, defaults.roughness);
    return resolution;
}

}  // namespace Fast::Tavro
