#include "fast/tavro/shaders/variants/pica_pbr_shader_texts.h"

namespace Fast::Renderer3ds {

namespace {

constexpr std::string_view kMaterialBindings = R"(layout(set=0,binding=17,std140) uniform PicaPbrMaterial {
    vec4 base_color_dielectric_f0;
    vec4 emissive_normal_scale;
    vec4 orm_minimum_roughness;
    uvec4 control;
    vec4 specular_reflection_weight;
    vec4 seam_settings;
    uvec4 native_control;
    uvec4 native_lights[8];
    vec4 native_luts[7];
} pbr_material;
layout(set=0,binding=18) uniform sampler2D pbr_normal_map;
layout(set=0,binding=19) uniform sampler2D pbr_orm_map;
layout(set=0,binding=20) uniform sampler2D pbr_emissive_map;
layout(set=0,binding=21) uniform sampler2D pbr_height_map;
)";

constexpr std::string_view kFunctions = R"(vec3 pbr_srgb_to_linear(vec3 c) {
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), greaterThan(c, vec3(0.04045)));
}
vec3 pbr_linear_to_srgb(vec3 c) {
    c = max(c, vec3(0.0));
    return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, greaterThan(c, vec3(0.0031308)));
}
bool pbr_surface_frame(vec2 uv, vec3 geometric, out vec3 tangent, out vec3 bitangent) {
    tangent = vec3(1.0, 0.0, 0.0);
    bitangent = vec3(0.0, 1.0, 0.0);
    vec3 dp_dx = dFdx(-pica_view);
    vec3 dp_dy = dFdy(-pica_view);
    vec2 duv_dx = dFdx(uv);
    vec2 duv_dy = dFdy(uv);
    float det = duv_dx.x * duv_dy.y - duv_dx.y * duv_dy.x;
    if (abs(det) <= 1.0e-12)
        return false;
    vec3 t = (dp_dx * duv_dy.y - dp_dy * duv_dx.y) / det;
    vec3 b = (dp_dy * duv_dx.x - dp_dx * duv_dy.x) / det;
    if (dot(t, t) <= 1.0e-20 || dot(b, b) <= 1.0e-20)
        return false;
    t -= geometric * dot(geometric, t);
    if (dot(t, t) <= 1.0e-20)
        return false;
    tangent = normalize(t);
    bitangent = cross(geometric, tangent);
    if (dot(bitangent, b) < 0.0)
        bitangent = -bitangent;
    return true;
}
float pbr_relief_depth(vec2 uv, vec2 uv_dx, vec2 uv_dy, float seam_height, float seam_weight) {
    float depth = 1.0 - textureGrad(pbr_height_map, uv, uv_dx, uv_dy).r;
    return mix(depth, 1.0 - seam_height, seam_weight);
}
vec2 pbr_parallax_uv(vec2 uv, vec3 view_tangent, vec2 uv_dx, vec2 uv_dy, float seam_height, float seam_weight) {
    float scale = uintBitsToFloat(pbr_material.control.w) * smoothstep(0.05, 0.2, view_tangent.z);
    if (scale <= 0.0)
        return uv;
    float layers = mix(32.0, 8.0, clamp(view_tangent.z, 0.0, 1.0));
    vec2 step_uv = view_tangent.xy / max(view_tangent.z, 0.2) * scale / layers;
    float layer_step = 1.0 / layers;
    vec2 current = uv;
    float layer = 0.0;
    float depth = pbr_relief_depth(current, uv_dx, uv_dy, seam_height, seam_weight);
    vec2 previous = current;
    float previous_gap = depth - layer;
    for (int i = 0; i < 32 && layer < depth; ++i) {
        previous = current;
        previous_gap = depth - layer;
        current -= step_uv;
        layer += layer_step;
        depth = pbr_relief_depth(current, uv_dx, uv_dy, seam_height, seam_weight);
    }
    float gap = depth - layer;
    float weight = previous_gap / max(previous_gap - gap, 1.0e-6);
    return mix(previous, current, clamp(weight, 0.0, 1.0));
}
vec3 pbr_surface_normal(vec2 uv, vec2 uv_dx, vec2 uv_dy, vec3 geometric, vec3 tangent, vec3 bitangent, bool valid_frame) {
    float scale = pbr_material.emissive_normal_scale.w;
    if (!valid_frame || (pbr_material.control.x & 1u) == 0u || scale == 0.0)
        return geometric;
    vec3 mapped = textureGrad(pbr_normal_map, uv, uv_dx, uv_dy).xyz * 2.0 - 1.0;
    mapped.xy *= vec2(abs(scale), scale);
    vec3 n = tangent * mapped.x + bitangent * mapped.y + geometric * mapped.z;
    return dot(n, n) > 1.0e-20 ? normalize(n) : geometric;
}
void pbr_ggx(vec3 n, vec3 v, vec3 l, vec3 albedo, vec3 f0, float roughness, float metallic, bool two_sided,
             out vec3 diffuse, out vec3 specular) {
    vec3 h = pica_surface_unit(v + l);
    float n_l = two_sided ? abs(dot(n, l)) : max(dot(n, l), 0.0);
    float n_v = two_sided ? abs(dot(n, v)) : max(dot(n, v), 0.0);
    float n_h = two_sided ? abs(dot(n, h)) : max(dot(n, h), 0.0);
    float v_h = max(dot(v, h), 0.0);
    vec3 fresnel = f0 + (1.0 - f0) * pow(1.0 - v_h, 5.0);
    float alpha = roughness * roughness;
    float alpha2 = alpha * alpha;
    float d = n_h * n_h * (alpha2 - 1.0) + 1.0;
    float distribution = alpha2 / max(3.14159265359 * d * d, 1.0e-8);
    float visibility = 0.5 / max(n_l * sqrt(n_v * n_v * (1.0 - alpha2) + alpha2) +
                                 n_v * sqrt(n_l * n_l * (1.0 - alpha2) + alpha2), 1.0e-6);
    diffuse = (1.0 - fresnel) * (1.0 - metallic) * albedo * n_l;
    specular = fresnel * 3.14159265359 * distribution * visibility * n_l * pbr_material.specular_reflection_weight.x;
}
vec3 pbr_baked_brdf_reference(vec3 v, vec3 l, vec3 albedo, vec3 f0, float roughness, float metallic,
                              inout vec3 diffuse, inout vec3 specular) {
    vec3 up = pica_surface_unit(pica_surface.baked_reference_up.xyz);
    vec3 reference_diffuse;
    vec3 reference_specular;
    pbr_ggx(up, v, l, albedo, f0, roughness, metallic, false, reference_diffuse, reference_specular);
    vec3 reference = reference_diffuse + reference_specular;
    vec3 scale = min(vec3(1.0), reference / max(diffuse + specular, vec3(1.0e-6)));
    diffuse *= scale;
    specular *= scale;
    return reference;
}
)";

