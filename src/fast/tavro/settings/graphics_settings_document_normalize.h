#pragma once

#include "fast/tavro/settings/graphics_settings_load_result.h"

namespace Fast::Tavro::SettingsDocument {

// Validates the result's settings with every capability available. Reports "out-of-range settings
// normalized" when that corrected a value, followed by the validation's own issues. The lighting model
// taken as its physically based form corrects none, nor does an Authentic reset the result already
// reports (`authenticResetSaid`): either only marks the result Changed.
void Normalize(GraphicsSettingsLoadResult& result, bool authenticResetSaid = false);

}  // namespace Fast::Tavro::SettingsDocument
