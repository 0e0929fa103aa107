/*
 * Holds the GLSL texts that light a surface with physically based shading in place of native PICA
 * lighting, handed out through small accessors. The texts share names: one block declares a
 * variable such as pbr_uv, pbr_normal or pbr_direct and later blocks read or add to it, so they
 * must be joined in order inside one main. The tint, lighting colours and geometry come before
 * texture combining, and the material block then turns the combiner output into albedo. Light is
 * summed in linear space as direct, indirect and emission, and written back as sRGB.
 */
#include "fast/tavro/shaders/variants/pica_pbr_shader_texts.h"

namespace Fast::Renderer3ds {

namespace {

// A storage block, never a uniform block: lavapipe folds the values of a uniform block that decide
// branches into a new program each time the block is bound again and keeps every one, and a material
// without maps folds most of the program away.
constexpr std::string_view kMaterialBindings = R"(layout(set=0,binding=17,std140) readonly buffer PicaPbrMaterial {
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

// The relief loop is never under a branch on material values alone: lavapipe folds such values into the
// program and then reads them from outside its constant buffers, crashing while the frame executes.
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
vec2 pbr_parallax_uv(vec2 uv, vec3 view_tangent, vec2 uv_dx, vec2 uv_dy, float seam_height, float seam_weight,
                     bool relief) {
    float scale = relief ? uintBitsToFloat(pbr_material.control.w) * smoothstep(0.05, 0.2, view_tangent.z) : 0.0;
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
vec2 pbr_parallax_uv(vec2 uv, vec3 view_tangent, vec2 uv_dx, vec2 uv_dy, float seam_height, float seam_weight) {
    return pbr_parallax_uv(uv, view_tangent, uv_dx, uv_dy, seam_height, seam_weight, true);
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

// Puts the surface tint in place of the primary colour when the blocks below light the draw
// themselves: vertex lights are on (control.x), or the environment is on and bit 0 of control.w is
// clear. The combiner output later becomes albedo, so light already held in the primary colour
// would count twice. A baked reference draw keeps its colour.
constexpr std::string_view kTintLine =
    R"(    if (pica_surface.baked_reference_up.w == 0.0 && (pica_surface.control.x != 0u ||
            (pica_surface.environment_parameters.w != 0.0 && (pica_surface.control.w & 1u) == 0u)))
        rounded_primary_color.rgb = byteround3(min(abs(pica_surface_tint.rgb), vec3(1.0)));
)";

// With primary at one and secondary at zero, a combiner that multiplies by the first and adds the
// second passes the texture colour through unlit. Alpha is left as it was.
constexpr std::string_view kFragmentLightingColors = R"(    primary_fragment_color.rgb = vec3(1.0);
    secondary_fragment_color.rgb = vec3(0.0);
)";

// Needs pbr_native_uv to be set already. The gradients come from the unshifted coordinate and go
// to each later textureGrad, because relief moves neighbouring pixels by different amounts and
// derivatives of the shifted coordinate would pick wrong mip levels. The view vector enters the
// relief search in tangent space. At view z 0.5 and depth 0.04 the search uses 20 layers, each
// 0.05 deep, and moves the coordinate by 0.004 times view xy per layer.
constexpr std::string_view kGeometry = R"(    vec3 pbr_geometric_normal = pica_surface_unit(pica_surface_normal);
    vec3 pbr_view = pica_surface_unit(pica_view);
    vec3 pbr_tangent;
    vec3 pbr_bitangent;
    bool pbr_valid_frame = pbr_surface_frame(pbr_native_uv, pbr_geometric_normal, pbr_tangent, pbr_bitangent);
    vec2 pbr_gradient_x = dFdx(pbr_native_uv);
    vec2 pbr_gradient_y = dFdy(pbr_native_uv);
    vec2 pbr_uv = pbr_native_uv;
    bool pbr_relief = pbr_valid_frame && (pbr_material.control.x & 8u) != 0u &&
        uintBitsToFloat(pbr_material.control.w) > 0.0;
    pbr_uv = pbr_parallax_uv(pbr_native_uv, vec3(dot(pbr_view, pbr_tangent), dot(pbr_view, pbr_bitangent),
        dot(pbr_view, pbr_geometric_normal)), pbr_gradient_x, pbr_gradient_y, 0.0, 0.0, pbr_relief);
)";

