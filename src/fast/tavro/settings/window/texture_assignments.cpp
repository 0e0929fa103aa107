/*
 * Links catalog textures to grass and reflection rules by content hash and size. Shared templates
 * do the searching, removing and id numbering for both rule types, with a small accessor to read
 * each type's hash. Assigning first looks for a rule that already covers the texture and updates
 * it; otherwise it appends a new one with a free id, unless the list is full. The find functions
 * return pointers into the rule vectors, so adding or removing rules makes them invalid.
 */
#include "fast/tavro/settings/window/texture_assignments.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "fast/tavro/settings/grass_quality_preset.h"
#include "fast/tavro/settings/reflection_material_profiles.h"

namespace Fast::Tavro {

namespace {

// A width or height of 0 in a rule matches every size, each on its own. A rule of 256 x 0 covers
// 256 x 128 and 256 x 512, but not 128 x 128.
template <typename Rule>
bool Covers(const Rule& rule, std::uint64_t hash, const TextureCatalogEntry& entry) {
    return hash == entry.hash && (rule.Target.Width == 0 || rule.Target.Width == entry.width) &&
           (rule.Target.Height == 0 || rule.Target.Height == entry.height);
}

// Searches twice so that an exact size wins over a wildcard wherever it stands in the list. With a
// 0 x 0 rule first and a 256 x 128 rule second for the same hash, a 256 x 128 texture gets the
// second. Within a pass the earliest rule wins; null means nothing covers the texture.
template <typename Rule, typename HashOf>
Rule* FindMatching(std::vector<Rule>& rules, const TextureCatalogEntry& entry, HashOf hashOf) {
    for (Rule& rule : rules) {
        if (hashOf(rule) == entry.hash && rule.Target.Width == entry.width && rule.Target.Height == entry.height) {
            return &rule;
        }
    }
    for (Rule& rule : rules) {
        if (Covers(rule, hashOf(rule), entry)) return &rule;
    }
    return nullptr;
}

// Removes all covering rules, not just the one a search would return, since a remaining wildcard
// would keep the texture assigned. Removing a wildcard also ends the assignment of other sizes of
// that hash.
template <typename Rule, typename HashOf>
bool RemoveCovering(std::vector<Rule>& rules, const TextureCatalogEntry& entry, HashOf hashOf) {
    const std::size_t before = rules.size();
    std::erase_if(rules, [&](const Rule& rule) { return Covers(rule, hashOf(rule), entry); });
    return rules.size() != before;
}

template <typename Rule>
std::uint32_t NextFreeRuleId(const std::vector<Rule>& rules) {
    std::vector<std::uint32_t> used;
    used.reserve(rules.size());
    for (const Rule& rule : rules) {
        // 0 counts as no id and is left out.
        if (rule.RuleId != 0) used.push_back(rule.RuleId);
    }
    std::sort(used.begin(), used.end());
    // One pass over the sorted ids: the first gap from 1 up.
    std::uint32_t candidate = 1;
    for (const std::uint32_t id : used) {
        if (id > candidate) break;
        // Duplicates do no harm: once the first copy has moved the candidate on, the next one is
        // smaller and is passed over. For 1, 1, 2, 5 the candidate goes 2, 3, and the loop stops
        // at 5 with 3 as the result.
        if (id == candidate) {
            // Stepping past the largest value would wrap to 0, the value that stands for no id.
            if (candidate == std::numeric_limits<std::uint32_t>::max()) return 1;
            ++candidate;
        }
    }
    return candidate;
}

// True means refused. The message is optional and is written only in that case.
bool RefuseFullList(std::size_t size, std::string* message) {
    if (size < kMaximumTextureAssignmentRules) return false;
    if (message != nullptr) *message = kTextureAssignmentListFullMessage;
    return true;
}

constexpr auto kGrassHash = [](const GrassPlacementRule& rule) { return rule.Target.Rgba8Hash; };
constexpr auto kReflectionHash = [](const ReflectionMaterialRule& rule) { return rule.Target.ContentHash; };

}  // namespace

GrassPlacementRule* FindGrassTextureRule(InteractiveGrassSettings& settings, const TextureCatalogEntry& entry) {
    return FindMatching(settings.Sources, entry, kGrassHash);
}

const GrassPlacementRule* FindGrassTextureRule(const InteractiveGrassSettings& settings,
                                               const TextureCatalogEntry& entry) {
    // The shared search takes a mutable list but only reads it, so casting const away modifies
    // nothing, and the result is const again for the caller.
    return FindGrassTextureRule(const_cast<InteractiveGrassSettings&>(settings), entry);
}

ReflectionMaterialRule* FindReflectionTextureRule(EffectsSettings& settings, const TextureCatalogEntry& entry) {
    return FindMatching(settings.Reflections.Materials, entry, kReflectionHash);
}

const ReflectionMaterialRule* FindReflectionTextureRule(const EffectsSettings& settings,
                                                        const TextureCatalogEntry& entry) {
    return FindReflectionTextureRule(const_cast<EffectsSettings&>(settings), entry);
}

TextureAssignmentSummary DescribeTextureAssignments(const GraphicsSettings& settings,
                                                    const TextureCatalogEntry& entry) {
    TextureAssignmentSummary summary;
    summary.grass = FindGrassTextureRule(settings.Grass, entry) != nullptr;
    // Without a covering rule the summary keeps its default profile value.
    if (const ReflectionMaterialRule* rule = FindReflectionTextureRule(settings.Effects, entry)) {
        summary.reflectionProfile = rule->Profile;
    }
    return summary;
}

std::string_view ReflectionMaterialProfileName(ReflectionMaterialProfile profile) {
    switch (profile) {
    case ReflectionMaterialProfile::Water:
        return "WATER";
    case ReflectionMaterialProfile::Metal:
        return "METAL";
    case ReflectionMaterialProfile::Polished:
        return "POLISHED";
    // Any other value, one outside the enum included, reads as custom. The names are literals, so
    // the returned view stays valid.
    default:
        return "CUSTOM";
    }
}

std::uint32_t NextFreeGrassRuleId(const std::vector<GrassPlacementRule>& rules) { return NextFreeRuleId(rules); }

std::uint32_t NextFreeReflectionRuleId(const std::vector<ReflectionMaterialRule>& rules) {
    return NextFreeRuleId(rules);
}

bool AssignTextureToGrass(InteractiveGrassSettings& settings, const TextureCatalogEntry& entry, std::string* message) {
    if (GrassPlacementRule* rule = FindGrassTextureRule(settings, entry)) {
        // Compared before the fields are overwritten, so assigning the same texture twice returns
        // false the second time. A wildcard rule found here is narrowed to this texture's size: 0
        // x 0 becomes 256 x 128 and no longer covers other sizes.
        const bool changed = rule->Target.Width != entry.width || rule->Target.Height != entry.height ||
                             rule->Target.MapperSlotMask == 0;
        rule->Target.Width = entry.width;
        rule->Target.Height = entry.height;
        // Only an empty mask is filled in, with the three lowest bits; a mask already chosen is
        // kept.
        if (rule->Target.MapperSlotMask == 0) rule->Target.MapperSlotMask = 7;
        return changed;
    }
    // The limit applies to new rules alone, so an existing one can still be updated in a full
    // list. False is also the answer for an unchanged rule; the message tells the two apart.
    if (RefuseFullList(settings.Sources.size(), message)) return false;
    GrassPlacementRule rule;
    rule.RuleId = NextFreeGrassRuleId(settings.Sources);
    rule.Target.Rgba8Hash = entry.hash;
    rule.Target.Width = entry.width;
    rule.Target.Height = entry.height;
    rule.Target.MapperSlotMask = 7;
    settings.Sources.push_back(std::move(rule));
    // Grass that is switched off is turned on with its first new rule. The wind values come after
    // the preset so that they stand whatever the preset writes. Any other quality leaves the
    // user's settings alone.
    if (settings.Quality == GrassQuality::Off) {
        ApplyGrassQualityPreset(settings, GrassQuality::Medium);
        settings.Wind.DirectionDegrees = 35.0f;
        settings.Wind.Strength = 0.35f;
        settings.Wind.Speed = 1.2f;
    }
    return true;
}

bool RemoveTextureFromGrass(InteractiveGrassSettings& settings, const TextureCatalogEntry& entry) {
    return RemoveCovering(settings.Sources, entry, kGrassHash);
}

bool AssignTextureReflectionProfile(EffectsSettings& settings, const TextureCatalogEntry& entry,
                                    ReflectionMaterialProfile profile, std::string* message) {
    if (ReflectionMaterialRule* rule = FindReflectionTextureRule(settings, entry)) {
        rule->Target.Width = entry.width;
        rule->Target.Height = entry.height;
        if (rule->Target.MapperSlotMask == 0) rule->Target.MapperSlotMask = 7;
        // Runs even when the rule already has this profile, and the call reports true either way,
        // unlike the grass version, which compares first.
        ApplyReflectionMaterialProfileDefaults(*rule, profile);
        return true;
    }
    std::vector<ReflectionMaterialRule>& rules = settings.Reflections.Materials;
    // Checked before the rule is built, so a refusal leaves the list untouched.
    if (RefuseFullList(rules.size(), message)) return false;
    ReflectionMaterialRule rule;
    rule.RuleId = NextFreeReflectionRuleId(rules);
    rule.Target.ContentHash = entry.hash;
    rule.Target.Width = entry.width;
    rule.Target.Height = entry.height;
    rule.Target.MapperSlotMask = 7;
    ApplyReflectionMaterialProfileDefaults(rule, profile);
    rules.push_back(rule);
    return true;
}

bool RemoveTextureReflectionProfile(EffectsSettings& settings, const TextureCatalogEntry& entry) {
    return RemoveCovering(settings.Reflections.Materials, entry, kReflectionHash);
}

}  // namespace Fast::Tavro
