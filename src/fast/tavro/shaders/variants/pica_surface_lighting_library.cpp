/*
 * Supplies the shader text that relights a fragment and shades water, cut into four pieces that a
 * fragment program splices in. The declarations bring the light block, the lighting functions and
 * per-fragment globals; the body decides whether the fragment is water and fills those globals. A
 * fragment that is not water gets its primary colour recomputed from the block's lights, while a
 * water fragment keeps its native one and is shaded from the combiner output instead. The body has
 * to run before the shading and marker pieces, because both test the flag it sets and the shading
 * also reads its plane axes, flow and footprints.
 */
#include "fast/tavro/shaders/variants/pica_surface_lighting_library.h"

namespace Fast::Renderer3ds {

namespace {

// The exact text is part of the shader identity of every program that includes it: edit with care.
// The software device's compiler spends time that grows far faster than the count of loops bounded by a
// value read from the block (a minute for a program that lights and shades water): loops over lights run
// to a constant bound and leave at the block's count with a break, and the primary colour's branches share
// one native response instead of each inlining its light loops.
constexpr std::string_view kDeclarations = R"(layout(location=9) in vec3 pica_surface_normal;
layout(location=10) in vec4 pica_surface_tint;
struct PicaSurfaceLight {
    vec4 direction_enabled;
    vec4 diffuse;
    vec4 position_radius;
};
struct PicaScenePointLight {
    vec4 position_radius;
    vec4 color;
};
struct PicaPlacedLight {
    vec4 position_reach;
    vec4 color;
    vec4 axis_kind;
    vec4 tangent_shape;
};
layout(set=0,binding=16,std140) readonly buffer PicaSurfaceLighting {
    vec4 material_diffuse;
    vec4 material_ambient;
    vec4 resolved_ambient;
    uvec4 control;
    vec4 view_to_world_linear[3];
    PicaSurfaceLight lights[3];
    vec4 environment_parameters;
    vec4 environment_ambient;
    vec4 environment_directions[2];
    vec4 environment_colors[2];
    vec4 scene_directions[2];
    vec4 scene_directional_colors[2];
    PicaScenePointLight scene_points[32];
    vec4 gi_sources;
    vec4 point_shadow;
    vec4 point_shadow_atlas;
    PicaPlacedLight placed_lights[16];
    vec4 water_view_translation;
    vec4 water_footprints[4];
    vec4 water_heights;
    vec4 water_optics;
    vec4 water_ripples;
    vec4 water_flow;
    vec4 water_rings[16];
    vec4 rim;
    vec4 rim_color;
    vec4 rim_direction;
    vec4 baked_reference_up;
    vec4 baked_reference_key;
} pica_surface;
vec3 pica_surface_shadow(int slot);
float pica_point_shadow(float slot, vec3 light_to_fragment, float radius);
vec3 pica_surface_water_world = vec3(0.0);
float pica_surface_water_footprint = 0.0;
vec3 pica_surface_water_up = vec3(0.0, 1.0, 0.0);
vec3 pica_surface_water_tangent = vec3(1.0, 0.0, 0.0);
vec3 pica_surface_water_bitangent = vec3(0.0, 0.0, 1.0);
bool pica_surface_water_traced = false;
vec2 pica_surface_water_flow = vec2(0.0);
bool pica_surface_water_textured = false;
vec2 pica_surface_water_uv = vec2(0.0);
float pica_surface_water_uv_footprint = 0.0;
mat2 pica_surface_water_uv_per_unit = mat2(1.0);
vec3 pica_surface_world_linear(vec3 v) {
    return vec3(dot(pica_surface.view_to_world_linear[0].xyz, v), dot(pica_surface.view_to_world_linear[1].xyz, v),
                dot(pica_surface.view_to_world_linear[2].xyz, v));
}
vec3 pica_surface_water_flow_world(vec2 uv_dx, vec2 uv_dy, vec3 view_dx, vec3 view_dy) {
    if (pica_surface.water_flow.z <= 0.0)
        return vec3(0.0);
    vec3 world_dx = pica_surface_world_linear(-view_dx);
    vec3 world_dy = pica_surface_world_linear(-view_dy);
    mat2 uv_from_screen = mat2(uv_dx, uv_dy);
    if (abs(determinant(uv_from_screen)) < 1.0e-12)
        return vec3(0.0);
    vec3 flow = -(mat2x3(world_dx, world_dy) * (inverse(uv_from_screen) * pica_surface.water_flow.xy));
    float flow_length = length(flow);
    if (flow_length > 400.0)
        flow *= 400.0 / flow_length;
    return flow;
}
float pica_surface_water_fast() {
    return smoothstep(10.0, 80.0, length(pica_surface_water_flow));
}
bool pica_surface_water(vec3 face) {
    uint mode = uint(pica_surface.water_view_translation.w);
    uint count = mode & 7u;
    bool whole = mode >= 8u;
    if (count == 0u && !whole)
        return false;
    if (dot(face, pica_view) < 0.0)
        face = -face;
    vec3 world_face = pica_surface_world_linear(face);
    float face_length = length(world_face);
    if (face_length <= 0.0)
        return false;
    pica_surface_water_world = pica_surface_world_linear(-pica_view - pica_surface.water_view_translation.xyz);
    if (whole && world_face.y > 0.75 * face_length) {
        pica_surface_water_traced = true;
        return true;
    }
    if (abs(world_face.y) >= 0.95 * face_length) {
        vec3 world = pica_surface_water_world;
        for (uint slot = 0u; slot < 4u; ++slot) {
            if (slot >= count)
                break;
            vec4 footprint = pica_surface.water_footprints[slot];
            if (abs(world.y - pica_surface.water_heights[slot]) <= 4.0 && world.x >= footprint.x &&
                world.x <= footprint.z && world.z >= footprint.y && world.z <= footprint.w) {
                pica_surface_water_traced = true;
                return true;
            }
        }
    }
    if (!whole)
        return false;
    vec3 up = world_face / face_length;
    if (abs(up.y) >= 0.75)
        up = vec3(0.0, sign(up.y), 0.0);
    pica_surface_water_up = up;
    pica_surface_water_tangent = abs(up.y) > 0.95 ? vec3(1.0, 0.0, 0.0) : normalize(cross(vec3(0.0, 1.0, 0.0), up));
    pica_surface_water_bitangent = cross(pica_surface_water_tangent, up);
    return true;
}
vec3 pica_surface_unit(vec3 v) {
    float length_squared = dot(v, v);
    return length_squared > 1.0e-20 ? v * inversesqrt(length_squared) : vec3(0.0);
}
vec3 pica_surface_resolved_ambient(vec3 native) {
    return native * pica_surface.environment_parameters.y + pica_surface.environment_ambient.rgb;
}
float pica_surface_rim_fresnel(vec3 n, vec3 v) {
    if (dot(n, n) < 0.5 || dot(v, v) < 0.5)
        return 0.0;
    return pow(clamp(1.0 - abs(dot(n, v)), 0.0, 1.0), pica_surface.rim.y);
}
float pica_surface_rim_weight(vec3 n, vec3 v, vec3 l) {
    if (!(pica_surface.rim.x > 0.0 && pica_surface.rim.z == 2.0))
        return 0.0;
    l = pica_surface_unit(l);
    if (dot(l, l) < 0.5)
        return 0.0;
    float back = smoothstep(-0.25, 0.5, dot(l, -v));
    float wrap = clamp((dot(n, l) + 0.5) / 1.5, 0.0, 1.0);
    return pica_surface.rim.x * pica_surface_rim_fresnel(n, v) * back * wrap;
}
vec3 pica_surface_rim_independent(vec3 n, vec3 v) {
    if (!(pica_surface.rim.x > 0.0 && pica_surface.rim.z == 1.0))
        return vec3(0.0);
    float p = dot(n.xy, n.xy);
    float side = p > 1.0e-8 ? smoothstep(-0.25, 0.75, dot(n.xy * inversesqrt(p), pica_surface.rim_direction.xy)) : 0.0;
    float coverage = mix(side, 1.0, pica_surface.rim.w);
    return pica_surface.rim_color.rgb * pica_surface.rim.x * pica_surface_rim_fresnel(n, v) * coverage;
}
float pica_surface_diffuse_rim(vec3 n, vec3 l, bool rim) {
    float diffuse = max(dot(n, l), 0.0);
    if (rim && pica_surface.rim.x > 0.0)
        diffuse += pica_surface_rim_weight(n, pica_surface_unit(pica_view), l);
    return diffuse;
}
void pica_surface_light(int slot, out vec3 direction, out vec3 radiance) {
    PicaSurfaceLight light = pica_surface.lights[slot];
    direction = light.direction_enabled.xyz;
    radiance = light.diffuse.rgb;
    float radius = light.position_radius.w;
    if (radius > 0.0) {
        vec3 delta = light.position_radius.xyz + pica_view;
        vec3 world_delta = pica_surface_world_linear(delta);
        float attenuation = max(0.0, 1.0 - dot(world_delta, world_delta) / (radius * radius));
        direction = pica_surface_unit(delta);
        radiance *= attenuation * pica_point_shadow(light.diffuse.w, -world_delta, radius);
    }
}
void pica_surface_scene_point(int slot, out vec3 direction, out vec3 radiance) {
    PicaScenePointLight light = pica_surface.scene_points[slot];
    float radius = light.position_radius.w;
    vec3 delta = light.position_radius.xyz + pica_view;
    vec3 world_delta = pica_surface_world_linear(delta);
    float attenuation = radius > 0.0 ? max(0.0, 1.0 - dot(world_delta, world_delta) / (radius * radius)) : 0.0;
    direction = pica_surface_unit(delta);
    radiance = light.color.rgb * attenuation * pica_point_shadow(light.color.w, -world_delta, radius);
}
uint pica_surface_placed_count() {
    return (pica_surface.control.w >> 8) & 0xFFu;
}
vec3 pica_surface_to_world(vec3 v) {
    return pica_surface_world_linear(v);
}
vec3 pica_surface_view_direction(vec3 w) {
    return pica_surface_unit(pica_surface.view_to_world_linear[0].xyz * w.x +
                             pica_surface.view_to_world_linear[1].xyz * w.y +
                             pica_surface.view_to_world_linear[2].xyz * w.z);
}
float pica_surface_reach_window(float d, float reach) {
    float r = d / max(reach, 1.0e-3);
    float window = clamp(1.0 - r * r * r * r, 0.0, 1.0);
    return window * window;
}
float pica_surface_disc_overlap(float a, float b, float d) {
    if (d >= a + b)
        return 0.0;
    if (d <= abs(a - b)) {
        float smaller = min(a, b);
        return 3.14159265 * smaller * smaller;
    }
    float cos_a = clamp((d * d + a * a - b * b) / (2.0 * d * a), -1.0, 1.0);
    float cos_b = clamp((d * d + b * b - a * a) / (2.0 * d * b), -1.0, 1.0);
    float k = (-d + a + b) * (d + a - b) * (d - a + b) * (d + a + b);
    return a * a * acos(cos_a) + b * b * acos(cos_b) - 0.5 * sqrt(max(k, 0.0));
}
void pica_surface_placed_light(int slot, out vec3 direction, out vec3 radiance) {
    PicaPlacedLight light = pica_surface.placed_lights[slot];
    uint code = uint(light.axis_kind.w + 0.5);
    bool two_sided = (code & 8u) != 0u;
    uint kind = code & 7u;
    float straightening = float(code >> 4);
    vec3 axis = light.axis_kind.xyz;
    radiance = light.color.rgb;
    if (kind == 5u) {
        direction = pica_surface_view_direction(-axis);
        return;
    }
    float reach = light.position_reach.w;
    vec3 to_light = pica_surface_to_world(light.position_reach.xyz + pica_view);
    float dist = length(to_light);
    if (kind == 3u || kind == 4u) {
        vec3 from_center = -to_light;
        float side = dot(from_center, axis);
        if (!two_sided && side <= 0.0) {
            direction = vec3(0.0, 0.0, 1.0);
            radiance = vec3(0.0);
            return;
        }
        float height = abs(side);
        float footprint = straightening > 0.0 ? height * tan(radians(180.0 - straightening) * 0.5) : -1.0;
        bool spread = footprint >= 0.0;
        vec3 closest;
        vec3 emitting_center = vec3(0.0);
        float area;
        float shape_area;
        if (kind == 3u) {
            float half_width = length(light.tangent_shape.xyz);
            vec3 tangent = light.tangent_shape.xyz / max(half_width, 1.0e-6);
            vec3 bitangent = cross(axis, tangent);
            vec2 extent = vec2(half_width, light.tangent_shape.w);
            vec2 projected = vec2(dot(from_center, tangent), dot(from_center, bitangent));
            vec2 clamped = clamp(projected, -extent, extent);
            closest = tangent * clamped.x + bitangent * clamped.y;
            shape_area = 4.0 * extent.x * extent.y;
            area = shape_area;
            if (spread) {
                float half_side = footprint * 0.886226925;
                vec2 low = max(-extent, projected - vec2(half_side));
                vec2 high = min(extent, projected + vec2(half_side));
                vec2 overlap = max(high - low, vec2(0.0));
                area = overlap.x * overlap.y;
                vec2 mid = 0.5 * (low + high);
                emitting_center = tangent * mid.x + bitangent * mid.y;
            }
        } else {
            float radius = length(light.tangent_shape.xyz);
            vec3 planar = from_center - axis * side;
            float planar_length = length(planar);
            closest = planar_length > radius ? planar * (radius / planar_length) : planar;
            shape_area = 3.14159265 * radius * radius;
            area = shape_area;
            if (spread) {
                area = pica_surface_disc_overlap(radius, footprint, planar_length);
                float near_edge = max(-radius, planar_length - footprint);
                float far_edge = min(radius, planar_length + footprint);
                emitting_center =
                    planar_length > 1.0e-3 ? planar * (0.5 * (near_edge + far_edge) / planar_length) : vec3(0.0);
            }
        }
        vec3 to_surface = closest - from_center;
        float cos_light = height / max(spread ? length(emitting_center - from_center) : dist, 1.0e-3);
        float form = area * cos_light / (3.14159265 * dot(to_surface, to_surface) + area);
        if (spread) {
            float reached = min(shape_area, 3.14159265 * footprint * footprint);
            float spread_disc = 3.14159265 * height * height;
            form *= shape_area / (spread_disc + shape_area) * (spread_disc + reached) / max(reached, 1.0e-12);
        }
        direction = pica_surface_view_direction(to_surface);
        radiance *= form * pica_surface_reach_window(dist, reach);
    } else {
        direction = pica_surface_view_direction(to_light);
        float attenuation;
        if (kind == 0u) {
            attenuation = max(0.0, 1.0 - dist * dist / (reach * reach));
        } else {
            attenuation = 100.0 * 100.0 / max(dist * dist, 100.0) * pica_surface_reach_window(dist, reach);
            if (kind == 2u)
                attenuation *= smoothstep(light.tangent_shape.x,
                                          max(light.tangent_shape.y, light.tangent_shape.x + 1.0e-4),
                                          dot(-to_light / max(dist, 1.0e-3), axis));
        }
        radiance *= attenuation;
    }
    radiance *= pica_point_shadow(light.color.w, -to_light, reach);
}
vec3 pica_surface_scene_point_primary(vec3 n, bool rim) {
    vec3 color = vec3(0.0);
    vec3 direction;
    vec3 radiance;
    for (uint slot = 0u; slot < 32u; ++slot) {
        if (slot >= pica_surface.control.y)
            break;
        pica_surface_scene_point(int(slot), direction, radiance);
        color += pica_surface_diffuse_rim(n, direction, rim) * radiance;
    }
    for (uint slot = 0u; slot < 16u; ++slot) {
        if (slot >= pica_surface_placed_count())
            break;
        pica_surface_placed_light(int(slot), direction, radiance);
        color += pica_surface_diffuse_rim(n, direction, rim) * radiance;
    }
    return color;
}
vec3 pica_surface_scene_directional_response(vec3 n, uint capture_mask, out vec3 captured, bool rim) {
    vec3 color = vec3(0.0);
    captured = vec3(0.0);
    for (uint slot = 0u; slot < 2u; ++slot) {
        if (slot >= pica_surface.control.z)
            break;
        vec3 response = pica_surface_diffuse_rim(n, pica_surface_unit(pica_surface.scene_directions[slot].xyz), rim) *
                        pica_surface.scene_directional_colors[slot].rgb * pica_surface_shadow(10 + int(slot));
        color += response;
        if ((capture_mask & (1u << (10u + slot))) != 0u)
            captured += response;
    }
    return color;
}
vec3 pica_surface_scene_directional_primary(vec3 n) {
    vec3 captured;
    return pica_surface_scene_directional_response(n, 0u, captured, false);
}
bool pica_surface_native_direct() {
    return pica_surface.control.x != 0u &&
           (pica_surface.environment_parameters.w == 0.0 || pica_surface.environment_parameters.x != 0.0);
}
bool pica_surface_native_light_on(int slot) {
    return pica_surface.lights[slot].direction_enabled.w != 0.0 &&
           any(notEqual(pica_surface.lights[slot].diffuse.rgb, vec3(0.0)));
}
vec3 pica_surface_native_response(vec3 n, uint capture_mask, out vec3 captured) {
    bool environment = pica_surface.environment_parameters.w != 0.0;
    vec3 direct = vec3(0.0);
    vec3 direct_captured = vec3(0.0);
    if (pica_surface_native_direct()) {
        for (int slot = 0; slot < 3; ++slot) {
            if (!pica_surface_native_light_on(slot))
                continue;
            vec3 direction;
            vec3 radiance;
            pica_surface_light(slot, direction, radiance);
            vec3 response = pica_surface_diffuse_rim(n, direction, true) * radiance * pica_surface_shadow(slot);
            direct += response;
            if ((capture_mask & (1u << uint(slot))) != 0u)
                direct_captured += response;
        }
    }
    vec3 color = direct * pica_surface.material_diffuse.rgb;
    captured = direct_captured * pica_surface.material_diffuse.rgb;
    if (environment) {
        color *= pica_surface.environment_parameters.x;
        captured *= pica_surface.environment_parameters.x;
    }
    color += pica_surface.resolved_ambient.rgb;
    color += pica_surface_rim_independent(n, pica_surface_unit(pica_view));
    if (environment) {
        for (int slot = 0; slot < 2; ++slot) {
            vec4 light = pica_surface.environment_directions[slot];
            if (light.w <= 0.0)
                continue;
            vec3 response = pica_surface_diffuse_rim(n, pica_surface_unit(light.xyz), true) *
                            pica_surface.environment_colors[slot].rgb * light.w * pica_surface_shadow(8 + slot);
            color += response;
            if ((capture_mask & (1u << uint(8 + slot))) != 0u)
                captured += response;
        }
    }
    color += pica_surface_scene_point_primary(n, true);
    vec3 scene_captured;
    color += pica_surface_scene_directional_response(n, capture_mask, scene_captured, true);
    captured += scene_captured;
    return color;
}
vec3 pica_surface_native_shown(vec3 response) {
    return min(abs(response * pica_surface_tint.rgb), vec3(1.0));
}
vec3 pica_surface_srgb_to_linear(vec3 c) {
    c = max(c, vec3(0.0));
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), greaterThan(c, vec3(0.04045)));
}
vec3 pica_surface_linear_to_srgb(vec3 c) {
    c = max(c, vec3(0.0));
    return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, greaterThan(c, vec3(0.0031308)));
}
// The environment's lights meet in linear light, as the PBR model's do. The response is the guest's
// display-encoded material times the light that reaches it: that light, the response over the material,
// lights the decoded material. Scaling the encoded colour instead left a face that 0.15 of the light
// reaches 0.024 of its colour's light. The independent rim is added light of its own colour.
vec3 pica_surface_environment_shown(vec3 n, vec3 response) {
    vec3 rim = pica_surface_rim_independent(n, pica_surface_unit(pica_view));
    vec3 lit = response - rim;
    vec3 diffuse = pica_surface.material_diffuse.rgb;
    vec3 material = all(equal(diffuse, vec3(0.0))) ? pica_surface.material_ambient.rgb : diffuse;
    vec3 light = abs(lit) / max(material, vec3(1.0e-6));
    vec3 relit = sign(lit) * pica_surface_linear_to_srgb(min(light * pica_surface_srgb_to_linear(material), vec3(1.0)));
    vec3 color = mix(lit, relit, greaterThan(material, vec3(1.0e-6))) + rim;
    return min(abs(color * pica_surface_tint.rgb), vec3(1.0));
}
vec3 pica_surface_baked_ambient() {
    return pica_surface.control.x != 0u ? pica_surface.resolved_ambient.rgb
                                        : vec3(pica_surface.environment_parameters.y) + pica_surface.environment_ambient.rgb;
}
float pica_surface_baked_diffuse(vec3 n, vec3 up, vec3 l) {
    return min(max(dot(n, l), 0.0), max(dot(up, l), 0.0)) + pica_surface_rim_weight(n, pica_surface_unit(pica_view), l);
}
vec3 pica_surface_baked_response(vec3 n, uint capture_mask, out vec3 reference, out vec3 captured) {
    vec3 up = pica_surface_unit(pica_surface.baked_reference_up.xyz);
    vec3 response = pica_surface_baked_ambient();
    reference = response;
    captured = vec3(0.0);
    if (pica_surface.environment_parameters.w != 0.0) {
        for (int slot = 0; slot < 2; ++slot) {
            vec4 light = pica_surface.environment_directions[slot];
            vec3 direction = pica_surface_unit(light.xyz);
            vec3 direct = pica_surface.environment_colors[slot].rgb * light.w *
                          pica_surface_baked_diffuse(n, up, direction) * pica_surface_shadow(8 + slot);
            response += direct;
            if ((capture_mask & (1u << uint(8 + slot))) != 0u)
                captured += direct;
            vec3 reference_color =
                slot == 0 ? pica_surface.baked_reference_key.rgb : pica_surface.environment_colors[slot].rgb * light.w;
            reference += reference_color * max(dot(up, direction), 0.0);
        }
    }
    for (uint slot = 0u; slot < 2u; ++slot) {
        if (slot >= pica_surface.control.z)
            break;
        vec3 direction = pica_surface_unit(pica_surface.scene_directions[slot].xyz);
        vec3 color = pica_surface.scene_directional_colors[slot].rgb;
        vec3 direct = color * pica_surface_baked_diffuse(n, up, direction) * pica_surface_shadow(10 + int(slot));
        response += direct;
        if ((capture_mask & (1u << (10u + slot))) != 0u)
            captured += direct;
        reference += color * max(dot(up, direction), 0.0);
    }
    return response;
}
vec3 pica_surface_baked_response(vec3 n, out vec3 reference) {
    vec3 captured;
    return pica_surface_baked_response(n, 0u, reference, captured);
}
vec3 pica_surface_gi_direct(vec3 n) {
    vec3 weight = pow(max(pica_surface.gi_sources.xyz, vec3(0.0)), vec3(1.0 / 2.2));
    bool environment = pica_surface.environment_parameters.w != 0.0;
    vec3 direct = vec3(0.0);
    if (pica_surface_native_direct()) {
        for (int slot = 0; slot < 3; ++slot) {
            if (!pica_surface_native_light_on(slot))
                continue;
            vec3 direction;
            vec3 radiance;
            pica_surface_light(slot, direction, radiance);
            float class_weight = pica_surface.lights[slot].position_radius.w > 0.0 ? weight.z : weight.x;
            direct += max(dot(n, direction), 0.0) * radiance * pica_surface_shadow(slot) * class_weight;
        }
    }
    vec3 color = direct * pica_surface.material_diffuse.rgb;
    if (environment) {
        color *= pica_surface.environment_parameters.x;
        vec4 key = pica_surface.environment_directions[0];
        if (key.w > 0.0)
            color += max(dot(n, pica_surface_unit(key.xyz)), 0.0) * pica_surface.environment_colors[0].rgb * key.w *
                     pica_surface_shadow(8) * weight.y;
    }
    color += pica_surface_scene_point_primary(n, false) * weight.z + pica_surface_scene_directional_primary(n) * weight.x;
    return min(abs(color * pica_surface_tint.rgb), vec3(1.0));
}
vec3 pica_surface_primary(vec3 native_color, vec3 n) {
    bool environment = pica_surface.environment_parameters.w != 0.0;
    bool baked = pica_surface.baked_reference_up.w != 0.0;
    if (!baked && (pica_surface.control.x != 0u || environment)) {
        vec3 captured;
        vec3 response = pica_surface_native_response(n, 0u, captured);
        if (pica_surface.control.x != 0u || (pica_surface.control.w & 1u) == 0u)
            return environment ? pica_surface_environment_shown(n, response) : pica_surface_native_shown(response);
        return min(native_color + pica_surface_native_shown(response), vec3(1.0));
    }
    vec3 points = pica_surface_scene_point_primary(n, true);
    if (baked) {
        vec3 reference;
        vec3 response = pica_surface_baked_response(n, reference);
        vec3 color = native_color * response / max(reference, vec3(1.0e-6)) +
                     (points + pica_surface_rim_independent(n, pica_surface_unit(pica_view))) * pica_surface_tint.rgb;
        return clamp(color, vec3(0.0), vec3(1.0));
    }
    return min(native_color + (points + pica_surface_scene_directional_primary(n)) * pica_surface_tint.rgb, vec3(1.0));
}
bool pica_surface_water_fragment = false;
float pica_surface_water_fresnel(float c) {
    float f0 = pica_surface.water_optics.x;
    float g = 1.0 - clamp(c, 0.0, 1.0);
    return f0 + (1.0 - f0) * g * g * g * g * g;
}
vec3 pica_surface_water_specular(vec3 n, vec3 v, vec3 l, vec3 radiance) {
    float n_dot_l = dot(n, l);
    if (n_dot_l <= 0.0)
        return vec3(0.0);
    vec3 h = pica_surface_unit(l + v);
    float n_dot_h = clamp(dot(n, h), 0.0, 1.0);
    float alpha = mix(pica_surface.water_optics.y, 0.16, pica_surface_water_fast());
    float alpha_squared = alpha * alpha;
    float denominator = n_dot_h * n_dot_h * (alpha_squared - 1.0) + 1.0;
    float distribution = alpha_squared / (3.14159265 * denominator * denominator);
    return radiance * distribution * pica_surface_water_fresnel(dot(v, h)) / (4.0 * max(dot(n, v), 0.1)) *
           smoothstep(0.0, 0.1, n_dot_l);
}
vec2 pica_surface_water_slope() {
    float time = pica_surface.water_ripples.x;
    const float wind = 0.38;
    vec2 slope = vec2(0.0);
    if (pica_surface_water_textured) {
        const vec3 waves[8] = vec3[8](vec3(0.50, 0.0, 0.050), vec3(0.36, 37.0, 0.045), vec3(0.27, -29.0, 0.040),
                                      vec3(0.20, 71.0, 0.035), vec3(0.14, -63.0, 0.030), vec3(0.10, 113.0, 0.025),
                                      vec3(0.075, -101.0, 0.020), vec3(0.055, 151.0, 0.020));
        float scale = max(pica_surface.water_ripples.z, 0.05);
        for (int wave = 0; wave < 8; ++wave) {
            float wavelength = waves[wave].x * scale;
            float fade = clamp(1.5 - 3.0 * pica_surface_water_uv_footprint / wavelength, 0.0, 1.0);
            if (fade <= 0.0)
                continue;
            float angle = wind + radians(waves[wave].y);
            vec2 direction = vec2(cos(angle), sin(angle));
            float k = 6.2831853 / wavelength;
            float phase = k * dot(direction, pica_surface_water_uv) - 0.9 * sqrt(k) * time + float(wave) * 1.618;
            vec2 across = transpose(pica_surface_water_uv_per_unit) * direction;
            float across_length = length(across);
            if (across_length <= 0.0)
                continue;
            slope += across / across_length * waves[wave].z * cos(phase) * fade;
        }
        slope *= pica_surface.water_ripples.y;
    } else {
        const vec3 waves[8] = vec3[8](vec3(157.0, 0.0, 0.050), vec3(113.0, 37.0, 0.045), vec3(83.0, -29.0, 0.040),
                                      vec3(61.0, 71.0, 0.035), vec3(43.0, -63.0, 0.030), vec3(31.0, 113.0, 0.025),
                                      vec3(23.0, -101.0, 0.020), vec3(17.0, 151.0, 0.020));
        vec2 position = vec2(dot(pica_surface_water_world, pica_surface_water_tangent),
                             dot(pica_surface_water_world, pica_surface_water_bitangent)) -
                        pica_surface_water_flow * time;
        float fast = pica_surface_water_fast();
        float scale = max(pica_surface.water_ripples.z, 0.05) * mix(1.0, 0.6, fast);
        for (int wave = 0; wave < 8; ++wave) {
            float wavelength = waves[wave].x * scale;
            float fade = clamp(1.5 - 3.0 * pica_surface_water_footprint / wavelength, 0.0, 1.0);
            if (fade <= 0.0)
                continue;
            float angle = wind + radians(waves[wave].y);
            vec2 direction = vec2(cos(angle), sin(angle));
            float k = 6.2831853 / wavelength;
            float speed = 0.33 * sqrt(981.0 / k);
            float phase = k * (dot(direction, position) - speed * time) + float(wave) * 1.618;
            slope += direction * waves[wave].z * cos(phase) * fade;
        }
        slope *= pica_surface.water_ripples.y * mix(1.0, 1.8, fast);
    }
    if (pica_surface_water_up.y > 0.95) {
        float fade = clamp(1.5 - 3.0 * pica_surface_water_footprint / 12.0, 0.0, 1.0);
        for (int ring = 0; ring < 16 && fade > 0.0; ++ring) {
            vec4 r = pica_surface.water_rings[ring];
            if (r.w <= 0.0)
                continue;
            float age = time - r.z;
            if (age < 0.0 || age > 3.0)
                continue;
            vec2 offset = pica_surface_water_world.xz - r.xy;
            float offset_length = length(offset);
            float front = offset_length - (6.0 + 55.0 * age);
            float width = 6.0 + 5.0 * age;
            float envelope = r.w * exp(-1.2 * age) * exp(-0.5 * front * front / (width * width));
            slope += offset / max(offset_length, 1.0e-3) * 0.9 * fade * envelope * sin(0.5236 * front);
        }
    }
    return slope;
}
vec2 pica_surface_water_unit2(vec2 v) {
    float length_squared = dot(v, v);
    return length_squared > 1.0e-20 ? v * inversesqrt(length_squared) : vec2(1.0, 0.0);
}
vec3 pica_surface_water_shade(vec3 native_rgb, vec3 sky) {
    float debug_view = pica_surface.water_optics.w;
    if (debug_view == -1.0)
        return vec3(1.0, 0.0, 1.0);
    vec2 slope = pica_surface_water_slope();
    if (debug_view == -2.0)
        return vec3(0.5 + 2.5 * slope.x, 0.5, 0.5 + 2.5 * slope.y);
    float fast = pica_surface_water_fast();
    if (debug_view == -3.0)
        return fast <= 0.0 ? vec3(0.2, 1.0, 0.2) : mix(vec3(0.0, 0.3, 1.0), vec3(1.0, 0.2, 0.0), fast);
    vec3 v = pica_surface_unit(pica_view);
    vec3 normal = pica_surface_view_direction(pica_surface_water_up - slope.x * pica_surface_water_tangent -
                                              slope.y * pica_surface_water_bitangent);
    if (dot(normal, v) < 0.0)
        normal = -normal;
    float reflectance = pica_surface_water_fresnel(dot(normal, v));
    bool traced = pica_surface.water_flow.w > 0.0 && pica_surface_water_traced;
    if (debug_view == -4.0)
        return vec3(traced ? 1.0 : 0.0, reflectance, pica_surface_water_traced ? 0.0 : 1.0);
    vec3 color = mix(native_rgb, sky, traced ? 0.0 : reflectance * pica_surface.water_optics.z);
    if (fast > 0.0) {
        float along;
        float across;
        if (pica_surface_water_textured) {
            vec2 scroll = pica_surface_water_unit2(pica_surface.water_flow.xy);
            along = 6.0 * dot(pica_surface_water_uv, scroll);
            across = 20.0 * dot(pica_surface_water_uv, vec2(-scroll.y, scroll.x));
        } else {
            vec2 position = vec2(dot(pica_surface_water_world, pica_surface_water_tangent),
                                 dot(pica_surface_water_world, pica_surface_water_bitangent));
            vec2 flow_direction = pica_surface_water_unit2(pica_surface_water_flow);
            along = dot(position, flow_direction) - length(pica_surface_water_flow) * pica_surface.water_ripples.x;
            across = dot(position, vec2(-flow_direction.y, flow_direction.x));
        }
        float first = sin(across * 0.13 + 1.7 * sin(along * 0.021 + across * 0.017));
        float second = sin(across * 0.31 - 1.3 * sin(along * 0.047 + 0.7) + along * 0.013);
        float streak = smoothstep(0.35, 0.95, 0.5 + 0.3 * first + 0.2 * second);
        float landing = 1.0 - smoothstep(0.0, 60.0, pica_surface_water_world.y - pica_surface.water_ripples.w);
        float light = clamp(dot(native_rgb, vec3(0.299, 0.587, 0.114)) * 1.3 + 0.15, 0.6, 1.0);
        color = mix(color, vec3(light),
                    max(0.45 * fast * streak, 0.7 * landing * smoothstep(0.2, 0.7, 0.5 + 0.3 * first + 0.2 * second)));
    }
    vec3 specular = vec3(0.0);
    for (uint slot = 0u; slot < 2u; ++slot) {
        if (slot >= pica_surface.control.z)
            break;
        specular += pica_surface_water_specular(normal, v, pica_surface_unit(pica_surface.scene_directions[slot].xyz),
                                                pica_surface.scene_directional_colors[slot].rgb *
                                                    pica_surface_shadow(10 + int(slot)));
    }
    if (pica_surface.environment_parameters.w != 0.0) {
        for (int slot = 0; slot < 2; ++slot) {
            vec4 light = pica_surface.environment_directions[slot];
            if (light.w > 0.0)
                specular += pica_surface_water_specular(normal, v, pica_surface_unit(light.xyz),
                                                        pica_surface.environment_colors[slot].rgb * light.w *
                                                            pica_surface_shadow(8 + slot));
        }
    }
    vec3 direction;
    vec3 radiance;
    for (uint slot = 0u; slot < 32u; ++slot) {
        if (slot >= pica_surface.control.y)
            break;
        pica_surface_scene_point(int(slot), direction, radiance);
        specular += pica_surface_water_specular(normal, v, direction, radiance);
    }
    for (uint slot = 0u; slot < 16u; ++slot) {
        if (slot >= pica_surface_placed_count())
            break;
        pica_surface_placed_light(int(slot), direction, radiance);
        specular += pica_surface_water_specular(normal, v, direction, radiance);
    }
    return color + specular * pica_surface.water_optics.w;
}
)";

