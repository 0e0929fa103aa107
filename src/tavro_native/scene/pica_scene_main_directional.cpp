#include "tavro_native/scene/pica_scene_main_directional.h"

#include <algorithm>

namespace Fast::Renderer3ds {

namespace {

bool CarriesLight(const PicaSceneDirectionalLight& light) {
    const auto& c = light.colour;
    const float luminance =
        0.2126f * std::max(c[0], 0.0f) + 0.7152f * std::max(c[1], 0.0f) + 0.0722f * std::max(c[2], 0.0f);
    const auto& d = light.direction;
    const float length_squared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    return luminance > 1e-6f && length_squared > 1e-6f;
}

}  // namespace

const PicaSceneDirectionalLight* FindPicaSceneMainDirectional(const PicaSceneDirectionalLights& lights) {
    if (lights.count == 0 || lights.count > lights.lights.size()) return nullptr;
    for (std::uint32_t i = 0; i < lights.count; ++i) {
        const PicaSceneDirectionalLight& light = lights.lights[i];
        if (light.source == lights.caster && CarriesLight(light)) return &light;
    }
    return nullptr;
}

}  // namespace Fast::Renderer3ds
