#pragma once

#include <cstdint>

#include "fast/tavro/settings/ambient_occlusion_settings.h"
#include "fast/tavro/settings/directional_shadow_settings.h"
#include "fast/tavro/settings/global_illumination_settings.h"
#include "fast/tavro/settings/point_shadow_settings.h"
#include "fast/tavro/settings/reflection_settings.h"
#include "fast/tavro/settings/toon_settings.h"

namespace Fast::Tavro {

// How guest surfaces are lit; the PBR variants add materials from material packs.
enum class SurfaceLightingMode : std::uint8_t {
    Native = 0,
    PerPixel = 1,
    PerPixelPBR = 2,
    NativePBR = 3,
};

// Section "Effects": every rendering effect.
struct EffectsSettings {
    SurfaceLightingMode SurfaceLighting = SurfaceLightingMode::Native;
    DirectionalShadowSettings DirectionalShadows;
    PointShadowSettings PointShadows;
    GlobalIlluminationSettings GlobalIllumination;
    AmbientOcclusionSettings AO;
    ReflectionSettings Reflections;
    ToonSettings Toon;
};

}  // namespace Fast::Tavro
