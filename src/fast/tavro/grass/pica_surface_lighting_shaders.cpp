/*
 * Builds GLSL source by joining fixed fragments with generated text. The vertex builder cuts the
 * draw's own program at two hook offsets, inserting declarations at the first and code at the
 * second, while the fragment builder writes its header and then picks one of four main functions
 * from its two flags. Both stages meet at the surface_atlas push constants, the primary colour at
 * location 0 and, when lit, the view vector at location 6. A pair therefore has to be built with
 * the same lighting flag. Neither builder keeps state between calls.
 */
#include "fast/tavro/grass/pica_surface_lighting_shaders.h"

#include "fast/tavro/shaders/variants/pica_surface_lighting_library.h"
#include "fast/tavro/shaders/variants/pica_vertex_surface_shader.h"

namespace Fast::Renderer3ds {
namespace {

// The three-output fragment shader declares the same block with shadow_direction after allocation.
// Keep allocation first in both, or the two stages read different bytes.
constexpr std::string_view kAtlasBlock = R"(layout(push_constant) uniform SurfaceAtlas {
    uvec4 allocation;
} surface_atlas;
)";

// One texel per vertex: the program's own position is replaced by its atlas cell.
constexpr std::string_view kAtlasPlacement = R"(    {
        uint surface_atlas_index = surface_atlas.allocation.x + uint(gl_VertexIndex);
        uvec2 surface_atlas_cell = uvec2(surface_atlas_index % surface_atlas.allocation.y,
                                         surface_atlas_index / surface_atlas.allocation.y);
        gl_Position = vec4((vec2(surface_atlas_cell) + 0.5) / vec2(surface_atlas.allocation.yz) * 2.0 - 1.0, 0.0, 1.0);
        gl_PointSize = 1.0;
    }
)";

// No shadowing here: the grass recomposes shadow itself from the directional layer.
constexpr std::string_view kShadowStubs = R"(vec3 pica_surface_shadow(int slot) { return vec3(1.0); }
float pica_point_shadow(float slot, vec3 light_to_fragment, float radius) { return 1.0; }
)";

constexpr std::string_view kSingleUnlit = R"(void main() {
    surface_layer0 = vec4(pica_primary_color.rgb, 1.0);
}
)";

// The four tests ask whether any light source is active. With none, the primary colour passes
// through unlit.
constexpr std::string_view kSingleLit = R"(void main() {
    vec3 color = pica_primary_color.rgb;
    if (pica_surface.control.x != 0u || pica_surface.environment_parameters.w != 0.0 || pica_surface.control.y != 0u ||
        pica_surface.control.z != 0u) {
        color = pica_surface_primary(pica_primary_color.rgb, pica_surface_unit(pica_surface_normal));
    }
    surface_layer0 = vec4(color, 1.0);
}
)";

// Tag 4.0 in the first alpha is the one kThreeLit also writes when no light source applies. The
// other two layers are zeroed because an output left unwritten has an undefined value.
constexpr std::string_view kThreeUnlit = R"(void main() {
    surface_layer0 = vec4(pica_primary_color.rgb, 4.0);
    surface_layer1 = vec4(0.0);
    surface_layer2 = vec4(0.0);
}
)";

// The mask marks lights that point along the shadow direction: bits 0 to 2 for the surface lights,
// bit 8 for the environment key, bits 10 and 11 for the scene directions. Light 0 and scene
// direction 1 together give 1 + 2048 = 2049. The 0.999 cosine accepts about 2.5 degrees of
// difference. The negated length test also rejects NaN, and lights with a positive radius are
// skipped.
constexpr std::string_view kThreeLit = R"(bool surface_matches_shadow(vec3 view_direction) {
    vec3 world = pica_surface_world_linear(view_direction);
    float squared = dot(world, world);
    if (!(squared > 1e-6)) return false;
    return dot(world / sqrt(squared), normalize(surface_atlas.shadow_direction.xyz)) >= 0.999;
}

uint surface_shadow_mask() {
    uint mask = 0u;
    for (int i = 0; i < 3; ++i) {
        PicaSurfaceLight light = pica_surface.lights[i];
        if (light.direction_enabled.w != 0.0 && !(light.position_radius.w > 0.0) &&
            surface_matches_shadow(light.direction_enabled.xyz)) {
            mask |= 1u << uint(i);
        }
    }
    vec4 key = pica_surface.environment_directions[0];
    if (pica_surface.environment_parameters.w != 0.0 && key.w > 0.0 && surface_matches_shadow(key.xyz)) mask |= 1u << 8u;
    for (uint s = 0u; s < min(pica_surface.control.z, 2u); ++s) {
        if (surface_matches_shadow(pica_surface.scene_directions[s].xyz)) mask |= 1u << (10u + s);
    }
    return mask;
}

