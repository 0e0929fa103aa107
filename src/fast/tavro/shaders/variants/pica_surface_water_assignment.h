#pragma once

// Writes the gameplay-water members of a draw's surface lighting block: the up to four water bodies
// that overlap the draw most, the water mode, the fixed optics and the ripple clock.

#include <array>

#include "fast/tavro/shaders/variants/pica_surface_lighting_uniforms.h"
#include "fast/tavro/shaders/variants/pica_surface_lighting_view.h"
#include "fast/tavro/shaders/water/pica_water_ring.h"
#include "tavro_native/pica/pica_native_light_binding.h"

namespace Fast::Renderer3ds {

inline constexpr float kPicaSurfaceWaterClockPeriod = 3600.0f;

// `rings` null leaves `water_rings` as it was.
void AssignPicaSurfaceWater(PicaSurfaceLightingUniforms& uniforms, const PicaSurfaceLightingView& view,
                            const PicaSceneWaterBodies& bodies, const std::array<float, 3>& box_min,
                            const std::array<float, 3>& box_max, float time_seconds, bool whole_water,
                            const std::array<PicaWaterRing, 16>* rings);

}  // namespace Fast::Renderer3ds
