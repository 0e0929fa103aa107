#pragma once

#include <string>

#include "fast/tavro/settings/graphics_settings_panel.h"
#include "fast/tavro/settings/window/settings_save_status.h"

namespace SondrelFrontend {

// One settings page of the frontend options; the label selects the rows: "Camera",
// "Halvoric controls", "HUD" or "Quality of life". Any other label draws an empty page.
class Panel : public Fast::Tavro::GraphicsSettingsPanelTab {
public:
    explicit Panel(std::string label);

    const char* Label() const override;
    // Draws from and edits the process-wide settings; greyed and inert until they are initialised.
    void Draw() override;

private:
    std::string label;
    // The page's last change when the configuration would not take it.
    Fast::Tavro::PageSaveFailure saveFailure;
};

}  // namespace SondrelFrontend
