/*
 * Holds the GLSL that decides whether a pixel's view ray meets water before the scene and
 * describes the surface it meets, plus the text edit that turns this search off. The march, the
 * filter and the tile classification all include it, so they reach the same answer for the same
 * pixel and inputs. `hiz_water_surface` intersects the ray with flat rectangles first, then walks
 * the height map for something nearer, and finally checks the scene depth. Its result feeds the
 * functions for ripple normals, Fresnel weight and overflowing edges. Push constants, water block
 * and map buffer are declared here for the shaders that include it.
 */
#include "fast/tavro/effects/reflections/hiz_water_shader_library.h"

#include "vorn/utils/StringHelper.h"

namespace Fast::Tavro {

namespace {

// The one call of both shaders that decides whether their pixel lies on water.
constexpr std::string_view kHiZWaterSurfaceCall = "hiz_water_surface(pixel, depth, hiz_water_marked(material))";

// The push block must match the C++ `ReflectionPush` member by member: 19 four-byte values, 76
// bytes. A ray that does not point downwards finds no water. With the camera at height 100, a
// rectangle at 40 and ray.y = -0.5, the hit lies at (40 - 100) / -0.5 = 120; a scene at distance
// 200 then gives a column of 80 * 0.5 = 40. The map walk takes 64 steps between the heights in
// `map_counts.z` and `map_counts.y`, then six halvings. A scene less than one unit of depth behind
// the surface, or in front of it, cancels the find.
constexpr std::string_view kHiZWaterGlsl = R"(
layout(push_constant) uniform ReflectionPush {
    uvec2 extent;
    vec2 inverse_size;
    float strength;
    float max_distance;
    float thickness;
    float edge_fade;
    uint max_steps;
    uint hiz_mip_count;
    float projection_scale_x;
    float projection_scale_y;
    float projection_offset_x;
    float projection_offset_y;
    float near_plane;
    float far_plane;
    float roughness_bias;
    float normal_sigma;
    uint surface_orientation;
} pc;

layout(set = 0, binding = 7, std140) uniform HiZWater {
    vec4 view_to_world[3];
    vec4 footprints[8];
    vec4 heights[2];
    vec4 parameters;
    vec4 medium;
    vec4 rings[16];
    vec4 map_info;
    vec4 map_levels[4];
    vec4 map_counts;
    vec4 map_extent;
} hiz_water;

layout(set = 0, binding = 9, std430) readonly buffer HiZWaterMap {
    vec4 texels[];
} hiz_water_map;

const float kHiZWaterNoHeight = -1.0e30;

float hiz_water_texel_size() { return max(hiz_water.map_info.z, 0.0); }
float hiz_water_near() { return max(24.0, hiz_water_texel_size()); }
float hiz_water_lip_near() { return max(30.0, hiz_water_texel_size()); }
float hiz_water_lip_far() { return max(60.0, hiz_water_texel_size()); }
float hiz_water_edge_fade() { return max(24.0, hiz_water_texel_size()); }
bool hiz_water_has_map() { return hiz_water.map_info.w >= 1.0 && hiz_water.map_info.z > 0.0; }
int hiz_water_side() { return int(hiz_water.map_info.w + 0.5); }

// A texel of the map; outside the map (or the buffer) its height is kHiZWaterNoHeight.
vec4 hiz_water_texel(ivec2 t) {
    int side = hiz_water_side();
    if (!hiz_water_has_map() || t.x < 0 || t.y < 0 || t.x >= side || t.y >= side) {
        return vec4(kHiZWaterNoHeight, 0.0, 0.0, 0.0);
    }
    uint index = uint(t.y) * uint(side) + uint(t.x);
    if (index >= uint(hiz_water_map.texels.length())) {
        return vec4(kHiZWaterNoHeight, 0.0, 0.0, 0.0);
    }
    vec4 v = hiz_water_map.texels[index];
    if (!(v.x > -1.0e29) || isinf(v.x) || any(isnan(v.zw)) || any(isinf(v.zw))) {
        return vec4(kHiZWaterNoHeight, 0.0, 0.0, 0.0);
    }
    return v;
}

vec2 hiz_water_texel_centre(ivec2 t) {
    return hiz_water.map_info.xy + (vec2(t) + 0.5) * hiz_water_texel_size();
}

ivec2 hiz_water_texel_of(vec2 xz) {
    return ivec2(floor((xz - hiz_water.map_info.xy) / max(hiz_water_texel_size(), 1.0e-6)));
}

// The height of a texel's surface continued along its slope to xz.
float hiz_water_continued(ivec2 t, vec4 v, vec2 xz) {
    return v.x + dot(v.zw, xz - hiz_water_texel_centre(t));
}

// The map surface under xz (a sloped stream stays one surface).
float hiz_water_surface_at(vec2 xz) {
    if (!hiz_water_has_map()) {
        return kHiZWaterNoHeight;
    }
    ivec2 t = hiz_water_texel_of(xz);
    vec4 v = hiz_water_texel(t);
    return v.x > -1.0e29 ? hiz_water_continued(t, v, xz) : kHiZWaterNoHeight;
}

vec2 hiz_water_slope_at(vec2 xz) {
    if (!hiz_water_has_map()) {
        return vec2(0.0);
    }
    vec4 v = hiz_water_texel(hiz_water_texel_of(xz));
    return v.x > -1.0e29 ? v.zw : vec2(0.0);
}

// x: water fraction of the four nearest texels whose surface passes within 4 units of the height;
// y: their landing foam.
vec2 hiz_water_map_sample(vec2 xz, float height) {
    if (!hiz_water_has_map()) {
        return vec2(0.0);
    }
    vec2 f = (xz - hiz_water.map_info.xy) / max(hiz_water_texel_size(), 1.0e-6) - 0.5;
    ivec2 base = ivec2(floor(f));
    vec2 w = f - vec2(base);
    vec2 result = vec2(0.0);
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 2; ++i) {
            ivec2 t = base + ivec2(i, j);
            vec4 v = hiz_water_texel(t);
            float weight = (i == 0 ? 1.0 - w.x : w.x) * (j == 0 ? 1.0 - w.y : w.y);
            if (v.x > -1.0e29 && abs(hiz_water_continued(t, v, xz) - height) <= 4.0) {
                result += weight * vec2(1.0, clamp(v.y, 0.0, 1.0));
            }
        }
    }
    return result;
}