// Without an ORM map all three channels read one, so the material factors alone set occlusion,
// roughness and metalness. The normal falls back to the geometric one when the frame is invalid,
// the map is absent or the scale is zero. A negative scale flips green only: at scale -1 a mapped
// xy of (0.2, 0.3) becomes (0.2, -0.3).
constexpr std::string_view kNormalOrm =
    R"(    vec3 pbr_normal = pbr_surface_normal(pbr_uv, pbr_gradient_x, pbr_gradient_y, pbr_geometric_normal, pbr_tangent,
        pbr_bitangent, pbr_valid_frame);
    vec3 pbr_orm = (pbr_material.control.x & 2u) != 0u ?
        textureGrad(pbr_orm_map, pbr_uv, pbr_gradient_x, pbr_gradient_y).rgb : vec3(1.0);
)";

// Must run after the combiner, whose clamped output is the sRGB base colour. Glossiness scales the
// distance from full roughness: an authored 0.5 at glossiness 0.5 gives 1 - 0.5 * 0.5 = 0.75. The
// minimum roughness is the lower clamp bound and must not exceed 1, since GLSL leaves clamp
// undefined when the bounds cross. F0 moves from the dielectric value to albedo as metalness
// rises.
constexpr std::string_view kMaterial = R"(    float pbr_ao = mix(1.0, pbr_orm.r, pbr_material.orm_minimum_roughness.x);
    float pbr_authored_roughness = clamp(pbr_orm.g * pbr_material.orm_minimum_roughness.y, 0.0, 1.0);
    float pbr_roughness = clamp(1.0 - (1.0 - pbr_authored_roughness) * uintBitsToFloat(pbr_material.control.y),
        pbr_material.orm_minimum_roughness.w, 1.0);
    float pbr_metallic = clamp(pbr_orm.b * pbr_material.orm_minimum_roughness.z, 0.0, 1.0);
    vec3 pbr_albedo = pbr_srgb_to_linear(clamp(combiner_output.rgb, vec3(0.0), vec3(1.0))) *
        pbr_material.base_color_dielectric_f0.rgb;
    vec3 pbr_f0 = mix(vec3(pbr_material.base_color_dielectric_f0.w), pbr_albedo, pbr_metallic);
    vec3 pbr_emission = (pbr_material.control.x & 4u) != 0u ?
        pbr_srgb_to_linear(textureGrad(pbr_emissive_map, pbr_uv, pbr_gradient_x, pbr_gradient_y).rgb) : vec3(1.0);
)";

// Stands apart from the material block so that seam emission text can go between them and work on
// the map colour before the factor scales it.
constexpr std::string_view kEmission = "    pbr_emission *= pbr_material.emissive_normal_scale.rgb;\n";

// The baked flag turns on the calibration in the scene block. The wider unlit flag also covers
// draws with bit 0 of control.w set and no vertex lights; it keeps native direct light on and
// exempts it from the native gain.
constexpr std::string_view kBakedReference = R"(    bool pbr_baked_reference = pica_surface.baked_reference_up.w != 0.0;
    bool pbr_unlit_reference = pbr_baked_reference ||
        ((pica_surface.control.w & 1u) != 0u && pica_surface.control.x == 0u);
)";

// Declares the same two names as constants, so the later blocks compile unchanged and skip the
// calibration.
constexpr std::string_view kUnlitReference = R"(    bool pbr_baked_reference = false;
    bool pbr_unlit_reference = false;
)";

