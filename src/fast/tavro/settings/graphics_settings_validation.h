#pragma once

#include <vector>

#include "fast/tavro/settings/graphics_settings.h"
#include "fast/tavro/settings/graphics_settings_issue.h"

namespace Fast::Tavro {

// The corrected settings and one issue per correction, in the order the checks ran.
struct GraphicsSettingsValidation {
    GraphicsSettings Settings;
    std::vector<GraphicsSettingsIssue> Issues;

    // True when every issue is a correction (also when there is none).
    bool Accepted() const;
};

}  // namespace Fast::Tavro