bool hiz_water_map_holds(vec2 xz, float height) { return hiz_water_map_sample(xz, height).x >= 0.5; }

bool hiz_water_marked(vec4 material) { return material.b > 0.996; }

bool hiz_water_inside_extent(vec2 xz) {
    return all(greaterThanEqual(xz, hiz_water.map_extent.xy)) && all(lessThanEqual(xz, hiz_water.map_extent.zw));
}

mat3 hiz_water_view_to_world() {
    return transpose(mat3(hiz_water.view_to_world[0].xyz, hiz_water.view_to_world[1].xyz,
                          hiz_water.view_to_world[2].xyz));
}

vec3 hiz_water_camera() {
    return vec3(hiz_water.view_to_world[0].w, hiz_water.view_to_world[1].w, hiz_water.view_to_world[2].w);
}

vec3 hiz_water_world_to_view_direction(vec3 d) {
    return mat3(hiz_water.view_to_world[0].xyz, hiz_water.view_to_world[1].xyz, hiz_water.view_to_world[2].xyz) * d;
}

// The unnormalised view-space direction (z = -1) through a pixel centre.
vec3 hiz_water_view_ray(vec2 uv) {
    vec2 ndc = tavro_surface_view_ndc(uv, pc.surface_orientation);
    return vec3((ndc.x + pc.projection_offset_x) / pc.projection_scale_x,
                (ndc.y + pc.projection_offset_y) / pc.projection_scale_y, -1.0);
}

struct HiZWaterSurface {
    bool found;
    bool box;
    float depth;     // view depth of the surface
    float distance;  // world distance along the view ray
    vec3 world;
    vec3 ray;        // world-space unit view ray
    vec2 slope;      // slope of the surface plane itself
    float column;    // water column above the scene bed
};

// The surface of a pixel that finds no water (the water-free forms of the shaders).
HiZWaterSurface hiz_water_absent() {
    HiZWaterSurface s;
    s.found = false;
    s.box = false;
    s.depth = 0.0;
    s.distance = 0.0;
    s.world = vec3(0.0);
    s.ray = vec3(0.0);
    s.slope = vec2(0.0);
    s.column = 0.0;
    return s;
}

float hiz_water_scene_depth(ivec2 pixel) {
    return texelFetch(sampler2D(hiz_depth, nearest_sampler), pixel, 0).r;
}

bool hiz_water_map_nearby(vec2 xz) {
    float r = hiz_water_near();
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            if (hiz_water_surface_at(xz + vec2(i, j) * r) > -1.0e29) {
                return true;
            }
        }
    }
    return false;
}

