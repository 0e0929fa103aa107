#pragma once

// The shadow receivers an instrumented fragment program may declare. In this version neither shadow
// map is rendered: the directional receiver never applies and the point receiver never shadows.

#include <cstdint>
#include <string>
#include <string_view>

#include "tavro_native/shader/pica_shader_hook_layout.h"

namespace Fast::Tavro {

struct PicaDirectionalShadowLightingInstrumentation {
    std::string text;
    std::uint64_t key = 0;
    std::uint8_t status = 0;  // 0 not applied; 2 and 3 applied
};

PicaDirectionalShadowLightingInstrumentation BuildPicaDirectionalShadowLightingInstrumentation(
    std::uint64_t key, bool enabled, const Renderer3ds::PicaShaderHookLayout& hooks);

// The directional receiver's atlas (binding 10), its "PicaVirtualShadowReceiver" block (binding 12,
// instance pica_vsm, whose receiver.w holds the slot selection mask), the contact shadow texture
// (binding 29) and tavro_directional_shadow_visibility, which returns vec3(1.0).
std::string_view PicaDirectionalShadowLightingDeclarations();

}  // namespace Fast::Tavro

namespace Fast::Renderer3ds {

// Declares the point shadow atlas and pica_point_shadow, which returns 1.0.
std::string_view PointShadowReceiverShader();

}  // namespace Fast::Renderer3ds
