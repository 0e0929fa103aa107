/*
 * Assembles the GLSL source of the compute pass that traces one mirror ray per pixel through the
 * depth pyramid and stores the colour it meets with a confidence. A pixel starts either from the
 * water surface found by the water library or from the scene surface described by the normal and
 * material guides. The ray then steps forward in view space, is projected to the screen at each
 * step and compared with the stored depth. Pixels inside the extent that yield nothing are written
 * as zero, which a confidence-weighted filter can take in without a special case.
 */
#include "fast/tavro/effects/reflections/hiz_reflection_shader.h"

#include <string_view>

#include "fast/tavro/effects/reflections/hiz_reflection_tiles_shader.h"
#include "fast/tavro/effects/reflections/hiz_water_shader_library.h"
#include "fast/tavro/effects/shaders/view_orientation_shader_library.h"
#include "fast/tavro/shaders/variants/normal_guide_codec_shader_library.h"

namespace Fast::Tavro {

namespace {

// Binding 4 is the raw result here, and the filter reads that kind of image at its binding 0.
// Bindings 7 and 9 come from the water library and 10 from the tile lists. `hiz_depth` and
// `nearest_sampler` must keep their names, because the water library uses them undeclared.
constexpr std::string_view kReflectionHeader = R"(#version 450
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(set = 0, binding = 0) uniform texture2D immutable_color;
layout(set = 0, binding = 1) uniform texture2D hiz_depth;
layout(set = 0, binding = 2) uniform texture2D normal_guide;
layout(set = 0, binding = 3) uniform texture2D material_guide;
layout(set = 0, binding = 4, rgba16f) uniform writeonly image2D reflection_output;
layout(set = 0, binding = 5) uniform sampler linear_sampler;
layout(set = 0, binding = 6) uniform sampler nearest_sampler;
)";

// The start is lifted by one thickness along the normal, which keeps the ray from meeting its own
// surface at once. For ordinary surfaces the pyramid level is the highest bit of distance times
// inverse size, and the stride is the base step times 2^(level - 1), at least one step: level 3
// advances four steps, levels 0 and 1 advance one. Tolerance grows with the level too, to twice
// the thickness at level 2. Water stays on level 0 with a constant stride and takes up to 64
// steps, whatever `max_steps` says; that value still sets its step length.
constexpr std::string_view kReflectionMain = R"(
// `base` is the pyramid's level 0 size; a level's size follows from it without a size query per step.
float hiz_sample_depth(vec2 uv, int mip, ivec2 base) {
    ivec2 size = max(base >> mip, ivec2(1));
    ivec2 texel = clamp(ivec2(uv * vec2(size)), ivec2(0), size - 1);
    return texelFetch(sampler2D(hiz_depth, nearest_sampler), texel, mip).r;
}

// View-space position to (uv, depth).
vec3 hiz_project(vec3 p) {
    float depth = -p.z;
    vec2 ndc = vec2(pc.projection_scale_x * p.x / depth - pc.projection_offset_x,
                    pc.projection_scale_y * p.y / depth - pc.projection_offset_y);
    return vec3(tavro_view_ndc_surface_uv(ndc, pc.surface_orientation), depth);
}

bool hiz_sky(float depth) {
    return isnan(depth) || isinf(depth) || depth <= pc.near_plane || depth >= 0.98 * pc.far_plane;
}

int hiz_highest_bit(uint v) { return findMSB(max(v, 1u)); }

void main() {
    ivec2 pixel = hiz_march_origin() + ivec2(gl_LocalInvocationID.xy);
    if (uint(pixel.x) >= pc.extent.x || uint(pixel.y) >= pc.extent.y) {
        return;
    }
    float depth = texelFetch(sampler2D(hiz_depth, nearest_sampler), pixel, 0).r;
    bool depth_valid = !isnan(depth) && !isinf(depth) && depth > pc.near_plane;
    vec4 material = texelFetch(sampler2D(material_guide, nearest_sampler), pixel, 0);
    vec2 uv = (vec2(pixel) + 0.5) * pc.inverse_size;
    vec3 view_ray = hiz_water_view_ray(uv);

    HiZWaterSurface water = hiz_water_surface(pixel, depth, hiz_water_marked(material));
    vec3 origin;
    vec3 normal;
    float roughness;
    float weight;
    float strength = 0.0;
    vec3 view = normalize(view_ray);
    if (water.found) {
        origin = view_ray * water.depth;
        normal = hiz_water_normal_view(water);
        roughness = 0.06;
        weight = hiz_water_fresnel(dot(normal, -view));
    } else {
        if (hiz_water.parameters.w > 0.5) {
            imageStore(reflection_output, pixel, vec4(0.0));
            return;
        }
        vec4 guide = texelFetch(sampler2D(normal_guide, nearest_sampler), pixel, 0);
        strength = material.r;
        roughness = clamp(material.g + pc.roughness_bias, 0.0, 1.0);
        if (strength <= 0.001 || guide.a < 0.5 || roughness >= 1.0 || !depth_valid || depth >= pc.far_plane) {
            imageStore(reflection_output, pixel, vec4(0.0));
            return;
        }
        origin = view_ray * depth;
        normal = tavro_normal_guide_decode(guide);
        weight = 1.0;
        // A surface without a normal has no mirror direction.
        if (dot(normal, normal) == 0.0) {
            imageStore(reflection_output, pixel, vec4(0.0));
            return;
        }
    }

    vec3 direction = reflect(view, normal);
    if (direction.z >= -0.001) {
        imageStore(reflection_output, pixel, vec4(0.0));
        return;
    }
    float step_length = max(pc.thickness, pc.max_distance / float(max(pc.max_steps, 1u)));
    vec3 start = origin + normal * pc.thickness;
    int steps = water.found ? 64 : int(min(pc.max_steps, 64u));
    float inverse_size = max(pc.inverse_size.x, pc.inverse_size.y);
    int top_mip = max(int(pc.hiz_mip_count) - 1, 0);
    ivec2 base = textureSize(sampler2D(hiz_depth, nearest_sampler), 0);

    float distance = step_length;
    float previous = 0.0;
    // Whether the last sample lay in front of the scene: a step that ends behind it crossed a surface in between.
    bool previous_in_front = true;
    bool hit = false;
    vec2 hit_uv = vec2(0.0);
    float confidence = 0.0;
    bool saw_sky = false;
    vec2 sky_uv = vec2(0.0);
    for (int i = 0; i < steps; ++i) {
        if (distance > pc.max_distance) {
            break;
        }
        vec3 p = start + direction * distance;
        vec3 projected = hiz_project(p);
        if (!(projected.z > pc.near_plane && projected.z < pc.far_plane) || any(lessThanEqual(projected.xy, vec2(0.0))) ||
            any(greaterThanEqual(projected.xy, vec2(1.0)))) {
            break;
        }
        int mip = water.found ? 0 : min(hiz_highest_bit(uint(max(distance * inverse_size, 1.0))), top_mip);
        float scene = hiz_sample_depth(projected.xy, mip, base);
        float tolerance = pc.thickness * (1.0 + float(mip) * 0.5);
        if (water.found && hiz_sky(scene)) {
            saw_sky = true;
            sky_uv = projected.xy;
        }
        float gap = projected.z - scene;
        if (gap >= 0.0 && gap <= tolerance) {
            hit = true;
            hit_uv = projected.xy;
            confidence = 1.0 - distance / pc.max_distance;
            break;
        }
        // A step longer than the thickness can end behind a surface it crossed: find the crossing, so that a
        // solid face is not seen only where a sample happens to land within the thickness of it.
        if (gap > tolerance && (water.found || previous_in_front)) {
            float lo = previous;
            float hi = distance;
            for (int b = 0; b < 6; ++b) {
                float mid = 0.5 * (lo + hi);
                vec3 q = hiz_project(start + direction * mid);
                if (q.z - hiz_sample_depth(q.xy, 0, base) >= 0.0) {
                    hi = mid;
                } else {
                    lo = mid;
                }
            }
            vec3 refined = hiz_project(start + direction * hi);
            float refined_gap = refined.z - hiz_sample_depth(refined.xy, 0, base);
            if (water.found && refined_gap <= max(tolerance, 25.0 + 0.05 * refined.z)) {
                hit = true;
                hit_uv = refined.xy;
                confidence = 1.0 - 0.5 * distance / pc.max_distance;
                break;
            }
            if (!water.found && refined_gap <= tolerance) {
                hit = true;
                hit_uv = refined.xy;
                confidence = 1.0 - hi / pc.max_distance;
                break;
            }
        }
        previous_in_front = gap < 0.0;
        previous = distance;
        distance += step_length * exp2(float(max(mip - 1, 0)));
    }
    if (!hit && water.found && saw_sky) {
        hit = true;
        hit_uv = sky_uv;
        confidence = 1.0;
    }
    if (!hit) {
        imageStore(reflection_output, pixel, vec4(0.0));
        return;
    }
    vec2 edges = min(hit_uv, 1.0 - hit_uv);
    float edge = smoothstep(0.0, max(pc.edge_fade, 1.0e-4), min(edges.x, edges.y));
    if (water.found) {
        confidence *= edge * weight;
    } else {
        confidence *= edge * strength * mix(0.35, 1.0, 1.0 - abs(dot(normal, view))) * (1.0 - roughness);
    }
    vec3 colour = textureLod(sampler2D(immutable_color, linear_sampler), hit_uv, 0.0).rgb;
    imageStore(reflection_output, pixel, vec4(colour, clamp(confidence, 0.0, 1.0)));
}
)";

}  // namespace