// Screen derivatives are taken outside the water branch, since GLSL leaves them undefined in
// non-uniform control flow. pica_surface_water comes first because it picks the tangent and
// bitangent that the flow is projected on. Ripples follow the texture only on near-level faces
// with water_flow.z above zero and both 2x2 matrices invertible; otherwise they use world units.
// Steep faces drop the texture flow for a fixed 150 downhill: up (0.8, 0.6, 0) gives down (0.48,
// -0.64, 0), tangent (0, 0, -1), bitangent (0.6, -0.8, 0) and flow (0, 150), which is past 80 and
// so counts as fully fast.
constexpr std::string_view kBody = R"(
    bool surface_water = pica_surface_water(cross(dFdx(pica_view), dFdy(pica_view)));
    pica_surface_water_fragment = surface_water;
    pica_surface_water_footprint = length(fwidth(pica_view)) * length(pica_surface.view_to_world_linear[0].xyz);
    {
        vec2 surface_uv_dx = dFdx(pica_texcoord0);
        vec2 surface_uv_dy = dFdy(pica_texcoord0);
        vec3 surface_view_dx = dFdx(pica_view);
        vec3 surface_view_dy = dFdy(pica_view);
        float surface_uv_footprint = length(fwidth(pica_texcoord0));
        if (surface_water) {
            vec3 flow = pica_surface_water_flow_world(surface_uv_dx, surface_uv_dy, surface_view_dx, surface_view_dy);
            pica_surface_water_flow = vec2(dot(flow, pica_surface_water_tangent), dot(flow, pica_surface_water_bitangent));
            vec3 world_dx = pica_surface_world_linear(-surface_view_dx);
            vec3 world_dy = pica_surface_world_linear(-surface_view_dy);
            mat2 surface_from_screen =
                mat2(vec2(dot(world_dx, pica_surface_water_tangent), dot(world_dx, pica_surface_water_bitangent)),
                     vec2(dot(world_dy, pica_surface_water_tangent), dot(world_dy, pica_surface_water_bitangent)));
            mat2 texture_from_screen = mat2(surface_uv_dx, surface_uv_dy);
            if (abs(pica_surface_water_up.y) >= 0.75 && pica_surface.water_flow.z > 0.0 &&
                abs(determinant(surface_from_screen)) > 1.0e-12 && abs(determinant(texture_from_screen)) > 1.0e-12) {
                pica_surface_water_textured = true;
                pica_surface_water_uv = pica_texcoord0;
                pica_surface_water_uv_footprint = surface_uv_footprint;
                pica_surface_water_uv_per_unit = texture_from_screen * inverse(surface_from_screen);
            }
            if (abs(pica_surface_water_up.y) < 0.75) {
                vec3 down = vec3(0.0, -1.0, 0.0) + pica_surface_water_up * pica_surface_water_up.y;
                vec2 slope_down = vec2(dot(down, pica_surface_water_tangent), dot(down, pica_surface_water_bitangent));
                pica_surface_water_flow = 150.0 * slope_down / max(length(slope_down), 1.0e-3);
            }
        }
    }
    if ((pica_surface.control.x != 0u || pica_surface.environment_parameters.w != 0.0 || pica_surface.control.y != 0u ||
         pica_surface.control.z != 0u) && !surface_water)
        rounded_primary_color.rgb =
            byteround3(pica_surface_primary(rounded_primary_color.rgb, pica_surface_unit(pica_surface_normal)));
)";

