/*
 * Rates how strongly the main light casts shadows, from 0 to 1. A main light that is the tracked
 * caster takes the tracked strength; otherwise an unusable light gives 0 and a usable one is faded
 * by its elevation.
 */
#include "fast/pica/pica_scene_main_shadow_strength.h"

#include <algorithm>
#include <cmath>

namespace Fast::Renderer3ds {

float PicaSceneLightLuminance(const std::array<float, 3>& c) {
    return 0.2126f * std::max(c[0], 0.0f) + 0.7152f * std::max(c[1], 0.0f) + 0.0722f * std::max(c[2], 0.0f);
}

bool IsPicaSceneLightUsable(const PicaSceneDirectionalLight& light) {
    const float luminance = PicaSceneLightLuminance(light.colour);
    const auto& d = light.direction;
    const float squared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    return std::isfinite(luminance) && luminance > 1e-6f && std::isfinite(squared) && squared > 1e-6f;
}

float PicaSceneMainShadowStrength(const PicaSceneDirectionalLights& lights, const PicaSceneDirectionalLight& main) {
    if (lights.caster != 0 && lights.caster == main.source) {
        // clamp would pass NaN through, so it is replaced by full strength first.
        if (std::isnan(lights.strength)) return 1.0f;
        return std::clamp(lights.strength, 0.0f, 1.0f);
    }
    if (!IsPicaSceneLightUsable(main)) return 0.0f;
    const auto& a = lights.up;
    const float upLength = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    float x = 0.0f;
    if (!std::isfinite(upLength) || !(upLength > 1e-6f)) {
        // Without a usable up vector the light counts as straight overhead: x is about 8.07,
        // clamped to 1.
        x = 0.9825476f / 0.1217207f;
    } else {
        const auto& d = main.direction;
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        const float along = (d[0] * a[0] + d[1] * a[1] + d[2] * a[2]) / length;
        // Sine of the elevation, rescaled from 1..8 degrees to 0..1. At 4 degrees, (0.06976 -
        // 0.01745) / 0.12172 = 0.43, which the smoothstep turns into about 0.40.
        x = (along / upLength - 0.0174524f) / 0.1217207f;
    }
    x = std::clamp(x, 0.0f, 1.0f);
    return x * x * (3.0f - 2.0f * x);
}

}  // namespace Fast::Renderer3ds
