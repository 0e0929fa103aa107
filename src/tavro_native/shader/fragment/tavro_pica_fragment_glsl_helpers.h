#pragma once

// Fixed GLSL texts of the generated fragment programs. They never vary with the draw, so equal
// configurations give identical sources.

#include <string_view>

namespace TavroNativeGame::FragmentGlsl {

// "#version 450" and the inputs from the vertex stage.
extern const std::string_view kInputs;
// "PicaFragmentUniforms" up to "shadow_bias_linear"; the parametric members and the closing line follow.
extern const std::string_view kUniformBlockCommon;
extern const std::string_view kUniformBlockParametric;
extern const std::string_view kUniformBlockEnd;
// Parametric programs: the lighting and procedural-texture program structures.
extern const std::string_view kParametricStructures;
// "byteround3", "byteround1" and "pica_texture_lod".
extern const std::string_view kRoundingAndLod;
// Shadow 2D comparison sampling of texture 0 (an unsigned-integer texture).
extern const std::string_view kShadowComparison;
// Read-modify-write of the shadow storage image.
extern const std::string_view kShadowUpdate;
// The shadow storage image loop of main.
extern const std::string_view kShadowOutput;
// Parametric programs: "pica_sample_proctex" after the procedural evaluator.
extern const std::string_view kParametricProcTexSample;
// Parametric programs: "pica_native_texture0" for a shadow or a general texture 0.
extern const std::string_view kNativeTexture0Shadow;
extern const std::string_view kNativeTexture0General;
// Parametric programs: "pica_native_texture3" and "pica_native_texture".
extern const std::string_view kNativeTexture;
// Main's opening lines.
extern const std::string_view kPrologue;

}  // namespace TavroNativeGame::FragmentGlsl
