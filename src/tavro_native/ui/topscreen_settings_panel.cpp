/*
 * Draws the HUD size page and turns a click into a changed copy of the configuration. Draw takes a
 * snapshot from the runtime, marks the button whose size it holds and passes a click to Choose,
 * which edits the scale alone and hands the whole configuration back through Apply or Preview. The
 * page keeps no size of its own, only the text of its last save.
 */
#include "tavro_native/ui/topscreen_settings_panel.h"

#include <utility>

#include <imgui.h>

#include "tavro_native/ui/topscreen_ui_config_runtime.h"
#include "vorn/window/gui/Tooltip.h"

namespace TavroNativeGame {
namespace {

// Each constant is both the value stored and the value compared; 0.7f differs from the double 0.7,
// so a comparison with that literal would fail.
constexpr float kNativeScale = 1.0f;
constexpr float kOptimizedScale = 0.7f;

}  // namespace

TopScreenSettingsPanel::TopScreenSettingsPanel(std::shared_ptr<TopScreenUiConfigRuntime> runtime_)
    : runtime(std::move(runtime_)) {}

void TopScreenSettingsPanel::Choose(float scale, const TopScreenUiConfig& snapshot) {
    // Clicking the size already in force writes no file and leaves the last status standing.
    if (snapshot.hud_scale == scale) return;
    TopScreenUiConfig working = snapshot;
    working.hud_scale = scale;
    if (!runtime->Persistent()) {
        runtime->Preview(working);
        return;
    }
    std::string error;
    if (runtime->Apply(working, &error)) {
        status = "TopScreen: saved";
        return;
    }
    // The choice is never lost: live for the run even when the file could not take it.
    runtime->Preview(working);
    status = "HUD size applied for this session, but could not be saved: " + error;
}

void TopScreenSettingsPanel::Draw() {
    // Held as a copy, so both buttons compare with one size even after a click has called Choose.
    const TopScreenUiConfig working = runtime->Snapshot().config;

    ImGui::Spacing();
    ImGui::TextUnformatted("TopScreen HUD");
    ImGui::Separator();
    ImGui::TextUnformatted("HUD size");
    // Exact single-precision compares: a size taken from the file selects neither button.
    if (ImGui::RadioButton("Native (100%)", working.hud_scale == kNativeScale)) Choose(kNativeScale, working);
    Vorn::ItemTooltip("The game's own HUD size.");
    ImGui::SameLine();
    if (ImGui::RadioButton("Optimized (70%)", working.hud_scale == kOptimizedScale)) Choose(kOptimizedScale, working);
    Vorn::ItemTooltip("The HUD sized for the single wide screen.");
    if (working.hud_scale != kNativeScale && working.hud_scale != kOptimizedScale) {
        ImGui::TextDisabled("Configuration file size: %.2fx", static_cast<double>(working.hud_scale));
    }

    if (runtime->Persistent()) {
        if (!status.empty()) {
            // Zero wraps at the window's right edge, which keeps a long error text readable.
            ImGui::PushTextWrapPos(0.0f);
            ImGui::TextUnformatted(status.c_str());
            ImGui::PopTextWrapPos();
        }
    } else {
        ImGui::TextDisabled("TopScreen: session only");
    }
}

std::shared_ptr<Fast::Tavro::GraphicsSettingsPanelTab> CreateTopScreenSettingsPanel(
    std::shared_ptr<TopScreenUiConfigRuntime> runtime) {
    return std::make_shared<TopScreenSettingsPanel>(std::move(runtime));
}

}  // namespace TavroNativeGame
