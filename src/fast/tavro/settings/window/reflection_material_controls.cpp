/*
 * Draws the widgets that edit the reflection rule bound to one catalog texture, writing straight
 * into the settings passed in. The rule is looked up afresh on each call, so a texture without one
 * draws nothing and reports no change.
 */
#include <cstdio>

#include <imgui.h>

#include "fast/tavro/settings/reflection_material_profiles.h"
#include "fast/tavro/settings/window/texture_assignments.h"

namespace Fast::Tavro {

bool DrawReflectionMaterialControls(const TextureCatalogEntry& entry, EffectsSettings& settings) {
    ReflectionMaterialRule* rule = FindReflectionTextureRule(settings, entry);
    if (rule == nullptr) return false;
    bool changed = false;
    static constexpr const char* kProfiles[] = {"Water", "Metal", "Polished", "Custom"};
    int profile = static_cast<int>(rule->Profile);
    // A stored profile outside 0 to 3 is previewed as Custom, and then no entry of the list is
    // marked as selected.
    const char* preview = profile >= 0 && profile < 4 ? kProfiles[profile] : kProfiles[3];
    if (ImGui::BeginCombo("Reflection material profile", preview)) {
        for (int i = 0; i < 4; ++i) {
            if (ImGui::Selectable(kProfiles[i], i == profile) && i != profile) {
                // Reached only for a different profile: picking the current one again does not put
                // its defaults over values tuned by hand.
                ApplyReflectionMaterialProfileDefaults(*rule, static_cast<ReflectionMaterialProfile>(i));
                changed = true;
            }
        }
        ImGui::EndCombo();
    }
    changed |= ImGui::SliderFloat("Material reflectivity", &rule->Reflectivity, 0.0f, 1.0f, "%.3f");
    changed |= ImGui::SliderFloat("Material roughness", &rule->Roughness, 0.02f, 1.0f, "%.3f");
    if (ImGui::TreeNode("Reflection texture mapper slots")) {
        for (unsigned slot = 0; slot < 3; ++slot) {
            const auto bit = static_cast<std::uint8_t>(1u << slot);
            bool enabled = (rule->Target.MapperSlotMask & bit) != 0;
            char label[32];
            std::snprintf(label, sizeof(label), "Reflection mapper %u", slot);
            if (ImGui::Checkbox(label, &enabled)) {
                changed = true;
                // With mask 0b101, unticking slot 2 stores 0b001. Unticking slot 0 after that
                // gives 0, which is dropped, so the box shows ticked again on the next frame.
                const auto mask = static_cast<std::uint8_t>(enabled ? rule->Target.MapperSlotMask | bit
                                                                    : rule->Target.MapperSlotMask & ~bit);
                // A rule bound to no unit would never match; the last set bit stays.
                if (mask != 0) rule->Target.MapperSlotMask = mask;
            }
        }
        ImGui::TextDisabled("The reflection rule matches only enabled PICA texture units.");
        ImGui::TreePop();
    }
    return changed;
}

}  // namespace Fast::Tavro