// Replaces the colour but leaves alpha alone. The shade function takes the fog colour as the sky
// and mixes it in by Fresnel reflectance times water_optics.z: with water_optics.x at 0.02, a
// cosine of 1 gives 0.02 and a cosine of 0.5 gives 0.02 + 0.98 * 0.03125, about 0.051. Where the
// reflection is traced (water_flow.w above zero and the fragment on a matched water plane) the sky
// share is zero, so the sky is not laid under it. Highlights are added last, scaled by
// water_optics.w, whose values -1 to -4 return debug colours instead.
constexpr std::string_view kWaterShading =
    "\n    if (pica_surface_water_fragment)\n"
    "        combiner_output.rgb = pica_surface_water_shade(combiner_output.rgb, fragment_uniforms.fog_color.rgb);\n";

// Tags water in pica_material_guide by setting red and green to 0 and blue to 1. Alpha is read
// back from the same variable, so the guide must already hold its value when this runs, and a
// later full write to the guide would lose the tag. The tag covers each fragment that
// pica_surface_water accepts, steep faces in whole mode included, and not just those marked as
// traced. Only a program that declares pica_material_guide can take this piece, which is why it is
// kept apart from the shading.
constexpr std::string_view kWaterMarker =
    "\n    if (pica_surface_water_fragment)\n"
    "        pica_material_guide = vec4(0.0, 0.0, 1.0, pica_material_guide.a);\n";

