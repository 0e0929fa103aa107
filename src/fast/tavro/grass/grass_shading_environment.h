#pragma once

// The fixed-function lighting, depth mapping and fog of the draw a grass surface stands on, kept with
// each grass mesh so blades can match the ground. Plain data; the default is all zero.

#include <array>
#include <cstdint>

namespace Fast::Tavro {

struct GrassShadingLight {
    std::array<float, 3> direction{};  // world space
    std::array<float, 3> diffuse{};    // each 0..1
    std::array<float, 3> ambient{};    // each 0..1
    std::uint8_t enabled = 0;
};

struct GrassPicaDepthState {
    float scale = 0.0f;
    float offset = 0.0f;
    std::uint8_t wBuffer = 0;  // depth multiplied by w
    std::uint8_t enabled = 0;
};

struct GrassPicaFogEntry {
    float value = 0.0f;
    float difference = 0.0f;
};

struct GrassPicaFogState {
    std::array<float, 3> color{};  // each 0..1
    std::array<GrassPicaFogEntry, 128> table{};
    std::uint8_t enabled = 0;
    std::uint8_t flipDepth = 0;  // the fog coordinate is 1 - depth
};

struct GrassShadingEnvironment {
    std::array<GrassShadingLight, 3> lights{};  // the first `lightCount` are filled
    GrassPicaDepthState depth;
    GrassPicaFogState fog;
    std::uint8_t lightCount = 0;
};

}  // namespace Fast::Tavro