HiZWaterSurface hiz_water_surface(ivec2 pixel, float scene_depth, bool marked) {
    HiZWaterSurface s = hiz_water_absent();
    vec2 uv = (vec2(pixel) + 0.5) * pc.inverse_size;
    vec3 view_ray = hiz_water_view_ray(uv);
    float ray_length = length(view_ray);
    vec3 ray = hiz_water_view_to_world() * (view_ray / ray_length);
    s.ray = ray;
    if (ray.y >= -1.0e-6 || !(ray_length > 0.0)) {
        return s;
    }
    float depth_per_distance = 1.0 / ray_length;
    vec3 camera = hiz_water_camera();
    bool scene_finite = !isnan(scene_depth) && !isinf(scene_depth) && scene_depth > pc.near_plane;
    float far_distance = pc.far_plane / depth_per_distance;
    float scene_distance = scene_finite ? scene_depth / depth_per_distance : far_distance;

    float best = 3.0e38;
    int box_count = int(clamp(hiz_water.parameters.x, 0.0, 8.0));
    for (int i = 0; i < box_count; ++i) {
        float h = hiz_water.heights[i / 4][i % 4];
        vec4 rect = hiz_water.footprints[i];
        if (!(h < camera.y)) {
            continue;
        }
        float t = (h - camera.y) / ray.y;
        vec3 p = camera + ray * t;
        if (!(t > 0.0) || t >= best || p.x < rect.x || p.z < rect.y || p.x > rect.z || p.z > rect.w) {
            continue;
        }
        if (hiz_water_has_map() && hiz_water_map_nearby(p.xz) && !hiz_water_map_holds(p.xz, h) && !marked) {
            continue;
        }
        best = t;
        s.found = true;
        s.box = true;
        s.world = p;
        s.slope = vec2(0.0);
    }

    if (hiz_water_has_map() && hiz_water.map_counts.x >= 1.0 && camera.y > hiz_water.map_counts.y) {
        float t_begin = max((hiz_water.map_counts.z - camera.y) / ray.y, 0.0);
        float t_end = (hiz_water.map_counts.y - camera.y) / ray.y;
        t_end = min(min(t_end, best), min(scene_distance, far_distance));
        if (t_end > t_begin) {
            float step_length = (t_end - t_begin) / 64.0;
            float previous = t_begin;
            for (int i = 1; i <= 64; ++i) {
                float t = t_begin + step_length * float(i);
                vec3 p = camera + ray * t;
                if (!hiz_water_inside_extent(p.xz)) {
                    previous = t;
                    continue;
                }
                float surface = hiz_water_surface_at(p.xz);
                if (surface > -1.0e29 && p.y <= surface) {
                    float lo = previous;
                    float hi = t;
                    for (int b = 0; b < 6; ++b) {
                        float mid = 0.5 * (lo + hi);
                        vec3 q = camera + ray * mid;
                        float h = hiz_water_surface_at(q.xz);
                        if (h > -1.0e29 && q.y <= h) {
                            hi = mid;
                        } else {
                            lo = mid;
                        }
                    }
                    vec3 hit = camera + ray * hi;
                    float coverage = hiz_water_map_sample(hit.xz, hit.y).x;
                    bool bed = scene_finite && scene_depth < pc.far_plane;
                    if (((coverage >= 0.999 && bed) || (marked && coverage > 0.0)) && hi < best) {
                        best = hi;
                        s.found = true;
                        s.box = false;
                        s.world = hit;
                        s.slope = hiz_water_slope_at(hit.xz);
                    }
                    break;
                }
                previous = t;
            }
        }
    }
    if (!s.found) {
        return s;
    }
    s.distance = best;
    s.depth = best * depth_per_distance;
    if (scene_finite && scene_depth <= s.depth + 1.0) {
        s.found = false;  // something stands on or in front of the water
        return s;
    }
    s.column = scene_finite ? (scene_distance - best) * -ray.y : 1.0e6;
    return s;
}

// Water pouring over an edge: map water clearly below this surface's continued plane nearby.
bool hiz_water_lip(HiZWaterSurface s) {
    if (!hiz_water_has_map()) {
        return false;
    }
    for (int ring = 0; ring < 2; ++ring) {
        float radius = ring == 0 ? hiz_water_lip_near() : hiz_water_lip_far();
        for (int k = 0; k < 8; ++k) {
            float angle = float(k) * 0.78539816;
            vec2 offset = vec2(cos(angle), sin(angle)) * radius;
            float plane = s.world.y + dot(s.slope, offset);
            float there = hiz_water_surface_at(s.world.xz + offset);
            if (there > -1.0e29 && there < plane - 4.0) {
                return true;
            }
        }
    }
    return false;
}

