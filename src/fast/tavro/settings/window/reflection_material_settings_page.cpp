/*
 * Draws the page that assigns reflection profiles to textures picked in a catalog viewer. Each
 * frame the existing rules become tags for the viewer, and the viewer's selection feeds the
 * assign, remove and parameter widgets, which edit the effects settings in place. The result is
 * true only when one of those edits reports a change; selecting a texture alters just the status
 * line.
 */
#include <cstdio>
#include <string>
#include <vector>

#include <imgui.h>

#include "fast/tavro/settings/window/graphics_settings_window.h"
#include "fast/tavro/settings/window/settings_layout_report.h"
#include "fast/tavro/settings/window/texture_assignments.h"
#include "fast/tavro/settings/window/texture_catalog_viewer.h"
#include "vorn/window/gui/ImGuiCompat.h"

namespace Fast::Tavro {

bool GraphicsSettingsPanel::DrawReflectionMaterialSettings(GraphicsSettings& settings, const GraphicsCapabilities&) {
    EffectsSettings& effects = settings.Effects;
    bool changed = false;
    Vorn::ImGuiCompat::SeparatorText("Reflection material assignments");
    if (effects.Reflections.Mode == ReflectionMode::Off) {
        ImGui::TextWrapped("Screen-space reflections are off (Graphics > Lighting > Reflections); assignments are kept.");
    }
    // Built before the buttons below run, so an assignment made in this frame reaches the viewer's
    // tags on the next one.
    std::vector<TextureCatalogTag> tags;
    tags.reserve(effects.Reflections.Materials.size());
    for (const ReflectionMaterialRule& rule : effects.Reflections.Materials) {
        tags.push_back({rule.Target.ContentHash, rule.Target.Width, rule.Target.Height,
                        std::string(ReflectionMaterialProfileName(rule.Profile))});
    }
    const TextureCatalogViewerResult viewed = DrawTextureCatalogViewer(reflectionMaterialCatalog_, tags, 12);
    // Written only when the viewer reports a change; doing it on every frame with a selection
    // would wipe a refusal message set by the buttons below.
    if (viewed.selection && viewed.changed) {
        char line[96];
        std::snprintf(line, sizeof(line), "Selected %016llX (%ux%u, format %u)",
                      static_cast<unsigned long long>(viewed.selection->hash), unsigned{viewed.selection->width},
                      unsigned{viewed.selection->height}, unsigned{viewed.selection->format});
        reflectionMaterialStatus_ = line;
    }
    if (viewed.selection) {
        const TextureCatalogEntry& entry = *viewed.selection;
        struct Assignment {
            const char* label;
            ReflectionMaterialProfile profile;
        };
        static constexpr Assignment kAssignments[] = {{"Assign selected as water", ReflectionMaterialProfile::Water},
                                                      {"Assign selected as metal", ReflectionMaterialProfile::Metal},
                                                      {"Assign selected as polished",
                                                       ReflectionMaterialProfile::Polished}};
        for (const Assignment& assignment : kAssignments) {
            if (!ImGui::Button(assignment.label)) continue;
            std::string message;
            if (AssignTextureReflectionProfile(effects, entry, assignment.profile, &message)) {
                changed = true;
            } else {
                reflectionMaterialStatus_ = message;
            }
        }
        // Taken after the assign buttons, so a profile assigned in this frame already has its
        // remove button and parameters.
        TextureAssignmentSummary summary = DescribeTextureAssignments(settings, entry);
        if (summary.reflectionProfile && ImGui::Button("Remove selected reflection profile")) {
            changed |= RemoveTextureReflectionProfile(effects, entry);
            // Read again because the parameter tree below tests the summary, which would otherwise
            // still describe the removed rule.
            summary = DescribeTextureAssignments(settings, entry);
        }
        if (summary.reflectionProfile && ImGui::TreeNode("Selected reflection material parameters")) {
            changed |= DrawReflectionMaterialControls(entry, effects);
            ImGui::TreePop();
        }
    }
    ImGui::Text("Active reflection assignments: %zu", effects.Reflections.Materials.size());
    // ReportItem takes the rectangle of the item drawn last, so it has to stay directly behind the
    // count and ahead of the status line.
    SettingsUi::ReportItem("status/reflection materials");
    if (!reflectionMaterialStatus_.empty()) ImGui::TextDisabled("%s", reflectionMaterialStatus_.c_str());
    return changed;
}

}  // namespace Fast::Tavro
