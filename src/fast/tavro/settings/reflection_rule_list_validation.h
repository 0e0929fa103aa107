#pragma once

#include <vector>

#include "fast/tavro/settings/graphics_settings_issue.h"
#include "fast/tavro/settings/reflection_material_rule.h"

namespace Fast::Tavro::Validation {

// At most 256 rules, unique non-zero identities (changed silently), slot masks of texture units 0
// to 2, reflectivity 0..1 and roughness 0.02..1 with the profile's value for a non-finite one.
void ValidateReflectionMaterialRules(std::vector<ReflectionMaterialRule>& rules,
                                     std::vector<GraphicsSettingsIssue>& issues);

}  // namespace Fast::Tavro::Validation
