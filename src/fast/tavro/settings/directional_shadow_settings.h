#pragma once

#include <cstdint>

namespace Fast::Tavro {

enum class DirectionalShadowMode : std::uint8_t {
    Off = 0,
    VirtualShadowMaps = 1,
};

// Section "Effects.DirectionalShadows.ContactShadows": screen-space contact shadows.
struct ContactShadowSettings {
    bool Enabled = false;
    std::uint8_t Length = 1;  // 0 short, 1 normal, 2 long
    float SurfaceThickness = 0.01f;
    float Opacity = 1.0f;
    float Blur = 1.0f;
    bool HalfResolution = true;
};

// Section "Effects.DirectionalShadows".
struct DirectionalShadowSettings {
    DirectionalShadowMode Mode = DirectionalShadowMode::Off;
    std::uint32_t Resolution = 2048;
    float MaximumDistance = 65536.0f;
    float DepthBiasConstant = 1.25f;
    float DepthBiasSlope = 1.75f;
    float Strength = 0.8f;
    std::uint8_t PcfRadius = 1;
    float NormalBias = 1.0f;  // shadow-map texels along the vertex normal
    ContactShadowSettings ContactShadows;
};

}  // namespace Fast::Tavro
