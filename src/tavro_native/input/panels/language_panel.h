#pragma once

// The Language page: the title's game language, which takes effect at the next full start.

#include <memory>

#include "fast/tavro/settings/graphics_settings_panel.h"

namespace TavroNativeGame {

class GameLanguageSettings;

class LanguagePanel final : public Fast::Tavro::GraphicsSettingsPanelTab {
public:
    explicit LanguagePanel(std::shared_ptr<GameLanguageSettings> settings);

    const char* Label() const override { return "Language"; }
    const char* Group() const override { return "Game"; }
    void Draw() override;

    // Whether the page shows that a restart is needed: the chosen language is not the one in effect.
    bool RestartRequired() const;

private:
    std::shared_ptr<GameLanguageSettings> settings_;
};

}  // namespace TavroNativeGame
