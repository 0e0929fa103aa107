#pragma once

// Fills the surface lighting block of one draw from its vertex uniforms, the guest's light assignment,
// the scene environment and the frame's view. Runs for every eligible draw on the render thread, so it
// works on fixed arrays and allocates nothing.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "fast/tavro/shaders/lighting/pica_point_shadow_assignment.h"
#include "fast/tavro/shaders/variants/pica_surface_lighting_uniforms.h"
#include "fast/tavro/shaders/variants/pica_surface_lighting_view.h"
#include "tavro_native/pica/pica_native_light_binding.h"
#include "tavro_native/scene/pica_environment_lighting.h"
#include "tavro_native/shader/vertex/pica_vertex_shader_hook_layout.h"

namespace Fast::Renderer3ds {

// Empty when the layouts are not available, a register read fails, a snapshot or the environment holds
// more lights than the block carries, a point light names a group above 3, or a view is needed and
// absent; the draw then goes without surface lighting.
std::optional<PicaSurfaceLightingUniforms> BuildPicaSurfaceLightingUniforms(
    const PicaVertexShaderHookLayout& layout, std::uint32_t boolean_mask, std::span<const std::uint8_t> float_uniforms,
    const PicaNativeLightBinding& binding, const PicaEnvironmentLighting& environment,
    const PicaSurfaceLightingView* view, const PicaPointShadowAssignment* shadows);

// Linear colour of the key light: the authored one, or tinted by the scene's main directional light
// when the key follows the scene (black when the scene has no usable main light).
std::array<float, 3> ResolvePicaEnvironmentKeyColor(const PicaEnvironmentLighting& environment,
                                                    const PicaSceneDirectionalLights* directional);

// How much a sun-like light is left at its height over the horizon: it fades out over the last 4
// degrees. 1 for a black light or a degenerate direction.
float PicaSurfaceHorizonFade(const std::array<float, 3>& color, const std::array<float, 3>& direction,
                             const std::array<float, 3>& up);

}  // namespace Fast::Renderer3ds
