#pragma once

#include <array>
#include <vector>

namespace Fast::Tavro {

// One world-space segment; colour is linear RGBA with alpha as opacity.
struct WorldDebugLine {
    std::array<float, 3> from{};
    std::array<float, 3> to{};
    std::array<float, 4> color{};
};

// Lines to draw into the world; `width` is in pixels at a 720-pixel target and scales with the
// smaller target side, `hiddenOpacity` (0..1) dims the parts behind surfaces.
struct WorldDebugLineSet {
    std::vector<WorldDebugLine> lines;
    float width = 2.0f;
    float hiddenOpacity = 0.35f;
};

}  // namespace Fast::Tavro
