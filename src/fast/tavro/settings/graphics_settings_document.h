#pragma once

// The "Graphics" settings document: the only way settings cross into and out of JSON. Readers start
// from base settings and never fail for bad data: whatever cannot be read keeps its base value and
// becomes an issue of the result.

#include <nlohmann/json_fwd.hpp>

#include "fast/tavro/settings/graphics_settings.h"
#include "fast/tavro/settings/graphics_settings_load_result.h"

namespace Fast::Tavro {

// The complete document; pure and deterministic, so that two values compare through it.
nlohmann::json SerializeGraphicsSettings(const GraphicsSettings& settings);

// Decodes over `base` and normalises the result.
GraphicsSettingsLoadResult DeserializeGraphicsSettings(const nlohmann::json& document, GraphicsSettings base);

// A change merged into settings: `document` is the settings with `change` merged in, decoded as above. A
// change that names no "Preset" over Authentic settings is told which of its edits that preset's reset
// replaced, as a hand-edited block without one is.
GraphicsSettingsLoadResult DeserializeGraphicsSettingsChange(const nlohmann::json& document,
                                                             const nlohmann::json& change, GraphicsSettings base);

// The same decoder without normalisation, for documents whose values must come back as recorded.
GraphicsSettingsLoadResult DeserializeGraphicsSettingsFields(const nlohmann::json& document,
                                                             GraphicsSettings defaults);

// `base` in the window the launcher opens the run with: it writes the window keys of the older layout
// ("Window.Fullscreen.Enabled" false, "Window.Width", "Window.Height") on every start, before the settings
// load. `base` unchanged when the keys hold no windowed size.
GraphicsSettings WithLaunchWindow(const nlohmann::json& root, GraphicsSettings base);

// `root` is the whole configuration as nested objects. Its "Graphics" member, whatever it holds, is
// decoded with normalisation; without one the settings of the older "Window" and "CVars" keys are
// migrated (Loaded stays false when there is nothing to migrate).
GraphicsSettingsLoadResult LoadGraphicsSettingsConfig(const nlohmann::json& root, GraphicsSettings base);

// Whether settings may be written back: only when the stored block was not left unread for a newer
// schema and no developer override shapes the settings.
bool ShouldPersistGraphicsSettings(bool preservedNewerSchema, bool overridesActive);

}  // namespace Fast::Tavro
