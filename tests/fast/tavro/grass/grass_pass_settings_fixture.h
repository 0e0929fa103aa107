#pragma once

// The settings the grass pass tests on lavapipe run with: medium quality, room for 20,000 blades
// within 2,000 units, and one source of rule 3 on the given texture.

#include <cstdint>

#include "fast/tavro/settings/interactive_grass_settings.h"

namespace grass_test {

inline Fast::Tavro::InteractiveGrassSettings OneSourceSettings(std::uint64_t texture) {
    Fast::Tavro::InteractiveGrassSettings settings;
    settings.Quality = Fast::Tavro::GrassQuality::Medium;
    settings.Budget.MaxInstancesPerRoom = 20000;
    settings.Budget.DrawDistance = 2000.0f;
    settings.Sources.resize(1);
    settings.Sources[0].RuleId = 3;
    settings.Sources[0].Target.Rgba8Hash = texture;
    return settings;
}

}  // namespace grass_test
