/*
 * Draws the toon shading page and edits the toon settings in place, returning true when a control
 * changed one. The mode decides how much is shown: when it is off the page ends after the mode
 * combo, otherwise the light bands, tints, rim, outline and a read-only status follow. Values
 * behind hidden controls are left as they were.
 */
#include <algorithm>
#include <string>

#include <imgui.h>

#include "fast/tavro/settings/pica_toon_telemetry.h"
#include "fast/tavro/settings/toon_light_band_profile.h"
#include "fast/tavro/settings/window/graphics_settings_window.h"
#include "fast/tavro/settings/window/toon_light_band_bounds.h"
#include "vorn/window/gui/ImGuiCompat.h"

namespace Fast::Tavro {

namespace {

// Edits the band count, and with a custom profile also one level per band and one threshold
// between each pair of neighbours.
bool DrawLightBands(ToonSettings& toon) {
    bool changed = false;
    int bands = toon.LightBands;
    if (ImGui::SliderInt("Light bands", &bands, 2, static_cast<int>(kMaximumToonLightBands), "%d")) {
        // Ctrl+click on an ImGui slider accepts typed numbers beyond its range, so the count is
        // clamped before it is narrowed to 8 bits.
        ResizeToonLightBandProfile(toon, static_cast<std::uint8_t>(std::clamp<int>(bands, 2, kMaximumToonLightBands)));
        changed = true;
    }
    changed |= ImGui::Checkbox("Custom light band profile", &toon.CustomLightBands);
    if (!toon.CustomLightBands) return changed;
    if (ImGui::Button("Reset light bands")) {
        ResetToonLightBandProfile(toon);
        changed = true;
    }
    // Clamped again because the stored count drives the array indices below: levels are read up to
    // count - 1 and thresholds up to count - 2.
    const std::size_t count = std::clamp<std::size_t>(toon.LightBands, 2, kMaximumToonLightBands);
    for (std::size_t i = 1; i <= count; ++i) {
        const std::string label = "Band " + std::to_string(i) + " level";
        changed |= ImGui::SliderFloat(label.c_str(), &toon.LightBandLevels[i - 1], 0.0f, 1.0f, "%.3f");
    }
    for (std::size_t i = 1; i < count; ++i) {
        const std::string label = "Threshold " + std::to_string(i) + " to " + std::to_string(i + 1);
        // Bounds come from the live values, so a threshold moved earlier in this loop limits the
        // next at once. With 3 bands at 0.3 and 0.6, the first ranges from 0.001 to 0.599; raising
        // it to 0.5 makes the second start at 0.501.
        const ToonThresholdBounds bounds = ToonLightBandThresholdBounds(toon.LightBandThresholds, count, i);
        changed |= ImGui::SliderFloat(label.c_str(), &toon.LightBandThresholds[i - 1], bounds.lower, bounds.upper,
                                      "%.3f");
    }
    return changed;
}

}  // namespace

bool GraphicsSettingsPanel::DrawToonSettings(GraphicsSettings& settings, const GraphicsCapabilities&) {
    ToonSettings& toon = settings.Effects.Toon;
    bool changed = false;
    Vorn::ImGuiCompat::SeparatorText("Advanced PICA toon");
    static constexpr const char* kModes[] = {"Off", "Albedo-preserving preview", "PICA material toon"};
    // A stored mode above 2 is displayed as the last name, keeping the combo index within the
    // three names.
    int mode = std::min<int>(static_cast<int>(toon.Mode), 2);
    if (ImGui::Combo("Toon mode", &mode, kModes, 3)) {
        // Compared before the assignment below, which would otherwise make both sides equal.
        changed = static_cast<int>(toon.Mode) != mode;
        toon.Mode = static_cast<ToonMode>(mode);
    }
    // Returns the flag rather than false, so that switching to Off is itself reported as a change.
    if (toon.Mode == ToonMode::Off) return changed;

    // Unlike ||, the |= operator still evaluates its right side when the flag is already true, so
    // no control vanishes in a frame where an earlier one changed.
    changed |= DrawLightBands(toon);
    changed |= ImGui::SliderFloat("Band softness", &toon.BandSoftness, 0.0f, 0.5f, "%.3f");
    changed |= ImGui::SliderFloat("Toon saturation", &toon.Saturation, 0.0f, 2.0f, "%.2f");
    changed |= ImGui::ColorEdit3("Shadow tint", toon.ShadowTint.data());
    changed |= ImGui::SliderFloat("Shadow tint strength", &toon.ShadowStrength, 0.0f, 1.0f, "%.2f");
    changed |= ImGui::ColorEdit3("Rim tint", toon.RimTint.data());
    changed |= ImGui::SliderFloat("Rim strength", &toon.RimStrength, 0.0f, 2.0f, "%.2f");
    // The lower limit keeps the slider's range above zero.
    changed |= ImGui::SliderFloat("Rim falloff", &toon.RimWidth, 0.25f, 12.0f, "%.2f");

    // TreePop belongs only to a node that returned true, so each pop sits inside its own branch.
    if (ImGui::TreeNode("Outline")) {
        changed |= ImGui::Checkbox("Enable depth outline", &toon.OutlineEnabled);
        if (toon.OutlineEnabled) {
            changed |= ImGui::SliderFloat("Outline width (1080p)", &toon.OutlineWidth, 0.5f, 12.0f, "%.2f px");
            changed |= ImGui::SliderFloat("Outline softness", &toon.OutlineSoftness, 0.0f, 1.0f, "%.2f");
            changed |= ImGui::ColorEdit3("Outline tint", toon.OutlineTint.data());
            changed |= ImGui::SliderFloat("Outline opacity", &toon.OutlineOpacity, 0.0f, 1.0f, "%.2f");
            if (ImGui::TreeNode("Edge detection")) {
                changed |= ImGui::SliderFloat("Depth sensitivity", &toon.OutlineDepthSensitivity, 0.0f, 8.0f, "%.2f");
                changed |=
                    ImGui::SliderFloat("Normal sensitivity", &toon.OutlineNormalSensitivity, 0.0f, 8.0f, "%.2f");
                ImGui::TreePop();
            }
        }
        ImGui::TreePop();
    }
    if (ImGui::TreeNode("Toon status")) {
        // The telemetry is read only while the node is open, and showing it leaves the change flag
        // alone.
        const PicaToonTelemetrySnapshot snapshot = PicaToonTelemetry::Instance().Snapshot();
        // Counters are indexed by eligibility value; the line sets the Applied count against the
        // total.
        const std::uint64_t applied = snapshot.Counters[static_cast<std::size_t>(PicaToonEligibility::Applied)];
        ImGui::Text("Eligible draws: %llu / %llu", static_cast<unsigned long long>(applied),
                    static_cast<unsigned long long>(snapshot.Total()));
        ImGui::TreePop();
    }
    return changed;
}

}  // namespace Fast::Tavro
