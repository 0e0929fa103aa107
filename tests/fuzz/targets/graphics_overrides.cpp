// The developer environment variables that override a run's graphics settings.

#include <map>
#include <optional>
#include <string>

#include "fast/tavro/settings/graphics_settings.h"
#include "fast/tavro/settings/graphics_settings_environment_overrides.h"
#include "fuzz_targets.h"

namespace tavro_fuzz_graphics_overrides {

// Lines of NAME=VALUE; the variables of the override list named so are set, the others not.
TAVRO_FUZZ_TARGET(graphics_environment) {
    std::map<std::string, std::string> variables;
    std::string line(reinterpret_cast<const char*>(data), size);
    for (std::size_t start = 0; start <= line.size();) {
        const std::size_t end = std::min(line.find('\n', start), line.size());
        const std::string entry = line.substr(start, end - start);
        const std::size_t equals = entry.find('=');
        if (equals != std::string::npos) variables[entry.substr(0, equals)] = entry.substr(equals + 1);
        start = end + 1;
    }
    const Fast::Tavro::GraphicsEnvironmentLookup lookup = [&variables](const char* name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        if (found == variables.end()) return std::nullopt;
        return found->second;
    };
    Fast::Tavro::GraphicsSettings settings;
    Fast::Tavro::HasGraphicsSettingsOverride(lookup);
    Fast::Tavro::GraphicsOverrideAsks(lookup, settings);
    Fast::Tavro::ApplyGraphicsSettingsOverrides(settings, lookup);
}

}  // namespace tavro_fuzz_graphics_overrides
