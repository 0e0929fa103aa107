// The tab "Ambient Occlusion".
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "fast/tavro/settings/window/graphics_settings_window.h"
#include "fast/tavro/settings/window/settings_layout_report.h"
#include "fast/tavro/settings/window/settings_option_widgets.h"
#include "fast/tavro/settings/window/settings_page_rules.h"
#include "fast/tavro/settings/window/settings_ui.h"
#include "vorn/window/gui/ImGuiCompat.h"

namespace Fast::Tavro {

namespace {

constexpr const char* kQualityItems[] = {"Low", "Medium"};
constexpr const char* kReliefItems[] = {"Off", "Subtle", "Medium", "Strong"};

const char* AmbientOcclusionLabel(AmbientOcclusionMode mode) {
    switch (mode) {
        case AmbientOcclusionMode::Off: return "Off";
        case AmbientOcclusionMode::GTAO: return "Multiscale GTAO";
        case AmbientOcclusionMode::CACAO: return "FidelityFX CACAO";
        default: return "iMMERSE MXAO";
    }
}

bool DrawModeCombo(GraphicsSettings& settings, const GraphicsCapabilities& capabilities) {
    AmbientOcclusionMode& current = settings.Effects.AO.Mode;
    if (!ImGui::BeginCombo("Ambient occlusion", AmbientOcclusionLabel(current))) return false;
    bool changed = false;
    for (const AmbientOcclusionMode mode : {AmbientOcclusionMode::Off, AmbientOcclusionMode::GTAO,
                                            AmbientOcclusionMode::CACAO, AmbientOcclusionMode::MXAO}) {
        const SettingsOptionCheck check = CheckSettingsOption(
            settings, capabilities, [mode](GraphicsSettings& candidate) { candidate.Effects.AO.Mode = mode; },
            [mode](const GraphicsSettings& result) { return result.Effects.AO.Mode == mode; });
        if (DrawCheckedOption(AmbientOcclusionLabel(mode), current == mode, check)) {
            current = mode;
            changed = true;
        }
    }
    ImGui::EndCombo();
    return changed;
}

// What a radius may be: its own bounds, and the other radius, which it stops at when that is nearer.
struct RadiusRange {
    float min = 0.0f, max = 0.0f;
    // Set when the other radius narrows the range: which end it sets, and what the player changes first.
    const char* other = nullptr;  // "fine radius" or "broad radius"
    const char* otherFirst = nullptr;
    bool otherIsMin = false;
    bool otherLimits = false;
};

// What the field held when the edit ended, against the value used: empty while it lay inside.
std::string DescribeRadius(const char* label, float typed, float used, const RadiusRange& range) {
    if (std::isnan(typed) || typed == used) return {};
    const bool below = typed < used;
    char text[256];
    if (range.otherLimits && below == range.otherIsMin) {
        std::snprintf(text, sizeof text, "%s %g is %s the %s, %.2f: %.2f is used. %s", label, typed,
                      below ? "below" : "above", range.other, used, used, range.otherFirst);
    } else {
        std::snprintf(text, sizeof text, "%s %g is %s the %s, %.2f: %.2f is used.", label, typed,
                      below ? "below" : "above", below ? "smallest" : "largest", used, used);
    }
    return text;
}

constexpr const char* kLowerFineFirst = "Lower Fine radius first for a smaller broad radius.";
constexpr const char* kRaiseBroadFirst = "Raise Broad radius first for a larger fine radius.";

RadiusRange BroadRange(bool cacao, float fine) {
    RadiusRange range{cacao ? 0.05f : std::max(0.05f, fine), 100.0f};
    if (!cacao && fine > 0.05f) range = {range.min, range.max, "fine radius", kLowerFineFirst, true, true};
    return range;
}

RadiusRange FineRange(float broad) {
    RadiusRange range{0.01f, std::max(0.01f, broad)};
    if (broad < 100.0f) range = {range.min, range.max, "broad radius", kRaiseBroadFirst, false, true};
    return range;
}

// The longest line DescribeRadius gives, with the widest number typed: the room the line keeps.
const std::string& LongestRadiusNote() {
    static const std::string longest = [] {
        const float wide = -1.23456789e38f;
        const std::string broad = DescribeRadius("Broad radius", wide, 100.0f, BroadRange(false, 100.0f));
        const std::string fine = DescribeRadius("Fine radius", 1.23456789e38f, 10.0f, FineRange(10.0f));
        return broad.size() > fine.size() ? broad : fine;
    }();
    return longest;
}

// A radius slider. Dragged, it stays inside its range; typed over (Ctrl+click), every keystroke applies
// the value clamped into it. When the edit ends, `note` says what the field held if it lay outside, and
// what to change first when the other radius is what stopped it.
bool RadiusSetting(const char* label, float& field, const RadiusRange& range, std::string& note) {
    float value = field;
    const bool moved = ImGui::SliderFloat(label, &value, range.min, range.max, "%.2f", ImGuiSliderFlags_Logarithmic);
    // A typed text is read into `value` in every frame of the edit; the frame after it ends shows the
    // stored value again, so the last one held is kept with the slider.
    ImGuiStorage& held = *ImGui::GetStateStorage();
    const ImGuiID item = ImGui::GetItemID();
    if (ImGui::IsItemActive()) held.SetFloat(item, value);
    if (ImGui::IsItemDeactivated()) {
        const float typed = held.GetFloat(item, field);
        note = DescribeRadius(label, typed, ClampTypedValue(typed, field, range.min, range.max), range);
    }
    if (!moved) return false;
    const float stored = ClampTypedValue(value, field, range.min, range.max);
    if (stored == field) return false;
    field = stored;
    return true;
}

bool DrawTechniqueControls(AmbientOcclusionSettings& ao, std::string& radiusNote) {
    const bool cacao = ao.Mode == AmbientOcclusionMode::CACAO;
    bool changed = false;
    int quality = ao.Quality;
    if (ComboSetting("AO quality", quality, kQualityItems, 2)) {
        ao.Quality = static_cast<std::uint8_t>(quality);
        changed = true;
    }
    // Each radius stops at the other, so neither one, typed or dragged, moves the other: a value typed
    // over the broad radius applies at every keystroke, and its first digit alone would cut the fine one.
    changed = RadiusSetting(cacao ? "AO radius" : "Broad radius", ao.Radius, BroadRange(cacao, ao.DetailRadius),
                            radiusNote) ||
              changed;
    if (!cacao) changed = RadiusSetting("Fine radius", ao.DetailRadius, FineRange(ao.Radius), radiusNote) || changed;
    // In the room of its longest, so that the rows below stay put when it comes or goes.
    SettingsUi::ReservedLine(radiusNote, LongestRadiusNote());
    if (!radiusNote.empty()) SettingsUi::ReportItem("status/ambient occlusion radius", radiusNote);
    changed = SliderSetting(cacao ? "Detail strength" : "Fine strength", ao.DetailStrength, 0.0f, 10.0f, "%.2f") ||
              changed;
    changed = SliderSetting(cacao ? "AO strength" : "Broad strength", ao.Strength, 0.0f, 10.0f, "%.2f") || changed;
    if (!cacao) {
        ImGui::TextWrapped("Separate gains for fine contacts and additional broad occlusion. Radii use native scene "
                           "units.");
    }
    if (ImGui::TreeNode("Advanced AO")) {
        changed = SliderSetting("Shadow power", ao.ShadowPower, 0.1f, 10.0f, "%.2f") || changed;
        changed = SliderSetting("Shadow clamp", ao.ShadowClamp, 0.0f, 1.0f, "%.3f") || changed;
        if (cacao) {
            changed = SliderSetting("Horizon angle threshold", ao.HorizonAngleThreshold, 0.0f, 0.2f, "%.3f") ||
                      changed;
            int passes = static_cast<int>(std::min<std::uint32_t>(ao.BlurPassCount, 8));
            if (SliderIntSetting("Blur passes", passes, 0, 8, passes)) {
                ao.BlurPassCount = static_cast<std::uint32_t>(passes);
                changed = true;
            }
        }
        changed = DragSetting("Fade start", ao.FadeOutFrom, 1.0f, 0.0f, 100000.0f, "%.1f") || changed;
        changed = DragSetting("Fade end", ao.FadeOutTo, 1.0f, 0.01f, 100000.0f, "%.1f") || changed;
        changed = SliderSetting("Sharpness", ao.Sharpness, 0.0f, 1.0f, "%.3f") || changed;
        ImGui::TreePop();
    }
    return changed;
}

}  // namespace

bool GraphicsSettingsPanel::DrawAmbientOcclusionSettings(GraphicsSettings& settings,
                                                         const GraphicsCapabilities& capabilities) {
    Vorn::ImGuiCompat::SeparatorText("Ambient occlusion");
    const bool available = AmbientOcclusionAvailable(capabilities);
    bool changed = DrawModeCombo(settings, capabilities);
    AmbientOcclusionSettings& ao = settings.Effects.AO;
    if (ao.Mode == AmbientOcclusionMode::MXAO) {
        const bool enabled = available && capabilities.Has(GraphicsCapability::Mxao);
        if (!enabled) ImGui::BeginDisabled();
        changed = DrawMxaoSettings(settings.Effects) || changed;
        if (!enabled) ImGui::EndDisabled();
    } else if (ao.Mode == AmbientOcclusionMode::GTAO || ao.Mode == AmbientOcclusionMode::CACAO) {
        const bool enabled = available && (ao.Mode == AmbientOcclusionMode::GTAO ||
                                           capabilities.Has(GraphicsCapability::Cacao));
        if (!enabled) ImGui::BeginDisabled();
        changed = DrawTechniqueControls(ao, aoRadiusNote_) || changed;
        if (!enabled) ImGui::EndDisabled();
        // The renderer's last word on the scene in view, while GTAO is asked for.
        if (ao.Mode == AmbientOcclusionMode::GTAO) {
            const std::string reach = runtime_.AmbientOcclusionReach();
            if (!reach.empty()) {
                ImGui::TextWrapped("%s", reach.c_str());
                SettingsUi::ReportItem("status/ambient occlusion reach", reach);
            }
        }
    }
    if (ao.Mode != AmbientOcclusionMode::Off) {
        if (!available) ImGui::BeginDisabled();
        int relief = static_cast<int>(ao.TextureRelief);
        if (ComboSetting("AO texture relief", relief, kReliefItems, 4)) {
            ao.TextureRelief = static_cast<AmbientOcclusionRelief>(relief);
            changed = true;
        }
        ImGui::TextWrapped("Relief from each world material's colour texture, added to the scene normals the AO reads "
                           "(reflections and GI read the same normals).");
        if (!available) ImGui::EndDisabled();
    }
    if (!available) ImGui::TextWrapped("AO unavailable: NRI, depth, normals or camera metadata missing.");
    if (!capabilities.Has(GraphicsCapability::Cacao)) {
        ImGui::TextWrapped("CACAO unavailable: %s", capabilities.Get(GraphicsCapability::Cacao).reason.c_str());
    }
    if (!capabilities.Has(GraphicsCapability::Mxao)) {
        ImGui::TextWrapped("MXAO unavailable: %s", capabilities.Get(GraphicsCapability::Mxao).reason.c_str());
    }
    DrawMxaoCredits();
    return changed;
}

}  // namespace Fast::Tavro
