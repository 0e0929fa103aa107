#pragma once

#include "fast/tavro/settings/window/mxao_settings_description.h"

namespace immerse_double {

// The settings-page description the stand-in module hands out: every text names the control it
// belongs to, so a page drawn from it shows where each label came from.
const Fast::Tavro::MxaoSettingsDescription& SettingsDescription();

}  // namespace immerse_double
