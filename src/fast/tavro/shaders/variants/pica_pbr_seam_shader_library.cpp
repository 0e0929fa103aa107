/*
 * Holds the GLSL that softens texture seams, as one library and three blocks of main. For a pixel
 * near a triangle edge the library samples the maps on both sides, averages them, and returns the
 * result with a weight that grows towards the edge. The blend block calls it once and leaves
 * `pbr_seam` and `pbr_seam_channels` behind; the weight and emission blocks read those names, so
 * they must follow it in a scope that sees them. Channel bits choose what is blended: 1 normal, 2,
 * 4 and 8 the ORM components r, g and b, 16 emission, 32 height.
 */
#include "fast/tavro/shaders/variants/pica_pbr_seam_shader_library.h"

namespace Fast::Renderer3ds {

namespace {

// Per triangle t, seven words from t * 7: corner uvs, corner positions with fan sizes, neighbour codes,
// fan starts; the fan list follows the last triangle, four codes per word.
constexpr std::string_view kLibrary = R"(layout(set=0,binding=26,std430) readonly buffer PicaPbrSeams { vec4 words[]; } pbr_seams;
struct PbrSeamBlend {
    float weight;
    vec3 normal;
    vec3 orm;
    vec3 emission;
    float height;
};
vec2 pbr_seam_uv(uint triangle, uint corner) {
    vec4 head = pbr_seams.words[triangle * 7u];
    return corner == 0u ? head.xy : corner == 1u ? head.zw : pbr_seams.words[triangle * 7u + 1u].xy;
}
vec3 pbr_seam_position(uint triangle, uint corner) {
    return pbr_seams.words[triangle * 7u + 2u + corner].xyz;
}
PbrSeamBlend pbr_seam_mix(PbrSeamBlend a, PbrSeamBlend b, float t) {
    PbrSeamBlend m;
    m.weight = mix(a.weight, b.weight, t);
    m.normal = mix(a.normal, b.normal, t);
    m.orm = mix(a.orm, b.orm, t);
    m.emission = mix(a.emission, b.emission, t);
    m.height = mix(a.height, b.height, t);
    return m;
}
PbrSeamBlend pbr_seam_scale(PbrSeamBlend a, float s) {
    return PbrSeamBlend(a.weight * s, a.normal * s, a.orm * s, a.emission * s, a.height * s);
}
PbrSeamBlend pbr_seam_add(PbrSeamBlend a, PbrSeamBlend b) {
    return PbrSeamBlend(a.weight + b.weight, a.normal + b.normal, a.orm + b.orm, a.emission + b.emission,
                        a.height + b.height);
}
PbrSeamBlend pbr_seam_sample(uint triangle, vec2 uv, vec3 geometric, vec3 dp_dx, vec3 dp_dy, uint channels) {
    PbrSeamBlend s = PbrSeamBlend(0.0, geometric, vec3(1.0), vec3(1.0), 1.0);
    vec3 p0 = pbr_seam_position(triangle, 0u);
    vec3 e1 = pbr_seam_position(triangle, 1u) - p0;
    vec3 e2 = pbr_seam_position(triangle, 2u) - p0;
    vec2 t0 = pbr_seam_uv(triangle, 0u);
    vec2 d1 = pbr_seam_uv(triangle, 1u) - t0;
    vec2 d2 = pbr_seam_uv(triangle, 2u) - t0;
    float g11 = dot(e1, e1);
    float g12 = dot(e1, e2);
    float g22 = dot(e2, e2);
    float gram = g11 * g22 - g12 * g12;
    vec2 uv_dx = vec2(0.0);
    vec2 uv_dy = vec2(0.0);
    if (gram > 1.0e-20) {
        vec2 cu = vec2(g22 * d1.x - g12 * d2.x, g11 * d2.x - g12 * d1.x) / gram;
        vec2 cv = vec2(g22 * d1.y - g12 * d2.y, g11 * d2.y - g12 * d1.y) / gram;
        vec3 grad_u = cu.x * e1 + cu.y * e2;
        vec3 grad_v = cv.x * e1 + cv.y * e2;
        uv_dx = vec2(dot(grad_u, dp_dx), dot(grad_v, dp_dx));
        uv_dy = vec2(dot(grad_u, dp_dy), dot(grad_v, dp_dy));
    }
    float uv_det = d1.x * d2.y - d1.y * d2.x;
    float scale = pbr_material.emissive_normal_scale.w;
    if ((channels & 1u) != 0u && (pbr_material.control.x & 1u) != 0u && abs(uv_det) > 1.0e-12 && scale != 0.0) {
        vec3 tangent = (e1 * d2.y - e2 * d1.y) / uv_det;
        vec3 bitangent = (e2 * d1.x - e1 * d2.x) / uv_det;
        tangent -= geometric * dot(geometric, tangent);
        if (dot(tangent, tangent) > 1.0e-20) {
            tangent = normalize(tangent);
            vec3 b = cross(geometric, tangent);
            if (dot(b, bitangent) < 0.0)
                b = -b;
            vec3 mapped = textureGrad(pbr_normal_map, uv, uv_dx, uv_dy).xyz * 2.0 - 1.0;
            mapped.xy *= vec2(abs(scale), scale);
            vec3 n = tangent * mapped.x + b * mapped.y + geometric * mapped.z;
            if (dot(n, n) > 1.0e-20)
                s.normal = normalize(n);
        }
    }
    if ((channels & 14u) != 0u && (pbr_material.control.x & 2u) != 0u)
        s.orm = textureGrad(pbr_orm_map, uv, uv_dx, uv_dy).rgb;
    if ((channels & 16u) != 0u)
        s.emission = pbr_srgb_to_linear(textureGrad(pbr_emissive_map, uv, uv_dx, uv_dy).rgb);
    if ((channels & 32u) != 0u)
        s.height = textureGrad(pbr_height_map, uv, uv_dx, uv_dy).r;
    return s;
}
PbrSeamBlend pbr_seam_fan(uint triangle, uint corner, uint triangles, vec3 geometric, vec3 dp_dx, vec3 dp_dy,
                          uint channels) {
    uint count = uint(pbr_seams.words[triangle * 7u + 2u + corner].w);
    if (count == 0u)
        return pbr_seam_sample(triangle, pbr_seam_uv(triangle, corner), geometric, dp_dx, dp_dy, channels);
    uint start = floatBitsToUint(pbr_seams.words[triangle * 7u + 6u][corner]);
    PbrSeamBlend sum = PbrSeamBlend(0.0, vec3(0.0), vec3(0.0), vec3(0.0), 0.0);
    for (uint i = 0u; i < count; ++i) {
        uint entry = start + i;
        uint code = floatBitsToUint(pbr_seams.words[triangles * 7u + entry / 4u][entry % 4u]);
        uint t = code / 3u;
        uint c = code % 3u;
        sum = pbr_seam_add(sum, pbr_seam_sample(t, pbr_seam_uv(t, c), geometric, dp_dx, dp_dy, channels));
    }
    return pbr_seam_scale(sum, 1.0 / float(count));
}
PbrSeamBlend pbr_seam_blend(uint triangle, vec3 position, vec3 geometric, vec3 dp_dx, vec3 dp_dy) {
    PbrSeamBlend result = PbrSeamBlend(0.0, geometric, vec3(1.0), vec3(1.0), 1.0);
    uint triangles = floatBitsToUint(pbr_material.seam_settings.w);
    float strength = pbr_material.seam_settings.x;
    float width = pbr_material.seam_settings.y;
    if (triangle >= triangles || strength <= 0.0 || width <= 0.0)
        return result;
    uint channels = floatBitsToUint(pbr_material.seam_settings.z);
    uvec3 neighbours = floatBitsToUint(pbr_seams.words[triangle * 7u + 5u].xyz);
    PbrSeamBlend sum = PbrSeamBlend(0.0, vec3(0.0), vec3(0.0), vec3(0.0), 0.0);
    float total = 0.0;
    for (uint e = 0u; e < 3u; ++e) {
        uint code = neighbours[e];
        if (code == 0u)
            continue;
        uint a = (e + 1u) % 3u;
        uint b = (e + 2u) % 3u;
        vec3 origin = pbr_seam_position(triangle, a);
        vec3 edge = pbr_seam_position(triangle, b) - origin;
        float length_squared = dot(edge, edge);
        if (length_squared <= 1.0e-20)
            continue;
        float t = clamp(dot(position - origin, edge) / length_squared, 0.0, 1.0);
        float distance = length(position - (origin + edge * t)) / (width * sqrt(length_squared));
        if (distance >= 1.0)
            continue;
        float weight = (1.0 - distance) * (1.0 - distance) / max(distance * distance, 1.0e-12);
        uint other = (code - 1u) / 3u;
        uint opposite = (code - 1u) % 3u;
        vec2 own_uv = mix(pbr_seam_uv(triangle, a), pbr_seam_uv(triangle, b), t);
        vec2 other_uv = mix(pbr_seam_uv(other, (opposite + 2u) % 3u), pbr_seam_uv(other, (opposite + 1u) % 3u), t);
        PbrSeamBlend common_value = pbr_seam_mix(pbr_seam_sample(triangle, own_uv, geometric, dp_dx, dp_dy, channels),
                                           pbr_seam_sample(other, other_uv, geometric, dp_dx, dp_dy, channels), 0.5);
        float corner_distance = min(t, 1.0 - t) / width;
        if (corner_distance < 1.0) {
            PbrSeamBlend fan = pbr_seam_fan(triangle, t < 0.5 ? a : b, triangles, geometric, dp_dx, dp_dy, channels);
            common_value = pbr_seam_mix(common_value, fan, 1.0 - smoothstep(0.0, 1.0, corner_distance));
        }
        sum = pbr_seam_add(sum, pbr_seam_scale(common_value, weight));
        total += weight;
    }
    if (total <= 0.0)
        return result;
    result = pbr_seam_scale(sum, 1.0 / total);
    result.weight = strength * total / (1.0 + total);
    return result;
}
)";

// gl_PrimitiveID picks the triangle's words, so the buffer must list triangles in the order the
// draw emits them, with positions in the space of -pica_view. Distance d from an edge is measured
// in units of `width` times the edge length and counts as (1-d)^2 / d^2: at d = 0.5 that is 1, and
// a strength of 1 then yields weight 1 / (1 + 1) = 0.5. At the edge the weight approaches the
// strength, at d = 1 it is 0. Relief replaces pbr_uv only where height is a blended channel and
// the weight is above 0.
constexpr std::string_view kBlend =
    R"(    PbrSeamBlend pbr_seam = pbr_seam_blend(uint(gl_PrimitiveID), -pica_view, pbr_geometric_normal, dFdx(-pica_view),
        dFdy(-pica_view));
    uint pbr_seam_channels = floatBitsToUint(pbr_material.seam_settings.z);
    bool pbr_seam_relief = pbr_relief && (pbr_seam_channels & 32u) != 0u && pbr_seam.weight > 0.0;
    vec2 pbr_seam_relief_uv = pbr_parallax_uv(pbr_native_uv, vec3(dot(pbr_view, pbr_tangent),
        dot(pbr_view, pbr_bitangent), dot(pbr_view, pbr_geometric_normal)), pbr_gradient_x, pbr_gradient_y,
        pbr_seam.height, pbr_seam.weight, pbr_seam_relief);
    if (pbr_seam_relief)
        pbr_uv = pbr_seam_relief_uv;
)";

