#pragma once

// The TopScreen page of the settings window: the HUD size of the top-screen presentation, saved to
// the top-screen configuration file when the run has one and live for the run either way.

#include <memory>
#include <string>

#include "fast/tavro/settings/graphics_settings_panel.h"

namespace TavroNativeGame {

class TopScreenUiConfigRuntime;
struct TopScreenUiConfig;

class TopScreenSettingsPanel final : public Fast::Tavro::GraphicsSettingsPanelTab {
public:
    explicit TopScreenSettingsPanel(std::shared_ptr<TopScreenUiConfigRuntime> runtime);

    const char* Label() const override { return "TopScreen"; }
    const char* Group() const override { return "Display"; }
    void Draw() override;

private:
    void Choose(float scale, const TopScreenUiConfig& snapshot);

    std::shared_ptr<TopScreenUiConfigRuntime> runtime;
    // The outcome of the last save from this page; shown only while the runtime has a file.
    std::string status;
};

std::shared_ptr<Fast::Tavro::GraphicsSettingsPanelTab> CreateTopScreenSettingsPanel(
    std::shared_ptr<TopScreenUiConfigRuntime> runtime);

}  // namespace TavroNativeGame
