#pragma once

#include <string>

#include "fast/tavro/settings/graphics_settings_validation.h"

namespace SettingsUi {

// "Applied" or "Rejected", then one line per issue: "<path>: <message>".
std::string DescribeApply(const Fast::Tavro::GraphicsSettingsValidation& validation);

}  // namespace SettingsUi
