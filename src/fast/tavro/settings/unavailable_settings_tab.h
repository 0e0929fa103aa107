#pragma once

#include <memory>

#include "fast/tavro/settings/graphics_settings_panel.h"

namespace Fast::Tavro {

// A settings page whose subsystem this build lacks: it draws the one line it is given. The texts
// must outlive the tab (string literals).
std::shared_ptr<GraphicsSettingsPanelTab> CreateUnavailableSettingsTab(const char* label, const char* group,
                                                                       const char* line);

}  // namespace Fast::Tavro
