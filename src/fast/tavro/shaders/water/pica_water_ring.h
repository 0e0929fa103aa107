#pragma once

namespace Fast::Renderer3ds {

// One expanding ripple ring on a water plane; the surface-lighting and water uniform blocks copy it as a vec4.
struct PicaWaterRing {
    float x = 0.0f;
    float z = 0.0f;
    float birth = 0.0f;     // emission time on the ripple clock, seconds
    float strength = 0.0f;  // 0.2 to 1.4 when emitted; 0 marks an empty slot
};

static_assert(sizeof(PicaWaterRing) == 16);

}  // namespace Fast::Renderer3ds
