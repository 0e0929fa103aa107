#pragma once

#include "fast/tavro/effects/reflections/hiz_water_uniforms.h"

namespace Fast::Tavro {

// Conservative: false only when every water box (and the water map's box, which also tests the far
// distance) lies wholly outside one side of the view frustum. True without a view matrix.
bool HiZWaterPossiblyInView(const HiZWaterMatrix* view, const HiZWaterMatrix& projection, float farDistance,
                            const Renderer3ds::PicaSceneWaterBodies* bodies, const Renderer3ds::PicaWaterMap* map);

}  // namespace Fast::Tavro