// Ends in an open "||": the caller appends a condition and then the tail, which goes on with "?".
// The condition must bind at least as tightly as "||", or the choice of gain would parse
// differently.
constexpr std::string_view kNativeDirectHead =
    "    float pbr_native_gain = pica_surface.control.x != 0u || ";

// Native light takes gain x when vertex or fragment lighting is on and gain y otherwise. The two
// flags spare work whose result would be dropped: with the environment on, a zero gain would wipe
// out native direct light anyway. The native GI sum is kept apart from the direct one because the
// scene block applies the gain to native light alone.
constexpr std::string_view kNativeDirectTail = R"( ?
        pica_surface.environment_parameters.x : pica_surface.environment_parameters.y;
    bool pbr_native_direct = pbr_unlit_reference || pica_surface.environment_parameters.w == 0.0 ||
        pbr_native_gain != 0.0;
    bool pbr_native_ambient = pica_surface.environment_parameters.w == 0.0 ||
        ((pica_surface.control.w & 1u) == 0u && pica_surface.environment_parameters.y != 0.0);
    vec3 pbr_direct = vec3(0.0);
    vec3 pbr_ambient = vec3(0.0);
    vec3 pbr_gi_native = vec3(0.0);
    vec3 pbr_gi_direct = vec3(0.0);
)";

// Opens a loop that the tail block closes. The cap of 8 matches the size of native_lights, and the
// loop does not run when neither direct nor ambient light is wanted. Bit 1 marks a directional
// light, whose position is already a direction. For others pica_view, the negated surface
// position, is added: a light at z -5 and a surface at z -8 give 3.
constexpr std::string_view kFragmentLoopHead =
    R"(        for (uint pbr_slot = 0u; pbr_slot < min(pbr_material.native_control.x, 8u) &&
             (pbr_native_direct || pbr_native_ambient); ++pbr_slot) {
            uvec4 pbr_light = pbr_material.native_lights[pbr_slot];
            int pbr_index = int(pbr_light.x);
            vec3 pbr_delta = fragment_uniforms.lighting_position[pbr_index].xyz;
            if ((pbr_light.y & 1u) == 0u)
                pbr_delta += pica_view;
            vec3 pbr_l = pica_surface_unit(pbr_delta);
            float pbr_attenuation = 1.0;
)";

// Optional between head and tail, since the head starts attenuation at one. Tables are picked by
// the light's own index, not the loop slot: spot tables start at 8 and distance tables at 16. The
// distance input is scale times length plus bias, so scale 0.1, bias 0 and length 5 look up 0.5.
constexpr std::string_view kSpotAttenuation = R"(            if ((pbr_light.y & 32u) != 0u)
                pbr_attenuation *= pbr_native_spot(8 + pbr_index, pbr_normal, pbr_view, pbr_l,
                    fragment_uniforms.lighting_spot_direction[pbr_index].xyz, pbr_tangent, (pbr_light.y & 2u) != 0u);
            if ((pbr_light.y & 64u) != 0u) {
                vec4 pbr_terms = fragment_uniforms.lighting_attenuation[pbr_index];
                pbr_attenuation *= pica_lighting_lut_unsigned(16 + pbr_index,
                    clamp(pbr_terms.y * length(pbr_delta) + pbr_terms.x, 0.0, 1.0));
            }
)";

