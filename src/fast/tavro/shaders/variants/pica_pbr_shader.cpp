/*
 * Assembles the pieces of the physically based variant by appending fixed GLSL blocks in an order
 * set by the options. The layout supplies the coordinate name and sampling mode of the material's
 * texture unit, which are checked before any text is built. Blocks read names declared by earlier
 * ones, so the append order must be kept.
 */
#include "fast/tavro/shaders/variants/pica_pbr_shader.h"

#include "fast/tavro/shaders/variants/pica_pbr_seam_shader_library.h"
#include "fast/tavro/shaders/variants/pica_pbr_shader_texts.h"

namespace Fast::Renderer3ds {

std::optional<PicaPbrShader> BuildPicaPbrShader(const PicaShaderHookLayout& layout, const PicaPbrShaderOptions& options) {
    if (options.texture_slot > 2) return std::nullopt;
    const PicaShaderTextureCoordinate unit = layout.texture_coordinates[options.texture_slot];
    // The coordinate limit also keeps '0' + coordinate a single digit: 1 gives pica_texcoord1.
    if (unit.coordinate > 2 || (unit.mode != 1 && unit.mode != 2)) return std::nullopt;
    const bool projective = unit.mode == 2;
    const bool fragment_lighting = options.fragment_lighting == 1;
    const bool seams = options.seams == 1;
    const std::string coordinate = std::string("pica_texcoord") + char('0' + unit.coordinate);
    const PicaPbrShaderBlocks& blocks = PicaPbrBlocks();

    PicaPbrShader shader;
    shader.declarations.append(PicaPbrMaterialBindings()).append(PicaPbrFunctions());
    if (seams) shader.declarations.append(PicaPbrSeamShaderLibrary());
    if (fragment_lighting && options.spot == 1) shader.declarations.append(PicaPbrSpotFunction());

    std::string& prelude = shader.prelude;
    prelude.append(blocks.tint_line);
    if (fragment_lighting) prelude.append(blocks.fragment_lighting_colors);
    // Saved under its own name, because the local declared further down hides the original
    // coordinate from later code.
    prelude.append("    vec2 pbr_native_coordinate = ").append(coordinate).append(";\n");
    prelude.append("    vec2 pbr_native_uv = ")
        .append(projective ? "vec2(pica_texcoord0.x / pica_texcoord0_w, 1.0 - pica_texcoord0.y / pica_texcoord0_w)"
                           : "vec2(" + coordinate + ".x, 1.0 - " + coordinate + ".y)")
        .append(";\n");
    prelude.append(blocks.geometry);
    prelude.append("    vec2 ").append(coordinate).append(" = pbr_native_coordinate;\n");
    // Undoes the flip and the divide: uv (0.5, 0.75) with w 2 returns to (1, 0.5). An unmoved uv
    // skips this round trip and keeps the exact native value.
    prelude.append("    if (pbr_relief && any(notEqual(pbr_uv, pbr_native_uv)))\n        ")
        .append(coordinate)
        .append(" = vec2(pbr_uv.x, 1.0 - pbr_uv.y)")
        .append(projective ? " * pica_texcoord0_w" : "")
        .append(";\n");
    if (seams) prelude.append(PicaPbrSeamBlendBlock());

    shader.coordinate_line = "        vec2 " + coordinate + " = pbr_native_coordinate;\n";

    std::string& body = shader.body;
    body.append(blocks.normal_orm);
    if (seams) body.append(PicaPbrSeamWeightBlock());
    body.append(blocks.material);
    if (seams) body.append(PicaPbrSeamEmissionBlock());
    body.append(blocks.emission);
    body.append(fragment_lighting ? blocks.unlit_reference : blocks.baked_reference);
    body.append(blocks.native_direct_head)
        .append(fragment_lighting ? "true" : "false")
        .append(blocks.native_direct_tail);
    if (fragment_lighting) {
        body.append(blocks.fragment_loop_head);
        // `spot` counts only within fragment lighting, matching the test that adds the spot
        // function to the declarations.
        if (options.spot == 1) body.append(blocks.spot_attenuation);
        body.append(blocks.fragment_loop_tail);
    } else {
        body.append(blocks.vertex_lights);
    }
    body.append(blocks.scene);
    // A view, unlike the other pieces, so the blocks' text must outlive the returned shader.
    shader.debug_view = blocks.debug_view;
    return shader;
}

}  // namespace Fast::Renderer3ds
