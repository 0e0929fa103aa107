#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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

// A set TAVRO_GRAPHICS_* variable and the settings it asks for, named as SettingOfPath names them.
struct GraphicsOverrideAsk {
    std::string Variable;
    std::vector<std::string> Settings;
    bool operator==(const GraphicsOverrideAsk&) const = default;
};

// For each set TAVRO_GRAPHICS_* variable, in the order they apply: the settings it changes in `base`
// taken alone, or for one whose effect the settings document does not show (grass, the reflection
// profile, the MXAO debug view, the failed presentation apply) the setting it steers. A variable whose
// value is not accepted asks for nothing; so do the _AFTER_FRAMES ones, which have no effect but
// keeping the run's settings out of the file.
std::vector<GraphicsOverrideAsk> GraphicsOverrideAsks(const GraphicsEnvironmentLookup& environment,
                                                      const GraphicsSettings& base);

}  // namespace Fast::Tavro
