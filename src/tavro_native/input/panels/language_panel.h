#pragma once

// The Language page: the title's game language, which takes effect at the next full start.

#include <memory>

#include "fast/tavro/settings/graphics_settings_panel.h"
#include "fast/tavro/settings/window/settings_save_status.h"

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
    // A choice the language file would not take, with the choice for Retry.
    Fast::Tavro::PageSaveFailure saveFailure_;
};

}  // namespace TavroNativeGame
