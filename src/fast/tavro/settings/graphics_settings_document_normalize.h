#pragma once

#include "fast/tavro/settings/graphics_settings_load_result.h"

namespace Fast::Tavro::SettingsDocument {

// Validates the result's settings with every capability available. Reports "out-of-range settings
// normalized" when that changed the document, followed by the validation's own issues.
void Normalize(GraphicsSettingsLoadResult& result);

}  // namespace Fast::Tavro::SettingsDocument
