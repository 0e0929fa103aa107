#pragma once

#include <cstdint>

namespace Fast::Tavro {

enum class GlobalIlluminationMode : std::uint8_t {
    Off = 0,
    BrixelizerGI = 1,
    ScreenSpaceGI = 2,
};

// Working resolution of the technique, and work scale of the screen-space pass (factor 2 or 4).
enum class GlobalIlluminationResolution : std::uint8_t {
    Half = 0,
    Quarter = 1,
};

// Section "Effects.GlobalIllumination.ScreenSpace"; radius and thickness are scene units.
struct GlobalIlluminationScreenSpaceSettings {
    std::uint8_t Sections = 1;
    std::uint16_t RadialCandidates = 20;
    std::uint16_t Sectors = 64;
    float Radius = 150.0f;
    float Thickness = 30.0f;
    bool Temporal = true;
    std::uint8_t FilterLevels = 2;
    bool Validation = false;
    GlobalIlluminationResolution WorkScale = GlobalIlluminationResolution::Quarter;
    float HighlightClamp = 0.0f;  // 0: no clamp
};

// Section "Effects.GlobalIllumination". The four source fields are gains of the bounced light.
struct GlobalIlluminationSettings {
    GlobalIlluminationMode Mode = GlobalIlluminationMode::Off;
    GlobalIlluminationResolution Resolution = GlobalIlluminationResolution::Half;
    float DiffuseIntensity = 1.0f;
    float SceneLight = 1.0f;
    float KeyLight = 1.0f;
    float DynamicLights = 1.0f;
    float SkyLight = 0.25f;
    bool Specular = false;
    float SpecularIntensity = 1.0f;
    GlobalIlluminationScreenSpaceSettings ScreenSpace;
};

}  // namespace Fast::Tavro
