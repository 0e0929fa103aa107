/*
 * Clears a draw's rim vectors, then fills them according to the light source if the settings pass;
 * the third element of `rim` carries the mode: 0 off, 1 own colour and direction, 2 scene lights.
 */
#include "fast/tavro/shaders/variants/pica_surface_rim_assignment.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Fast::Renderer3ds {

namespace {

bool Within(float value, float low, float high) { return std::isfinite(value) && value >= low && value <= high; }

// Every range applies to both sources, so a bad colour or azimuth also switches off a scene-light
// rim.
bool Valid(const PicaRimLightSettings& s) {
    const auto source = static_cast<std::uint8_t>(s.source);
    return Within(s.intensity, 0.0f, 8.0f) && s.intensity != 0.0f && Within(s.sharpness, 1.0f, 16.0f) &&
           Within(s.azimuth, -180.0f, 180.0f) && Within(s.coverage, 0.0f, 1.0f) && source <= 1 &&
           std::all_of(s.color.begin(), s.color.end(), [](float c) { return Within(c, 0.0f, 1.0f); });
}

}  // namespace

void AssignPicaSurfaceRim(PicaSurfaceLightingUniforms& uniforms, const PicaRimLightSettings& settings) {
    uniforms.rim = {};
    uniforms.rim_color = {};
    uniforms.rim_direction = {};
    if (!settings.enabled || !Valid(settings)) return;
    uniforms.rim[0] = settings.intensity;
    uniforms.rim[1] = settings.sharpness;
    if (settings.source == PicaRimLightSource::SceneLights) {
        uniforms.rim[2] = 2.0f;
        return;
    }
    uniforms.rim[2] = 1.0f;
    uniforms.rim[3] = settings.coverage;
    uniforms.rim_color = {settings.color[0], settings.color[1], settings.color[2], 0.0f};
    // The angle runs from +y towards +x: 0 degrees gives (0, 1), 90 gives (1, 0).
    const float a = settings.azimuth * 3.1415927f / 180.0f;
    uniforms.rim_direction = {std::sin(a), std::cos(a), 0.0f, 0.0f};
}

}  // namespace Fast::Renderer3ds
