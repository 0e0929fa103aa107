#pragma once

#include "fast/tavro/settings/effects_settings.h"
#include "fast/tavro/settings/window/mxao_settings_description.h"

namespace Fast::Tavro {

struct ImmerseModuleTable;

// The description behind the module's table; null without a module or description.
const MxaoSettingsDescription* MxaoSettingsDescriptionOf(const ImmerseModuleTable* module);

// The MXAO controls drawn from the description; nothing for null, and one line for a description
// that fails MxaoSettingsDescriptionValid. True when a field changed.
bool DrawMxaoSettingsFrom(const MxaoSettingsDescription* description, EffectsSettings& effects);
// The credits separator and paragraphs; nothing for a null or invalid description.
void DrawMxaoCreditsFrom(const MxaoSettingsDescription* description);

}  // namespace Fast::Tavro
