#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "fast/tavro/settings/graphics_settings.h"

namespace Fast::Tavro {

// The value of an environment variable, or nothing when it is not set.
using GraphicsEnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

GraphicsEnvironmentLookup ProcessEnvironmentLookup();

// The developer variables whose mere presence keeps a run's settings out of the configuration file.
extern const std::array<const char*, 38> kGraphicsSettingsOverrideVariables;

// True when any variable of the list above is set, whatever its value.
bool HasGraphicsSettingsOverride(const GraphicsEnvironmentLookup& environment);

// Applies the override variables to the settings in a fixed order (a later variable overwrites an
// earlier one in the same field); values that are not accepted are ignored one by one. True when
// at least one variable took effect.
bool ApplyGraphicsSettingsOverrides(GraphicsSettings& settings,
                                    const GraphicsEnvironmentLookup& environment);

}  // namespace Fast::Tavro