// The PICA shadow factor applies only to lights with bit 16, and native_control.w says to which
// terms: bit 2 diffuse, bit 4 specular, either one the rim. Ambient is attenuated per light but
// not shadowed. The global ambient is added once, after the loop has closed, so it counts even
// with no lights.
constexpr std::string_view kFragmentLoopTail = R"(            if (pbr_native_direct) {
                vec3 pbr_diffuse;
                vec3 pbr_specular;
                pbr_ggx(pbr_normal, pbr_view, pbr_l, pbr_albedo, pbr_f0, pbr_roughness, pbr_metallic,
                    (pbr_light.y & 2u) != 0u, pbr_diffuse, pbr_specular);
                vec3 pbr_rim = pbr_albedo * pica_surface_rim_weight(pbr_normal, pbr_view, pbr_l);
                if ((pbr_light.y & 16u) != 0u) {
                    if ((pbr_material.native_control.w & 2u) != 0u)
                        pbr_diffuse *= pica_shadow_factor.rgb;
                    if ((pbr_material.native_control.w & 4u) != 0u)
                        pbr_specular *= pica_shadow_factor.rgb;
                    if ((pbr_material.native_control.w & 6u) != 0u)
                        pbr_rim *= pica_shadow_factor.rgb;
                }
                vec3 pbr_radiance = fragment_uniforms.lighting_diffuse[pbr_index].rgb * pbr_attenuation *
                    pica_surface_shadow(pbr_index);
                pbr_direct += (pbr_diffuse + pbr_specular + pbr_rim) * pbr_radiance;
                pbr_gi_native += pbr_diffuse * pbr_radiance *
                    ((pbr_light.y & 1u) != 0u ? pica_surface.gi_sources.x : pica_surface.gi_sources.z);
            }
            if (pbr_native_ambient)
                pbr_ambient += fragment_uniforms.lighting_ambient[pbr_index].rgb * pbr_attenuation;
        }
        pbr_ambient = pica_surface_resolved_ambient(pbr_ambient + fragment_uniforms.lighting_global_ambient.rgb);
)";

// Handles draws lit by up to three vertex lights. With none, albedo itself stands as the direct
// light, dimmed only by the shadow term. Ambient is assigned here, not summed. A baked reference
// draw then discards this direct light and takes the baked ambient, so the order of the last steps
// matters.
constexpr std::string_view kVertexLights = R"(    if (pica_surface.control.x != 0u) {
        for (int pbr_slot = 0; pbr_slot < 3; ++pbr_slot) {
            if (!pica_surface_native_light_on(pbr_slot))
                continue;
            vec3 pbr_l;
            vec3 pbr_radiance;
            pica_surface_light(pbr_slot, pbr_l, pbr_radiance);
            vec3 pbr_diffuse;
            vec3 pbr_specular;
            pbr_ggx(pbr_normal, pbr_view, pbr_l, pbr_albedo, pbr_f0, pbr_roughness, pbr_metallic, false, pbr_diffuse,
                pbr_specular);
            vec3 pbr_rim = pbr_albedo * pica_surface_rim_weight(pbr_normal, pbr_view, pbr_l);
            pbr_radiance *= pica_surface.material_diffuse.rgb * pica_surface_shadow(pbr_slot);
            pbr_direct += (pbr_diffuse + pbr_specular + pbr_rim) * pbr_radiance;
            pbr_gi_native += pbr_diffuse * pbr_radiance *
                (pica_surface.lights[pbr_slot].position_radius.w > 0.0 ? pica_surface.gi_sources.z : pica_surface.gi_sources.x);
        }
    } else if (pbr_native_direct) {
        pbr_direct = pbr_albedo * pica_surface_shadow(-1);
    }
    pbr_ambient = pica_surface.resolved_ambient.rgb;
    if (pbr_baked_reference) {
        pbr_direct = vec3(0.0);
        pbr_ambient = pica_surface_baked_ambient();
    }
)";

