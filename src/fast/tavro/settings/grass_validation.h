#pragma once

#include <vector>

#include "fast/tavro/settings/graphics_settings_issue.h"
#include "fast/tavro/settings/interactive_grass_settings.h"

namespace Fast::Tavro::Validation {

// The grass the renderer uses: field ranges (silently; a quality level left without its budget gets
// the level's values), then the mask rules (at most 256, each
// normalised, those without a full target or repeating an earlier target removed), then the
// source rules (at most 256, unique identities, each normalised). Issues use the paths of
// "Graphics.Grass".
void ValidateGrassSettings(InteractiveGrassSettings& grass,
                           std::vector<GraphicsSettingsIssue>& issues);

}  // namespace Fast::Tavro::Validation
