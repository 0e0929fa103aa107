#pragma once

#include <string_view>

namespace TavroNativeGame {

// The procedural texture evaluated at run time from a "PicaProcTexProgram" ("uvec4 registers[2];
// uvec4 lut[224];"): "vec4 pica_proctex_evaluate(vec2 coordinates, vec2 derivative)" and its "pt_*"
// helpers. The including text defines PT as the program's expression (for example
// "#define PT fragment_uniforms.proctex_program") around it. Table words decode with integer
// operations only, so every value equals the constant the specialised sampler writes for it.
extern const std::string_view kTavroPicaProcTexEvaluatorGlsl;

}  // namespace TavroNativeGame