// For baked draws, pbr_reference gathers the light without occlusion, shadows or rim. The ratio of
// actual to reference light scales the sRGB albedo: 0.5 at ratio 1.2 becomes 0.6, and direct and
// indirect are rescaled to sum to that colour. Point lights come after this step, so they add to
// the result uncalibrated. Their loop joins two lists: slots 0 to 31 use continue so that placed
// lights from slot 32 are still reached. The ambient response is the indirect share of the final
// light, such as 0.1 / 0.4 = 0.25; debug views zero it.
constexpr std::string_view kScene = R"(    vec3 pbr_indirect = pbr_ambient * pbr_albedo * (1.0 - pbr_metallic) * pbr_ao;
    vec3 pbr_reference = pbr_ambient * pbr_albedo * (1.0 - pbr_metallic);
    if (pica_surface.environment_parameters.w != 0.0) {
        if (!pbr_unlit_reference) {
            pbr_direct *= pbr_native_gain;
            pbr_gi_native *= pbr_native_gain;
        }
        for (int pbr_slot = 0; pbr_slot < 2; ++pbr_slot) {
            vec4 pbr_light = pica_surface.environment_directions[pbr_slot];
            if (pbr_light.w <= 0.0)
                continue;
            vec3 pbr_l = pica_surface_unit(pbr_light.xyz);
            vec3 pbr_color = pica_surface.environment_colors[pbr_slot].rgb * pbr_light.w;
            vec3 pbr_diffuse;
            vec3 pbr_specular;
            pbr_ggx(pbr_normal, pbr_view, pbr_l, pbr_albedo, pbr_f0, pbr_roughness, pbr_metallic, false, pbr_diffuse,
                pbr_specular);
            if (pbr_baked_reference)
                pbr_reference += pbr_baked_brdf_reference(pbr_view, pbr_l, pbr_albedo, pbr_f0, pbr_roughness,
                    pbr_metallic, pbr_diffuse, pbr_specular) *
                    (pbr_slot == 0 ? pica_surface.baked_reference_key.rgb : pbr_color);
            vec3 pbr_rim = pbr_albedo * pica_surface_rim_weight(pbr_normal, pbr_view, pbr_l);
            vec3 pbr_radiance = pbr_color * pica_surface_shadow(8 + pbr_slot);
            pbr_direct += (pbr_diffuse + pbr_specular + pbr_rim) * pbr_radiance;
            if (pbr_slot == 0)
                pbr_gi_direct += pbr_diffuse * pbr_radiance * pica_surface.gi_sources.y;
        }
    }
    for (uint pbr_slot = 0u; pbr_slot < min(pica_surface.control.z, 2u); ++pbr_slot) {
        vec3 pbr_color = pica_surface.scene_directional_colors[pbr_slot].rgb;
        if (all(equal(pbr_color, vec3(0.0))))
            continue;
        vec3 pbr_l = pica_surface_unit(pica_surface.scene_directions[pbr_slot].xyz);
        vec3 pbr_diffuse;
        vec3 pbr_specular;
        pbr_ggx(pbr_normal, pbr_view, pbr_l, pbr_albedo, pbr_f0, pbr_roughness, pbr_metallic, false, pbr_diffuse,
            pbr_specular);
        if (pbr_baked_reference)
            pbr_reference += pbr_baked_brdf_reference(pbr_view, pbr_l, pbr_albedo, pbr_f0, pbr_roughness,
                pbr_metallic, pbr_diffuse, pbr_specular) * pbr_color;
        vec3 pbr_rim = pbr_albedo * pica_surface_rim_weight(pbr_normal, pbr_view, pbr_l);
        vec3 pbr_radiance = pbr_color * pica_surface_shadow(10 + int(pbr_slot));
        pbr_direct += (pbr_diffuse + pbr_specular + pbr_rim) * pbr_radiance;
        pbr_gi_direct += pbr_diffuse * pbr_radiance * pica_surface.gi_sources.x;
    }
    if (pbr_baked_reference) {
        vec3 pbr_total = max(pbr_direct + pbr_indirect, vec3(0.0));
        vec3 pbr_response = pbr_total / max(pbr_reference, vec3(1.0e-6));
        vec3 pbr_calibrated = pbr_srgb_to_linear(pbr_linear_to_srgb(pbr_albedo) * pbr_response);
        vec3 pbr_scale = pbr_calibrated / max(pbr_total, vec3(1.0e-6));
        pbr_direct *= pbr_scale;
        pbr_indirect *= pbr_scale;
        pbr_gi_native *= pbr_scale;
        pbr_gi_direct *= pbr_scale;
    }
    for (uint pbr_slot = 0u; pbr_slot < 48u; ++pbr_slot) {
        vec3 pbr_l;
        vec3 pbr_radiance;
        if (pbr_slot < 32u) {
            if (pbr_slot >= min(pica_surface.control.y, 32u))
                continue;
            pica_surface_scene_point(int(pbr_slot), pbr_l, pbr_radiance);
        } else {
            if (pbr_slot - 32u >= min(pica_surface_placed_count(), 16u))
                break;
            pica_surface_placed_light(int(pbr_slot - 32u), pbr_l, pbr_radiance);
        }
        if (all(equal(pbr_radiance, vec3(0.0))))
            continue;
        vec3 pbr_diffuse;
        vec3 pbr_specular;
        pbr_ggx(pbr_normal, pbr_view, pbr_l, pbr_albedo, pbr_f0, pbr_roughness, pbr_metallic, false, pbr_diffuse,
            pbr_specular);
        vec3 pbr_rim = pbr_albedo * pica_surface_rim_weight(pbr_normal, pbr_view, pbr_l);
        pbr_direct += (pbr_diffuse + pbr_specular + pbr_rim) * pbr_radiance;
        pbr_gi_direct += pbr_diffuse * pbr_radiance * pica_surface.gi_sources.z;
    }
    vec3 pbr_gi_radiance = max(pbr_gi_native + pbr_gi_direct, vec3(0.0));
    pbr_direct += pica_surface_rim_independent(pbr_normal, pbr_view);
    vec3 pbr_lit = max(pbr_direct + pbr_indirect + pbr_emission, vec3(0.0));
    vec3 pbr_ao_response = clamp(pbr_indirect / max(pbr_lit, vec3(1.0e-6)), vec3(0.0), vec3(1.0));
    float pbr_reflectivity = clamp(max(max(pbr_f0.r, pbr_f0.g), pbr_f0.b), 0.0, 1.0);
    combiner_output.rgb = clamp(pbr_linear_to_srgb(pbr_lit), vec3(0.0), vec3(1.0));
    if (pbr_material.control.z != 0u) {
        pbr_ao_response = vec3(0.0);
        pbr_reflectivity = 0.0;
    }
)";

