#pragma once

// The toon look as the shaders of passes that light surfaces themselves (the
// grass) read it: eight four-float vectors, laid out like the GLSL block of the
// same name.

#include <array>

#include "fast/tavro/settings/toon_settings.h"

namespace Fast::Tavro {

struct ToonSurfaceParameters {
    std::array<float, 4> control{};  // bands - 1 (of 2..6), band softness, saturation, custom bands
    std::array<float, 4> shadow{};   // shadow tint, shadow strength
    std::array<float, 4> rim{};      // rim tint, rim strength
    std::array<float, 4> flags{};    // toon on, 0, rim width, 0
    std::array<std::array<float, 4>, 2> levels{};
    std::array<std::array<float, 4>, 2> thresholds{};
};

ToonSurfaceParameters BuildToonSurfaceParameters(const ToonSettings& toon);

}  // namespace Fast::Tavro
