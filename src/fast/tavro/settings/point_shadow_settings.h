#pragma once

#include <cstdint>

namespace Fast::Tavro {

enum class PointShadowMode : std::uint8_t {
    Off = 0,
    CubeMaps = 1,
};

// Section "Effects.PointShadows".
struct PointShadowSettings {
    PointShadowMode Mode = PointShadowMode::Off;
    std::uint32_t Resolution = 512;  // size of each cube face
    std::uint8_t MaxLights = 4;
    float Range = 1.0f;  // fraction of the light radius
    float Strength = 1.0f;
};

}  // namespace Fast::Tavro
