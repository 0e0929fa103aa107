#pragma once

#include "tavro_native/pica/pica_native_light_binding.h"

namespace Fast::Renderer3ds {

// Shadow strength 0..1 of the scene's main light: the tracked caster's strength when it is the main
// light, else a smoothstep of its elevation above `up`, none at 1 degree and full from 8 degrees.
float PicaSceneMainShadowStrength(const PicaSceneDirectionalLights& lights, const PicaSceneDirectionalLight& main);

// Luminance with negative channels clamped to 0.
float PicaSceneLightLuminance(const std::array<float, 3>& colour);

// Bright and finite colour, finite direction of some length.
bool IsPicaSceneLightUsable(const PicaSceneDirectionalLight& light);

}  // namespace Fast::Renderer3ds
