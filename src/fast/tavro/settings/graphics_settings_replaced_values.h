#pragma once

// Names each value of a "Graphics" document that normalisation replaced, with what was there and what
// is used, so that a hand-edited file with many values out of range reads as a list of its keys.

#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "fast/tavro/settings/graphics_settings_issue.h"

namespace Fast::Tavro::SettingsDocument {

// `read` is the document as it was read, `ranged` the same after validation's range steps alone and
// `used` after all of validation (an Authentic reset included). One corrected issue per value whose
// `used` form differs from `read`, on its key path ("Graphics.AA.TAA.Sharpness", a list element as
// "Graphics.Effects.Toon.RimTint[0]"), except where an issue of `named` already covers the key.
std::vector<GraphicsSettingsIssue> ReplacedValueIssues(const nlohmann::json& read, const nlohmann::json& ranged,
                                                       const nlohmann::json& used,
                                                       const std::vector<GraphicsSettingsIssue>& named);

}  // namespace Fast::Tavro::SettingsDocument