constexpr std::string_view kWeight = R"(    if (pbr_seam.weight > 0.0) {
        if ((pbr_seam_channels & 1u) != 0u) {
            vec3 pbr_seam_normal = mix(pbr_normal, pbr_seam.normal, pbr_seam.weight);
            if (dot(pbr_seam_normal, pbr_seam_normal) > 1.0e-20)
                pbr_normal = normalize(pbr_seam_normal);
        }
        if ((pbr_seam_channels & 2u) != 0u)
            pbr_orm.r = mix(pbr_orm.r, pbr_seam.orm.r, pbr_seam.weight);
        if ((pbr_seam_channels & 4u) != 0u)
            pbr_orm.g = mix(pbr_orm.g, pbr_seam.orm.g, pbr_seam.weight);
        if ((pbr_seam_channels & 8u) != 0u)
            pbr_orm.b = mix(pbr_orm.b, pbr_seam.orm.b, pbr_seam.weight);
    }
)";

// The library returns emission already converted to linear, so pbr_emission has to be linear too
// when this runs. The bit test matters: with bit 16 clear the library does not sample the emissive
// map and hands back its default of 1.0, which would pull the surface towards white.
constexpr std::string_view kSeamEmission = R"(    if (pbr_seam.weight > 0.0 && (pbr_seam_channels & 16u) != 0u)
        pbr_emission = mix(pbr_emission, pbr_seam.emission, pbr_seam.weight);
)";

}  // namespace

// The text reads pbr_material, the material maps and pbr_srgb_to_linear, so those must be declared
// before it. A neighbour code is 0 for an edge without a partner, else triangle * 3 + opposite
// corner + 1: code 8 means triangle 2, corner 1. Fan codes lack the + 1. The neighbour's edge
// corners are taken in reverse, which fits only while both triangles wind the same way. Maps are
// sampled with explicit gradients, because implicit derivatives are undefined inside the loops and
// branches that pick the coordinates.
std::string_view PicaPbrSeamShaderLibrary() { return kLibrary; }

// Near a corner several edges meet, so the mean over the corner's fan takes over from the
// two-sided average: with t = 0.05 and width 0.2 the corner distance is 0.25, and the fan's share
// is 1 - 0.156 = 0.844.
std::string_view PicaPbrSeamBlendBlock() { return kBlend; }

std::string_view PicaPbrSeamWeightBlock() { return kWeight; }

std::string_view PicaPbrSeamEmissionBlock() { return kSeamEmission; }

}  // namespace Fast::Renderer3ds
