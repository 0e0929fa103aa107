#pragma once

// The shadow receivers an instrumented fragment program may declare: the directional receiver (the
// virtual shadow-map lookup, its filter and the contact-shadow term) and the point receiver (the cube
// face atlas lookup with its tent filter).

#include <cstdint>
#include <string_view>

#include "fast/tavro/shaders/variants/pica_shadow_shader_text.h"
#include "tavro_native/shader/pica_shader_hook_layout.h"

namespace Fast::Tavro {

// Not enabled: status 0, no text, the input key. Status 1 when the program does not qualify; else the
// receiver declarations with status 3 (fragment lighting) or 2 (the generic lighting extension of a
// program that uses its rounded primary colour) and a key folded from the input key and the kind.
PicaShadowShaderText BuildPicaDirectionalShadowLightingInstrumentation(std::uint64_t key, bool enabled,
                                                                       const Renderer3ds::PicaShaderHookLayout& hooks);

// The directional receiver: atlas at binding 10 (the older keyframe's atlas at 11 when
// PICA_VSM_LAYOUT_ATLASES is defined), the std140 block PicaVirtualShadowReceiver (binding 12,
// instance pica_vsm; receiver.w holds the light mask), the contact-shadow image at 29, then
// pica_vsm_visibility, tavro_contact_shadow_visibility and tavro_directional_shadow_visibility. The
// includer declares vec3 pica_view. The same text on every call.
std::string_view PicaDirectionalShadowLightingDeclarations();

}  // namespace Fast::Tavro

namespace Fast::Renderer3ds {

// Declares the point shadow atlas (binding 27), the face tables and pica_point_shadow, which returns
// the visibility (1 lit) of a fragment from its light's atlas row `slot` (negative: none). The includer
// declares the pica_surface block with point_shadow and point_shadow_atlas. The same text on every call.
std::string_view PointShadowReceiverShader();

}  // namespace Fast::Renderer3ds