float hiz_water_footprint(HiZWaterSurface s) {
    float texel = max(pc.inverse_size.x / abs(pc.projection_scale_x), pc.inverse_size.y / abs(pc.projection_scale_y));
    return s.depth * 2.0 * texel / max(-s.ray.y, 0.05);
}

// d height / dx and d height / dz of the ripples at a world position.
vec2 hiz_water_ripple_slope(vec2 xz, float footprint) {
    const vec3 waves[8] = vec3[8](vec3(157.0, 0.0, 0.050), vec3(113.0, 37.0, 0.045), vec3(83.0, -29.0, 0.040),
                                  vec3(61.0, 71.0, 0.035), vec3(43.0, -63.0, 0.030), vec3(31.0, 113.0, 0.025),
                                  vec3(23.0, -101.0, 0.020), vec3(17.0, 151.0, 0.020));
    float time = hiz_water.parameters.y;
    vec2 slope = vec2(0.0);
    for (int i = 0; i < 8; ++i) {
        float angle = 0.38 + radians(waves[i].y);
        vec2 direction = vec2(cos(angle), sin(angle));
        float number = 6.28318531 / waves[i].x;
        float speed = 0.33 * sqrt(981.0 / number);
        float phase = number * (dot(direction, xz) - speed * time) + float(i) * 1.618;
        float fade = clamp(1.5 - 3.0 * footprint / waves[i].x, 0.0, 1.0);
        slope += direction * (waves[i].z * cos(phase) * fade);
    }
    float ring_fade = clamp(1.5 - 3.0 * footprint / 12.0, 0.0, 1.0);
    for (int i = 0; i < 16; ++i) {
        vec4 ring = hiz_water.rings[i];
        float age = time - ring.z;
        if (!(ring.w > 0.0) || age < 0.0 || age > 3.0) {
            continue;
        }
        vec2 delta = xz - ring.xy;
        float distance = length(delta);
        float front = distance - (6.0 + 55.0 * age);
        float width = 6.0 + 5.0 * age;
        float amount = ring.w * exp(-1.2 * age) * exp(-0.5 * front * front / (width * width)) * sin(0.5236 * front) * 0.9;
        slope += (delta / max(distance, 1.0e-4)) * amount * ring_fade;
    }
    return slope;
}

vec3 hiz_water_normal_view(HiZWaterSurface s) {
    vec2 slope = s.slope + hiz_water_ripple_slope(s.world.xz, hiz_water_footprint(s));
    return normalize(hiz_water_world_to_view_direction(normalize(vec3(-slope.x, 1.0, -slope.y))));
}

vec3 hiz_water_flat_normal_view(HiZWaterSurface s) {
    return normalize(hiz_water_world_to_view_direction(normalize(vec3(-s.slope.x, 1.0, -s.slope.y))));
}

float hiz_water_fresnel(float cos_theta) {
    float f0 = hiz_water.parameters.z;
    return f0 + (1.0 - f0) * pow(1.0 - clamp(cos_theta, 0.0, 1.0), 5.0);
}
)";

}  // namespace

// Include this after `tavro_surface_view_ndc`, `hiz_depth` and `nearest_sampler` are declared, and
// before code that reads `pc`. Heights at or below -1.0e29 mean no water, which is why callers
// compare against that instead of the exact constant -1.0e30. Unmarked pixels accept map water
// only where the four nearest texels all hold it at a similar height, as their weights must sum to
// at least 0.999; marked ones accept any coverage. Ripples fade as a pixel's footprint grows: the
// 17-unit wave is whole up to about 2.8 units and gone at 8.5, before it would turn into noise.
std::string_view HiZWaterShaderLibrary() { return kHiZWaterGlsl; }

// Meant for a complete shader text, on frames where the search would find nothing anyway. Used on
// a frame with water, it would make water pixels be treated by their material and normal like any
// other surface. `hiz_water_absent` returns the same struct with `found` false, so the code around
// the call compiles unchanged and its water branches are not taken.
std::string WithoutHiZWater(std::string text) {
    // The match is on literal text, so the call in the three main functions must keep these exact
    // variable names and spacing. Renaming `pixel`, `depth` or `material`, or breaking the line
    // inside the call, would leave the search in the shader. Each main function contains the call
    // once. The definition of `hiz_water_surface` has different words between its brackets and is
    // not touched, nor is the filter's search at the refracted pixel.
    StringHelper::ReplaceOriginal(text, std::string(kHiZWaterSurfaceCall), "hiz_water_absent()");
    // The edit was made on the function's own copy, so the GLSL constants stay whole and forms
    // with and without water can be built in any order.
    return text;
}

}  // namespace Fast::Tavro
