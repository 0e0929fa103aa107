/*
 * Draws the pages of the graphics settings panel and the status lines about display changes and
 * saving. A page copies the runtime's settings, lets its widgets edit the copy, and hands the
 * whole copy back through Apply only if something changed. The second argument of Apply decides
 * whether the result is also stored, which lets a drag show its effect at once without being
 * stored on each frame. Tabs are reported to the layout report as they are submitted, and the
 * status part drives the runtime's pending work before it reads the state to show.
 */
#include <string>

#include <imgui.h>

#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "fast/tavro/settings/window/graphics_settings_window.h"
#include "fast/tavro/settings/window/settings_layout_report.h"
#include "fast/tavro/settings/window/settings_save_status.h"
#include "fast/tavro/settings/window/settings_ui.h"

namespace Fast::Tavro {

namespace {

// The report comes straight after BeginTabItem and is made for closed tabs too. A true result
// obliges the caller to call EndTabItem.
bool ReportedTabItem(const char* label) {
    const bool open = ImGui::BeginTabItem(label);
    SettingsUi::ReportItem(std::string("tab/") + label);
    return open;
}

}  // namespace

// The sections share one copy of the settings, so a later one sees what an earlier one edited in
// the same frame, and their edits go out in a single Apply.
void GraphicsSettingsPanel::DrawSettingsSections(std::initializer_list<Section> sections) {
    GraphicsSettings snapshot = runtime_.Snapshot();
    const GraphicsCapabilities capabilities = runtime_.Capabilities();
    // Leaves the other part of the row to the labels, which ImGui puts to the right of a widget: a
    // region 1000 pixels wide gives 480 to the widget.
    ImGui::PushItemWidth(0.48f * ImGui::GetContentRegionAvail().x);
    // In the loop the section call stands to the left of ||, because on the right it would be
    // skipped once changed is true.
    bool changed = false;
    // Every section is drawn, also after one changed the settings.
    for (const Section section : sections) changed = (this->*section)(snapshot, capabilities) || changed;
    ImGui::PopItemWidth();
    if (!changed) return;
    // Edited settings no longer match a named preset, so the selector must stop showing one.
    snapshot.Preset = GraphicsPreset::Custom;
    // A control being dragged applies every frame and is stored once it is let go.
    lastChangeText_ = SettingsUi::DescribeApply(runtime_.Apply(snapshot, !ImGui::IsAnyItemActive()));
}

void GraphicsSettingsPanel::DrawSettingsPage(const char* id, std::initializer_list<Section> sections) {
    SettingsUi::BeginTabContents(id);
    DrawSettingsSections(sections);
    SettingsUi::EndTabContents();
}

// Unlike the sections, this stores each change at once and reports the outcome in the texture pack
// panel's own status.
void GraphicsSettingsPanel::DrawTextureSettings() {
    GraphicsSettings snapshot = runtime_.Snapshot();
    if (!DrawRaziziTexturePackPanel(snapshot.TexturePacks.Razizi, texturePackPanel_)) return;
    snapshot.Preset = GraphicsPreset::Custom;
    texturePackPanel_.status = SettingsUi::DescribeApply(runtime_.Apply(snapshot, true));
}

void GraphicsSettingsPanel::DrawLightingTab(const std::vector<std::shared_ptr<GraphicsSettingsPanelTab>>& tabs) {
    const SurfaceLightingMode lighting = runtime_.Snapshot().Effects.SurfaceLighting;
    if (!ImGui::BeginTabBar("##LightingSections", ImGuiTabBarFlags_FittingPolicyScroll)) return;
    if (ReportedTabItem("Lighting & GI")) {
        DrawSettingsPage("Lighting & GI", {&GraphicsSettingsPanel::DrawLightingSettings});
        ImGui::EndTabItem();
    }
    // The mode was read before the tabs are drawn, so a change made on a page below adds or
    // removes this tab on the next frame. In any other mode the tab is neither submitted nor
    // reported.
    const bool perPixel = lighting == SurfaceLightingMode::PerPixel || lighting == SurfaceLightingMode::PerPixelPBR;
    if (perPixel && ReportedTabItem("Lights & Shadows")) {
        // The scene lights' longest label.
        SettingsUi::BeginTabContents("##LightsAndShadows", "Native scene direct contribution");
        for (const std::shared_ptr<GraphicsSettingsPanelTab>& tab : tabs) {
            ImGui::PushID(tab->Label());
            // The group turns the whole panel into one ImGui item, which is still the last item
            // when the report below is made.
            ImGui::BeginGroup();
            tab->Draw();
            ImGui::EndGroup();
            ImGui::PopID();
            SettingsUi::ReportItem(std::string("panel/") + tab->Label());
        }
        DrawSettingsSections({&GraphicsSettingsPanel::DrawShadowSettings});
        SettingsUi::EndTabContents();
        ImGui::EndTabItem();
    }
    if (ReportedTabItem("Ambient Occlusion")) {
        DrawSettingsPage("Ambient Occlusion", {&GraphicsSettingsPanel::DrawAmbientOcclusionSettings});
        ImGui::EndTabItem();
    }
    if (ReportedTabItem("Reflections")) {
        DrawSettingsPage("Reflections", {&GraphicsSettingsPanel::DrawReflectionSettings});
        ImGui::EndTabItem();
    }
    if (ReportedTabItem("Toon")) {
        DrawSettingsPage("Toon", {&GraphicsSettingsPanel::DrawToonSettings});
        ImGui::EndTabItem();
    }
    ImGui::EndTabBar();
}

// Stores a drag once, at its end. Three frames of dragging apply three times with storing off and
// set grassEditUnstored_; the first frame with no change and no held control then applies the
// runtime's current settings with storing on. A change made with nothing held is stored directly
// and leaves the flag false.
void GraphicsSettingsPanel::DrawGrassSettings() {
    GraphicsSettings snapshot = runtime_.Snapshot();
    const bool changed = DrawGrassSettingsPanel(snapshot.Grass, snapshot.GrassSavedPreset, grassPanel_);
    const bool editing = ImGui::IsAnyItemActive();
    if (!changed) {
        // A drag applies every frame without storing; the frame it is let go in changes nothing, so
        // the last value is stored then.
        if (grassEditUnstored_ && !editing) {
            grassEditUnstored_ = false;
            grassPanel_.statusMessage = SettingsUi::DescribeApply(runtime_.Apply(runtime_.Snapshot(), true));
        }
        return;
    }
    snapshot.Preset = GraphicsPreset::Custom;
    grassPanel_.statusMessage = SettingsUi::DescribeApply(runtime_.Apply(snapshot, !editing));
    grassEditUnstored_ = editing;
}

void GraphicsSettingsPanel::DrawMaterialsTab() {
    if (!ImGui::BeginTabBar("##MaterialSections", ImGuiTabBarFlags_FittingPolicyScroll)) return;
    if (ReportedTabItem("Texture packs")) {
        SettingsUi::BeginTabContents("##TextureContent");
        DrawTextureSettings();
        SettingsUi::EndTabContents();
        ImGui::EndTabItem();
    }
    if (ReportedTabItem("Material editor")) {
        SettingsUi::BeginTabContents("##MaterialEditorContent", "Screen-space reflection weight");
        // The editor works on materialEditor_ alone: its result is not read here and no settings
        // are applied.
        DrawPbrMaterialEditor(materialEditor_);
        SettingsUi::EndTabContents();
        ImGui::EndTabItem();
    }
    if (ReportedTabItem("Reflection materials")) {
        SettingsUi::BeginTabContents("##ReflectionMaterialContent");
        DrawSettingsSections({&GraphicsSettingsPanel::DrawReflectionMaterialSettings});
        SettingsUi::EndTabContents();
        ImGui::EndTabItem();
    }
    ImGui::EndTabBar();
}

void GraphicsSettingsPanel::DrawPresentationStatus() {
    // Runs on each drawn frame and ahead of the queries below, so the lines shown describe the
    // state after this step.
    runtime_.TickPresentation();
    // Held back while a control is in use, so a drag in progress does not trigger a save.
    if (!ImGui::IsAnyItemActive()) runtime_.SavePending();
    const std::string rejection = runtime_.LastPresentationRejection();
    if (!rejection.empty()) ImGui::TextWrapped("Display change reverted: %s", rejection.c_str());
    switch (runtime_.PresentationStatus().State) {
        case PresentationTransactionState::Applying: ImGui::TextUnformatted("Applying display settings..."); break;
        case PresentationTransactionState::AwaitingConfirmation:
            ImGui::TextUnformatted("Waiting for display confirmation...");
            break;
        case PresentationTransactionState::RollingBack:
            ImGui::TextUnformatted("Restoring previous display settings...");
            break;
        default: break;
    }
    switch (runtime_.SaveState()) {
        case GraphicsSettingsSaveState::Saved: ImGui::TextDisabled("Graphics: saved"); break;
        case GraphicsSettingsSaveState::Unsaved: ImGui::TextDisabled("Graphics: unsaved"); break;
        case GraphicsSettingsSaveState::SessionOnly: ImGui::TextDisabled("Graphics: session only"); break;
        case GraphicsSettingsSaveState::Failed:
            // True means that the retry was requested; until then the failure line is drawn again
            // on each frame.
            if (DrawSaveFailureLine("Settings applied, but could not be saved.", "Retry saving graphics")) {
                runtime_.RetrySave();
            }
            break;
        case GraphicsSettingsSaveState::Deferred: break;
    }
}

}  // namespace Fast::Tavro