// The LUT input of the spot table: PICA fragment lighting's selectors over the PBR frame.
constexpr std::string_view kSpotFunction = R"(float pbr_native_spot(int table, vec3 n, vec3 v, vec3 l, vec3 spot, vec3 tangent,
                      bool two_sided) {
    vec4 c = pbr_material.native_luts[2];
    vec3 h = pica_surface_unit(v + l);
    float x = 0.0;
    switch (int(c.x)) {
    case 0: x = dot(n, h); break;
    case 1: x = dot(v, h); break;
    case 2: x = dot(n, v); break;
    case 3: x = dot(l, n); break;
    case 4: x = dot(-l, spot); break;
    case 5:
        if (pbr_material.native_control.y == 8u) x = dot(h - n * dot(n, h), tangent);
        break;
    default: break;
    }
    if (c.y != 0.0)
        return c.z * pica_lighting_lut_unsigned(table, two_sided ? abs(x) : max(x, 0.0));
    return c.z * pica_lighting_lut_signed(table, x);
}
)";

}  // namespace

std::string_view PicaPbrMaterialBindings() { return kMaterialBindings; }

std::string_view PicaPbrFunctions() { return kFunctions; }

std::string_view PicaPbrSpotFunction() { return kSpotFunction; }

}  // namespace Fast::Renderer3ds
