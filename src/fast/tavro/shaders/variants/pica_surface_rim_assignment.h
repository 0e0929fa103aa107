#pragma once

// Writes the rim light members of a draw's surface lighting block. Invalid settings leave them zero,
// which switches both rim terms off.

#include "fast/tavro/shaders/variants/pica_surface_lighting_uniforms.h"
#include "tavro_native/scene/pica_scene_light_settings.h"

namespace Fast::Renderer3ds {

void AssignPicaSurfaceRim(PicaSurfaceLightingUniforms& uniforms, const PicaRimLightSettings& settings);

}  // namespace Fast::Renderer3ds
