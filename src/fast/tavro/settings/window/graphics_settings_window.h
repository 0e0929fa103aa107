#pragma once

#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fast/tavro/settings/graphics_capabilities.h"
#include "fast/tavro/settings/graphics_settings.h"
#include "fast/tavro/settings/graphics_settings_panel.h"
#include "fast/tavro/settings/texture_catalog_runtime.h"
#include "fast/tavro/settings/window/grass_settings_panel.h"
#include "fast/tavro/settings/window/pbr_material_editor.h"
#include "fast/tavro/settings/window/settings_save_status.h"
#include "fast/tavro/settings/window/texture_pack_panel.h"

namespace Vorn {
class Config;
}

namespace Fast::Tavro {

class GraphicsSettingsRuntime;

// The unified settings window's contents: the category list on the left and the selected page on the
// right. Every graphics change goes through the runtime it is given; the other settings are written to
// the framework configuration. Main thread only.
class GraphicsSettingsPanel final : public GraphicsSettingsWindowContents {
public:
    // The configuration the frontend's settings are written to; null when there is none.
    using ConfigSource = std::function<std::shared_ptr<Vorn::Config>()>;

    // An empty source reads the framework context's configuration.
    explicit GraphicsSettingsPanel(GraphicsSettingsRuntime& runtime, ConfigSource config = {});

    // A settings section: draws its controls over the snapshot, true when it changed it.
    using Section = bool (GraphicsSettingsPanel::*)(GraphicsSettings&, const GraphicsCapabilities&);

    void Draw() override;
    void Closed() override;
    void DrawPresetSelector();
    void DrawUserPresetControls(const std::string& activePreset);
    void DrawSettingsSections(std::initializer_list<Section> sections);
    void DrawSettingsPage(const char* id, std::initializer_list<Section> sections);
    void DrawTextureSettings();
    void DrawLightingTab(const std::vector<std::shared_ptr<GraphicsSettingsPanelTab>>& tabs);
    void DrawGrassSettings();
    void DrawMaterialsTab();
    // The display change in progress and whether the settings are stored.
    void DrawPresentationStatus();

    // The settings sections; pages this build lacks draw one line and change nothing.
    bool DrawDisplaySettings(GraphicsSettings& settings, const GraphicsCapabilities& capabilities);
    bool DrawMotionSettings(GraphicsSettings& settings, const GraphicsCapabilities& capabilities);
    bool DrawAntialiasingSettings(GraphicsSettings& settings, const GraphicsCapabilities& capabilities);
    bool DrawLightingSettings(GraphicsSettings& settings, const GraphicsCapabilities& capabilities);
    bool DrawShadowSettings(GraphicsSettings& settings, const GraphicsCapabilities& capabilities);
    bool DrawAmbientOcclusionSettings(GraphicsSettings& settings, const GraphicsCapabilities& capabilities);
    bool DrawReflectionSettings(GraphicsSettings& settings, const GraphicsCapabilities& capabilities);
    bool DrawToonSettings(GraphicsSettings& settings, const GraphicsCapabilities& capabilities);
    bool DrawReflectionMaterialSettings(GraphicsSettings& settings, const GraphicsCapabilities& capabilities);
    // The outside MXAO module's page and its credits; nothing without the module or its description.
    bool DrawMxaoSettings(EffectsSettings& effects);
    void DrawMxaoCredits();

    const std::string& LastChangeText() const { return lastChangeText_; }
    PbrMaterialEditorState& MaterialEditor() { return materialEditor_; }
    const std::string& PresetMessage() const { return presetMessage_; }
    bool PresetMessageIsError() const { return presetMessageIsError_; }
    const std::string& PendingDeleteName() const { return pendingDeleteName_; }

private:
    void DrawNavigation();
    void KeepPageRoom();
    void DrawPage(int page);
    void DrawGeneralPage();
    void DrawControlsPage();
    void DrawGraphicsPage();
    void DrawAudioPage();
    void DrawHudPage();
    void DrawAboutPage();
    void DrawAdvancedPage();
    // False when no installed tab has the label.
    bool DrawTabsLabelled(const char* label);
    void ClearDisplayEditing();
    std::shared_ptr<Vorn::Config> Config() const;
    // A slider's value is in effect while it is dragged or typed; the file gets it once the slider is
    // let go, or when another item, another page or the closed window ends the edit first.
    void KeepUnsaved(std::string what, std::function<void(Vorn::Config&)> store);
    void SaveIfLetGo();
    void SaveUnsaved();

    GraphicsSettingsRuntime& runtime_;
    ConfigSource config_;
    // The page as the last frame left it: the room it left the notices, its content's height and scroll.
    float pageNoticeRoom_ = 0.0f;
    float pageContentHeight_ = 0.0f;
    float pageScrollY_ = 0.0f;
    std::string lastChangeText_;
    // 40 characters and the terminator.
    std::array<char, 41> presetName_{};
    std::string pendingDeleteName_;
    std::string presetMessage_;
    bool presetMessageIsError_ = false;
    // The screen section's edits in progress, dropped when a preset replaces the settings.
    float pendingRenderScale = 1.0f;
    bool renderScaleEditing = false;
    std::array<int, 2> outputResolutionEdit{};
    bool outputResolutionEditing = false;
    // What became of an output resolution typed below the smallest; empty when it was taken as typed.
    std::string outputResolutionNote;
    GrassSettingsPanelState grassPanel_;
    bool grassEditUnstored_ = false;  // a grass control was applied while still held
    RaziziTexturePackPanelState texturePackPanel_;
    PbrMaterialEditorState materialEditor_;
    // The reflection material page's catalogue viewer and its last selection or refusal line.
    TextureCatalogSelectionState reflectionMaterialCatalog_;
    std::string reflectionMaterialStatus_;
    // What the ambient occlusion page says of the last radius typed outside its range.
    std::string aoRadiusNote_;
    SettingsSaveStatus saveStatus_;
    struct UnsavedEdit {
        std::string what;
        unsigned int item = 0;  // the slider's ImGui id
        int page = 0;
        std::function<void(Vorn::Config&)> store;
        // The file the edit goes to, kept from when it was made: a program ending mid-edit stores it
        // while the framework that gave it is being taken down.
        std::shared_ptr<Vorn::Config> config;
    };
    std::optional<UnsavedEdit> unsaved_;
};

// Installs the contents factory and the preview-end hook; the session calls it at set-up, before the
// framework starts.
void InstallGraphicsSettingsWindow();

}  // namespace Fast::Tavro
