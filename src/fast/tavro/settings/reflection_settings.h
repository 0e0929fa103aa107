#pragma once

#include <cstdint>
#include <vector>

#include "fast/tavro/settings/reflection_material_rule.h"

namespace Fast::Tavro {

enum class ReflectionMode : std::uint8_t {
    Off = 0,
    HiZ = 1,
    FidelityFXSSSR = 2,
};

// Section "Effects.Reflections".
struct ReflectionSettings {
    ReflectionMode Mode = ReflectionMode::Off;
    float Strength = 0.65f;
    float MaxDistance = 1500.0f;
    float Thickness = 8.0f;
    float EdgeFade = 0.08f;
    std::uint8_t MaxSteps = 40;
    float RoughnessBias = 0.0f;
    // 0 none, 1 material reflectivity and weight, 2 roughness proxy, 3 filtered hit colour,
    // 4 hit confidence.
    std::uint8_t DebugView = 0;
    bool Water = true;
    std::vector<ReflectionMaterialRule> Materials;  // in document order
};

}  // namespace Fast::Tavro