// The sizes pin the two short pieces, so an edit that changes their length stops the build until
// the number is updated on purpose. Newlines and indentation count, the terminating null does not:
// the shared condition line is 38 characters, the shading statement 110 and the marker statement
// 74, giving 148 and 112. An edit that keeps the length passes, and the two long texts have no
// such check, so changes there need the same care by hand.
static_assert(kWaterShading.size() == 148);
static_assert(kWaterMarker.size() == 112);

}  // namespace

// Belongs at file scope, after pica_view is declared and before the code that holds the body. The
// program must also define pica_surface_shadow and pica_point_shadow, which are only prototyped
// here, and leave inputs 9 and 10 and binding 16 of set 0 free. The std140 block has to match the
// C++ side in member order and array sizes. Some fields are packed: control.w of 0x0301 means 3
// placed lights, with bit 0 asking to add to the native colour when control.x is 0; a placed
// light's axis_kind.w of 971 is 60 * 16 + 8 + 3, so straightening 60, two-sided, kind 3.
std::string_view PicaSurfaceLightingDeclarations() { return kDeclarations; }

// Goes inside the fragment function once rounded_primary_color holds the native colour and before
// the combiners read it, because the result is written back there. With control.x, control.y,
// control.z and the environment flag all zero, the colour passes through untouched. A draw with
// baked lighting keeps its native colour and scales it by response over reference: a response of
// 0.4 against a reference of 0.8 halves it, then point lights and rim are added. A degenerate
// normal becomes the zero vector, which drops the diffuse and rim terms and leaves the ambient.
std::string_view PicaSurfaceLightingBody() { return kBody; }

// Goes after combiner_output.rgb has its colour, in the same function as the body or one that runs
// later, with fragment_uniforms in scope. Placed before the body it would do nothing, since the
// flag starts out false for each fragment. The native colour passed in still carries the guest's
// own lighting, because the body skips water when it relights; for that reason the shade function
// adds only highlights from the lights and no diffuse. The sum is not clamped here, so strong
// highlights can leave it above 1.
std::string_view PicaSurfaceLightingWaterShading() { return kWaterShading; }

// Independent of the shading piece: it reads nothing but the flag and the guide, so the two can be
// spliced in either order as long as both follow the body. Like the other accessors it returns a
// view of a string literal, which stays valid for the whole run and can be kept or appended
// without copying first.
std::string_view PicaSurfaceLightingWaterMarker() { return kWaterMarker; }

}  // namespace Fast::Renderer3ds
