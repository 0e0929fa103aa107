#pragma once

// The GLSL of fragment lighting inside a generated fragment shader: declarations placed before main and
// a body that leaves the lit sums in "primary_fragment_color" and "secondary_fragment_color".

#include <string>
#include <string_view>

#include "tavro_native/pica/shader_state/tavro_pica_shader_build_modes.h"

namespace TavroNativeGame {

struct TavroPicaDrawPacket;

// Both texts are cleared first and stay empty when lighting is off. `bump_expression` and
// `shadow_expression` are vec4 expressions (empty: no bump sample, no shadow sample). With `parametric`
// the lighting program is the uniform member "fragment_uniforms.lighting_program", whose structure
// the caller declares; otherwise it is a constant written into the text. Refuses (false, message in
// `error`) what the lighting configuration check refuses.
bool GenerateTavroPicaFragmentLightingSource(const TavroPicaDrawPacket& packet, std::string_view bump_expression,
                                             std::string_view shadow_expression, std::string& declarations,
                                             std::string& body, std::string* error,
                                             TavroPicaShaderBuildPurpose purpose, bool parametric);

namespace FragmentLightingText {

// The shortest decimal text that reads back as the same float, with ".0" added when it has neither
// "." nor "e"; a non-finite value becomes the largest float of its sign.
std::string FloatLiteral(float value);

}  // namespace FragmentLightingText

}  // namespace TavroNativeGame
