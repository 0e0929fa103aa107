#pragma once

#include "tavro_native/pica/pica_native_light_binding.h"

namespace Fast::Renderer3ds {

// The scene's main, shadow-casting directional light of a snapshot: the entry named by `caster` when it
// carries visible light along a real direction. No energy-based choice among the other entries is made
// here, so a snapshot without a usable caster answers none, as does one with 0 or more than 2 lights.
const PicaSceneDirectionalLight* FindPicaSceneMainDirectional(const PicaSceneDirectionalLights& lights);

}  // namespace Fast::Renderer3ds
