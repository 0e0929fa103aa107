/*
 * Brings a rule list into its permitted form in place, in three steps: cut the length, make the
 * identities unique, then repair each rule's slot mask, reflectivity and roughness. Only the cut
 * adds an issue.
 */
#include "fast/tavro/settings/reflection_rule_list_validation.h"

#include <cstddef>
#include <cstdint>

#include "fast/tavro/settings/reflection_material_profiles.h"
#include "fast/tavro/settings/rule_identities.h"
#include "fast/tavro/settings/validation_support.h"

namespace Fast::Tavro::Validation {
namespace {

constexpr std::size_t kMaximumRules = 256;

}  // namespace

void ValidateReflectionMaterialRules(std::vector<ReflectionMaterialRule>& rules,
                                     std::vector<GraphicsSettingsIssue>& issues) {
    if (rules.size() > kMaximumRules) {
        rules.resize(kMaximumRules);
        Correct(issues, "Graphics.Effects.Reflections.Materials",
                "reflection material rules truncated to 256 entries");
    }
    // Runs after the cut, so identities of dropped rules neither count as held nor raise the next
    // fresh one.
    AssignUniqueRuleIdentities(rules, [](const ReflectionMaterialRule&) {});
    for (ReflectionMaterialRule& rule : rules) {
        std::uint8_t& mask = rule.Target.MapperSlotMask;
        mask &= 7u;
        // A mask without a usable unit would match no texture, so it becomes all three: 8 turns
        // into 7, while 10 keeps only bit 1 and stays 2.
        if (mask == 0) {
            mask = 7;
        }
        const ReflectionMaterialParameters defaults =
            DefaultReflectionMaterialParameters(rule.Profile);
        rule.Reflectivity = ClampFinite(rule.Reflectivity, 0.0f, 1.0f, defaults.reflectivity);
        rule.Roughness = ClampFinite(rule.Roughness, 0.02f, 1.0f, defaults.roughness);
    }
}

}  // namespace Fast::Tavro::Validation