// Runs at the end of main, after fog: it shows the material's normal or roughness unfogged.
constexpr std::string_view kDebugView = R"(    if (pbr_material.control.z == 1u)
        pica_color.rgb = pbr_normal * 0.5 + 0.5;
    else if (pbr_material.control.z == 2u)
        pica_color.rgb = vec3(pbr_roughness);
)";

}  // namespace

// The block mirrors PicaPbrUniforms: 22 vectors of 16 bytes make its 352 bytes, with
// native_control at offset 96. Change both sides together.
std::string_view PicaPbrMaterialBindings() { return kMaterialBindings; }

// Diffuse in pbr_ggx leaves out the division by pi, and specular is multiplied by pi to match, so
// light colours need no extra factor. The relief search blends its last two samples by their gaps:
// 0.03 above and 0.01 below the surface give weight 0.75 towards the later one. A degenerate
// texture mapping makes pbr_surface_frame return false, but its outputs still hold default axes.
std::string_view PicaPbrFunctions() { return kFunctions; }

std::string_view PicaPbrSpotFunction() { return kSpotFunction; }

const PicaPbrShaderBlocks& PicaPbrBlocks() {
    // The initialisers match the struct's fields by position and all have the same type, so a
    // swapped pair would compile and misplace shader text. Static storage keeps the returned
    // reference valid for the whole run.
    static constexpr PicaPbrShaderBlocks kBlocks{
        kTintLine,       kFragmentLightingColors, kGeometry,        kNormalOrm,         kMaterial,
        kEmission,       kBakedReference,         kUnlitReference,  kNativeDirectHead,  kNativeDirectTail,
        kFragmentLoopHead, kSpotAttenuation,      kFragmentLoopTail, kVertexLights,     kScene,
        kDebugView,
    };
    return kBlocks;
}

}  // namespace Fast::Renderer3ds