// The result depends on `dispatch` alone: frame values such as thickness, step count and
// projection reach the shader through push constants, so changing them needs no new text.
std::string BuildHiZReflectionComputeShader(HiZReflectionDispatch dispatch) {
    std::string text;
    // Opens with `#version`, which GLSL requires before other statements.
    text.append(kReflectionHeader);
    // Needed on both sides of the projection: the water library turns a surface position into a
    // view ray with it, and `hiz_project` turns a view position back into one.
    text.append(ViewOrientationShaderLibrary());
    text.append(NormalGuideCodecShaderLibrary());
    // Brings `pc` and `hiz_water_view_ray`, which the march uses for every pixel inside the
    // extent, so this library is needed even in the form without water.
    text.append(HiZWaterShaderLibrary());
    // Of the three lookups the march calls only `hiz_march_origin`. A group beyond the list gets a
    // negative origin, which turns into a huge number in the unsigned extent test, so its
    // invocations return without writing.
    text.append(HiZReflectionTilesShaderLibrary(dispatch));
    // When a sample ends too far behind the scene, six halvings narrow the last stride to 1/64 and
    // the crossing is tested again. Ordinary surfaces try this only if the previous sample was in
    // front; water tries it every time and accepts a wider gap. A hit at a quarter of the maximum
    // distance starts from confidence 0.75, which is then cut near the screen edge. For ordinary
    // surfaces the view angle scales it from 0.35 head-on to 1 at grazing. A water ray that hits
    // nothing but passed over sky takes the last sky position with confidence 1 before the edge
    // cut.
    text.append(kReflectionMain);
    return text;
}

std::string BuildHiZReflectionComputeShaderWithoutWater(HiZReflectionDispatch dispatch) {
    // With the search replaced, each pixel takes the branch for ordinary surfaces. If
    // `hiz_water.parameters.w` is above 0.5, that branch writes zero straight away, so the water
    // block must still be bound and filled.
    return WithoutHiZWater(BuildHiZReflectionComputeShader(dispatch));
}

}  // namespace Fast::Tavro
