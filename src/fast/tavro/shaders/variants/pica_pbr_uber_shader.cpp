/*
 * Assembles the PBR parts of the uber program from the shared GLSL texts, turning per-draw choices
 * into run-time branches. The prelude prepares coordinates before texture sampling, and the body
 * shades the combiner output. Both sit inside their own "if", so a variable that must outlive its
 * braces is declared in the hoisted text, which has to precede them.
 */
#include "fast/tavro/shaders/variants/pica_pbr_uber_shader.h"

#include <array>

#include "fast/tavro/shaders/variants/pica_glsl_declaration_hoisting.h"
#include "fast/tavro/shaders/variants/pica_pbr_seam_shader_library.h"
#include "fast/tavro/shaders/variants/pica_pbr_shader_texts.h"

namespace Fast::Renderer3ds {

namespace {

// These are set in the prelude but read in the body, so they cannot stay local to the prelude's
// braces.
constexpr std::array<std::string_view, 9> kGeometryNames{
    "pbr_geometric_normal", "pbr_view",       "pbr_tangent", "pbr_bitangent", "pbr_valid_frame",
    "pbr_gradient_x",       "pbr_gradient_y", "pbr_uv",      "pbr_relief"};
constexpr std::array<std::string_view, 2> kSeamNames{"pbr_seam", "pbr_seam_channels"};
// The debug view reads this and pbr_roughness after the body's braces have closed.
constexpr std::array<std::string_view, 1> kNormalNames{"pbr_normal"};
constexpr std::array<std::string_view, 2> kMaterialNames{"pbr_roughness", "pbr_albedo"};
constexpr std::array<std::string_view, 3> kSceneNames{"pbr_gi_radiance", "pbr_ao_response", "pbr_reflectivity"};

// "    if (<condition>) {\n" <text> "    }\n"
std::string Guarded(const std::string& condition, std::string_view text) {
    std::string out = "    if (" + condition + ") {\n";
    out.append(text).append("    }\n");
    return out;
}

}  // namespace

// Controls are pasted unbracketed beside "!", "==" and "?", so each must be a name or a bracketed
// expression: with "a || b", the "!" would negate only a.
PicaPbrUberShader BuildPicaPbrUberShader(const PicaPbrUberControls& controls, bool fragment_lighting, bool seams) {
    const PicaPbrShaderBlocks& blocks = PicaPbrBlocks();
    const std::string& s = controls.texture_slot;
    const std::string& p = controls.projective;
    const std::string& f = controls.fragment_lighting;

    PicaPbrUberShader shader;
    shader.declarations.append(PicaPbrMaterialBindings()).append(PicaPbrFunctions());
    if (seams) shader.declarations.append(PicaPbrSeamShaderLibrary());
    if (fragment_lighting) shader.declarations.append(PicaPbrSpotFunction());

    std::string& hoisted = shader.hoisted;
    // Zero values keep both defined when the enabling branch is not taken.
    hoisted = "    vec2 pbr_native_coordinate = vec2(0.0);\n    vec2 pbr_native_uv = vec2(0.0);\n";

    std::string& prelude = shader.prelude;
    prelude = "    if (" + controls.enabled + ") {\n";
    prelude.append(blocks.tint_line);
    if (fragment_lighting) prelude.append(Guarded(f, blocks.fragment_lighting_colors));
    prelude += "    pbr_native_coordinate = " + s + " == 0u ? pica_texcoord0 : " + s +
               " == 1u ? pica_texcoord1 : pica_texcoord2;\n    pbr_native_uv = " + p +
               " ? vec2(pica_texcoord0.x / pica_texcoord0_w, 1.0 - pica_texcoord0.y / pica_texcoord0_w)\n"
               "        : vec2(pbr_native_coordinate.x, 1.0 - pbr_native_coordinate.y);\n";
    prelude += HoistPicaGlslDeclarations(blocks.geometry, kGeometryNames, hoisted);
    // Writes the relief shift back so that later reads of the texture coordinate see it, undoing
    // the flip and the projection. Projective (2, 1) with w 4 gives uv (0.5, 0.75), and the
    // reverse restores (2, 1).
    prelude += "    if (pbr_relief && any(notEqual(pbr_uv, pbr_native_uv))) {\n        vec2 pbr_relief_coordinate = " +
               p + " ? vec2(pbr_uv.x, 1.0 - pbr_uv.y) * pica_texcoord0_w : vec2(pbr_uv.x, 1.0 - pbr_uv.y);\n        if (" +
               s + " == 0u) pica_texcoord0 = pbr_relief_coordinate;\n        else if (" + s +
               " == 1u) pica_texcoord1 = pbr_relief_coordinate;\n        else pica_texcoord2 = pbr_relief_coordinate;\n    }\n";
    if (seams) prelude += Guarded(controls.seams, HoistPicaGlslDeclarations(PicaPbrSeamBlendBlock(), kSeamNames, hoisted));
    prelude += "    }\n";

    std::string& body = shader.body;
    body = "    if (" + controls.enabled + ") {\n";
    body += HoistPicaGlslDeclarations(blocks.normal_orm, kNormalNames, hoisted);
    if (seams) body += Guarded(controls.seams, PicaPbrSeamWeightBlock());
    body += HoistPicaGlslDeclarations(blocks.material, kMaterialNames, hoisted);
    if (seams) body += Guarded(controls.seams, PicaPbrSeamEmissionBlock());
    body.append(blocks.emission);
    if (fragment_lighting) {
        // Takes the place of both fixed reference blocks, as fragment lighting is known only at
        // run time here: when it is on, both flags are false.
        body += "    bool pbr_baked_reference = !" + f +
                " && pica_surface.baked_reference_up.w != 0.0;\n    bool pbr_unlit_reference = pbr_baked_reference || (!" + f +
                " && (pica_surface.control.w & 1u) != 0u && pica_surface.control.x == 0u);\n";
        body.append(blocks.native_direct_head).append(f).append(blocks.native_direct_tail);
        body += "    if (" + f + ") {\n";
        body.append(blocks.fragment_loop_head);
        body += "        if (" + controls.spot + ") {\n";
        body.append(blocks.spot_attenuation);
        body += "        }\n";
        body.append(blocks.fragment_loop_tail);
        body += "    } else {\n";
        body.append(blocks.vertex_lights);
        body += "    }\n";
    } else {
        body.append(blocks.baked_reference);
        // With no fragment lighting in the program, "false" completes the open condition and
        // control.x alone picks the gain.
        body.append(blocks.native_direct_head).append("false").append(blocks.native_direct_tail);
        body.append(blocks.vertex_lights);
    }
    body += HoistPicaGlslDeclarations(blocks.scene, kSceneNames, hoisted);
    body += "    }\n";
    shader.debug_view = blocks.debug_view;
    return shader;
}

}  // namespace Fast::Renderer3ds
