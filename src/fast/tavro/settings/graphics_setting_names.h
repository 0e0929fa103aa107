#pragma once

// How the lines about a change name its settings: "Graphics.<Section>", and inside "Effects"
// "Graphics.Effects.<Effect>", the grouping of the settings pages and of the README's table.

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "fast/tavro/settings/graphics_settings.h"

namespace Fast::Tavro {

// The setting a document path belongs to: "Graphics.AA.MsaaSamples" gives "Graphics.AA",
// "Graphics.Effects.AO.Mode" "Graphics.Effects.AO"; "Graphics" and other paths stay as they are.
std::string SettingOfPath(std::string_view path);

// The settings whose values differ, in key order. The schema version and the preset's name are no
// settings of their own: what a preset changes shows in the sections it changes.
std::vector<std::string> ChangedSettings(const GraphicsSettings& before, const GraphicsSettings& after);

// The settings a partial "Graphics" document (a schedule step) names, in key order, but its preset.
std::vector<std::string> SettingsNamedBy(const nlohmann::json& patch);

}  // namespace Fast::Tavro
