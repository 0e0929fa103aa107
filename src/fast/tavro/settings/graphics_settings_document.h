#pragma once

// The "Graphics" settings document: the only way settings cross into and out of JSON. Not available
// in this build: every function throws std::runtime_error
// "the graphics settings document is not available in this build".

#include <nlohmann/json_fwd.hpp>

#include "fast/tavro/settings/graphics_settings.h"
#include "fast/tavro/settings/graphics_settings_load_result.h"

namespace Fast::Tavro {

nlohmann::json SerializeGraphicsSettings(const GraphicsSettings& settings);

// Decodes over `base` and normalises the result.
GraphicsSettingsLoadResult DeserializeGraphicsSettings(const nlohmann::json& document, GraphicsSettings base);

// The same decoder without normalisation, for documents whose values must come back as recorded.
GraphicsSettingsLoadResult DeserializeGraphicsSettingsFields(const nlohmann::json& document,
                                                             GraphicsSettings defaults);

}  // namespace Fast::Tavro