void main() {
    vec3 n = pica_surface_unit(pica_surface_normal);
    uint mask = surface_shadow_mask();
    vec3 appearance = pica_primary_color.rgb;
    vec3 raw = vec3(0.0);
    vec3 directional = vec3(0.0);
    float mode = 4.0;
    bool environment = pica_surface.environment_parameters.w != 0.0;
    if (pica_surface.baked_reference_up.w != 0.0) {
        vec3 reference;
        raw = pica_surface_baked_response(n, mask, reference, directional);
        vec3 scale = appearance / max(reference, vec3(1e-6));
        raw *= scale;
        directional *= scale;
        raw += (pica_surface_scene_point_primary(n, true) + pica_surface_rim_independent(n, pica_surface_unit(pica_view))) *
               pica_surface_tint.rgb;
        surface_layer0 = vec4(appearance, 5.0);
        surface_layer1 = vec4(raw, 0.0);
        surface_layer2 = vec4(directional, 0.0);
        return;
    }
    if (pica_surface.control.x != 0u || (environment && (pica_surface.control.w & 1u) == 0u)) {
        raw = pica_surface_native_response(n, mask, directional);
        appearance = vec3(0.0);
        mode = 1.0;
    } else if (environment) {
        vec3 unused;
        raw = pica_surface_native_response(n, mask, unused);
        mode = 2.0;
    } else if (pica_surface.control.y != 0u || pica_surface.control.z != 0u) {
        raw = pica_surface_scene_point_primary(n, true) + pica_surface_scene_directional_response(n, mask, directional, true);
        mode = 3.0;
    }
    surface_layer0 = vec4(appearance, mode);
    surface_layer1 = vec4(raw * pica_surface_tint.rgb, 0.0);
    surface_layer2 = vec4(directional * pica_surface_tint.rgb, 0.0);
}
)";

}  // namespace

std::string BuildPicaSurfaceLightingVertexShader(std::string_view vertexProgram, const PicaVertexShaderHookLayout& layout,
                                                 bool lighting) {
    if (!layout.ValidFor(vertexProgram)) return {};
    const std::size_t declarations = layout.offsets[0];
    const std::size_t output = layout.offsets[4];
    // Ordered offsets keep the subtraction below from wrapping around, and the upper bound keeps
    // substr from throwing.
    if (!(declarations <= output && output <= vertexProgram.size())) return {};
    PicaVertexSurfaceShader surface;
    if (lighting) {
        surface = BuildPicaVertexSurfaceShader(layout);
        if (!surface.valid) return {};
    }
    std::string text;
    text.reserve(vertexProgram.size() + kAtlasBlock.size() + kAtlasPlacement.size() + surface.declarations.size() +
                 surface.body.size());
    text.append(vertexProgram.substr(0, declarations));
    text.append(kAtlasBlock);
    text.append(surface.declarations);
    text.append(vertexProgram.substr(declarations, output - declarations));
    text.append(surface.body);
    // Comes after surface.body, so that code runs before gl_Position is overwritten. With
    // allocation x = 10, y = 8, z = 4, vertex 3 has index 13 and cell (5, 1), which lands at
    // (0.375, -0.25), the centre of its texel.
    text.append(kAtlasPlacement);
    text.append(vertexProgram.substr(output));
    return text;
}

std::string BuildPicaSurfaceLightingFragmentShader(bool lighting, bool threeOutputs) {
    std::string text = "#version 450\nlayout(location = 0) in vec4 pica_primary_color;\n";
    // Declared for three outputs alone, since the single-output mains do not read surface_atlas.
    if (threeOutputs) {
        text += "layout(push_constant) uniform SurfaceAtlas {\n    uvec4 allocation;\n    vec4 shadow_direction;\n} "
                "surface_atlas;\n";
    }
    text += "layout(location = 0) out vec4 surface_layer0;\n";
    if (threeOutputs) {
        text += "layout(location = 1) out vec4 surface_layer1;\nlayout(location = 2) out vec4 surface_layer2;\n";
    }
    // GLSL needs names declared before use, so the view input, the lighting library and the shadow
    // functions all precede main.
    if (lighting) {
        text += "layout(location = 6) in vec3 pica_view;\n";
        text.append(PicaSurfaceLightingDeclarations());
        text.append(kShadowStubs);
    }
    // With three outputs, the alpha of surface_layer0 tells the reader how to combine the layers:
    // 5 baked, 1 native response with appearance zeroed, 2 environment with appearance kept and no
    // directional part, 3 scene lights, 4 none. The baked case is tested first and returns early,
    // because its terms are already scaled and must not be multiplied by the tint again.
    text.append(threeOutputs ? (lighting ? kThreeLit : kThreeUnlit) : (lighting ? kSingleLit : kSingleUnlit));
    return text;
}

}  // namespace Fast::Renderer3ds
