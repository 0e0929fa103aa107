/*
 * Returns GLSL text for an edge-directed blur. It compares display luma at the centre and its four
 * diagonal neighbours, returns low-contrast pixels unchanged and otherwise averages taps laid
 * along the edge; alpha always comes from the centre.
 */
#include "fast/tavro/shaders/variants/spatial_aa_shader_library.h"

namespace Fast::Tavro {

std::string BuildSpatialAaShaderLibrary() {
    // With the upper pair at luma 1 and the lower pair at 0, direction is (-2, 0) and reduce is
    // 0.0625, so the scale of 16 gives -32, clamped to -8 texels. The reduce term also keeps that
    // division off zero. The inner taps then lie 1.33 texels to either side and the outer ones 4;
    // a wide blend whose luma leaves the sampled range has crossed other detail, so inner is used
    // instead.
    return R"(
// Edges are judged on display-encoded luma, as the eye sees them.
float tavro_aa_luma(vec3 color) {
    vec3 c = scanout.input_linear != 0u ? tavro_linear_to_srgb(color) : color;
    return dot(c, vec3(0.299, 0.587, 0.114));
}
vec4 tavro_fxaa(vec2 uv, vec4 centre) {
    vec2 texel = scanout.inverse_size;
    float luma_m = tavro_aa_luma(centre.rgb);
    float luma_nw = tavro_aa_luma(tavro_compose_at(uv + vec2(-1.0, -1.0) * texel).rgb);
    float luma_ne = tavro_aa_luma(tavro_compose_at(uv + vec2(1.0, -1.0) * texel).rgb);
    float luma_sw = tavro_aa_luma(tavro_compose_at(uv + vec2(-1.0, 1.0) * texel).rgb);
    float luma_se = tavro_aa_luma(tavro_compose_at(uv + vec2(1.0, 1.0) * texel).rgb);
    float luma_min = min(luma_m, min(min(luma_nw, luma_ne), min(luma_sw, luma_se)));
    float luma_max = max(luma_m, max(max(luma_nw, luma_ne), max(luma_sw, luma_se)));
    if (luma_max - luma_min < max(0.0312, luma_max * 0.125)) {
        return centre;
    }
    vec2 direction = vec2(-((luma_nw + luma_ne) - (luma_sw + luma_se)), (luma_nw + luma_sw) - (luma_ne + luma_se));
    float reduce = max((luma_nw + luma_ne + luma_sw + luma_se) * (0.25 * 0.125), 1.0 / 128.0);
    float scale = 1.0 / (min(abs(direction.x), abs(direction.y)) + reduce);
    direction = clamp(direction * scale, vec2(-8.0), vec2(8.0)) * texel;
    vec3 inner = 0.5 * (tavro_compose_at(uv + direction * (1.0 / 3.0 - 0.5)).rgb +
                        tavro_compose_at(uv + direction * (2.0 / 3.0 - 0.5)).rgb);
    vec3 outer = inner * 0.5 + 0.25 * (tavro_compose_at(uv - direction * 0.5).rgb +
                                       tavro_compose_at(uv + direction * 0.5).rgb);
    float luma_outer = tavro_aa_luma(outer);
    return vec4(luma_outer < luma_min || luma_outer > luma_max ? inner : outer, centre.a);
}
)";
}

}  // namespace Fast::Tavro
