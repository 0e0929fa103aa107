/*
 * Builds the GLSL text of the two grass stages by joining string pieces; nothing is compiled here.
 * The vertex stage takes a root from attributes or from a storage buffer, fades it by distance,
 * bends and places it, lights it and hands the results on by location number. The fragment stage
 * cuts holes for fading and tuft shapes, then applies rim, depth and fog. Both stages share the
 * environment and toon pieces, and the order of joining matters because GLSL needs a name declared
 * before it is used.
 */
#include "fast/tavro/grass/grass_blade_shaders.h"

#include <string_view>

#include "fast/tavro/grass/grass_shadow_refinement_shader.h"

namespace Fast::Tavro {
namespace {

// Kept apart from the other pieces because GLSL allows only comments and white space before
// #version, while BuildGrassFragmentShader has to put a define straight after it. The newline ends
// the directive.
constexpr std::string_view kVersion = "#version 450\n";

// The environment record (std430, 1,680 bytes), its buffer and the push block both stages share.
constexpr std::string_view kEnvironment = R"(
struct ToonSurfaceParameters {
    vec4 control;
    vec4 shadow;
    vec4 rim;
    vec4 flags;
    vec4 levels[2];
    vec4 thresholds[2];
};

struct GrassEnvironmentRecord {
    vec4 color_and_mode;
    vec2 lut[128];
    vec4 wind_direction_time;
    vec4 wind_primary;
    vec4 wind_detail;
    vec4 camera_position;
    vec4 appearance_root;
    vec4 appearance_tip;
    vec4 texture_color;
    vec4 texture_brightness_flags;
    vec4 light_directions[3];
    vec4 light_diffuse[3];
    vec4 light_ambient[3];
    vec4 view_forward;
    vec4 view_side;
    vec4 view_up;
    vec4 blade_shape;
    vec4 tuft_lod;
    vec4 distance_lod;
    vec4 tuft_style;
    ToonSurfaceParameters toon;
    uvec4 native_lighting;
    vec4 rim_distance;
    mat4 previous_position_to_clip;
    vec4 previous_camera_time;
    vec4 motion_state;
};

layout(std430, set = 0, binding = 0) readonly buffer GrassEnvironmentState {
    GrassEnvironmentRecord environments[];
};

layout(push_constant) uniform GrassState {
    mat4 position_to_clip;
    vec4 jitter_ndc;
    vec4 depth_state;
    uvec4 flags;
} state;

#define ENV environments[state.flags.w]
#define GRASS_PI 3.14159265358979
)";

// Luminance is banded in one of two ways. Below 0.5 in control.w the bands are even: with
// control.x = 4, softness 0 and g = 0.4, s is 1.6, its fraction passes 0.5 and the result is 2 / 4
// = 0.5. Otherwise up to eight thresholds step through the levels, each softened in proportion to
// the gap to its nearest neighbour, so close thresholds get narrow transitions. Zero softness
// takes step, since smoothstep is undefined for equal edges. The colour ratio divides by at least
// 0.05 and stops at 2, which keeps dark blades from flaring.
constexpr std::string_view kToon = R"(
float grass_toon_transition(float edge, float softness, float g) {
    if (softness > 0.0) return smoothstep(edge - softness, edge + softness, g);
    return step(edge, g);
}

float grass_toon_level(int k) { return ENV.toon.levels[k / 4][k % 4]; }
float grass_toon_threshold(int k) { return ENV.toon.thresholds[k / 4][k % 4]; }

float grass_toon_band_luminance(float g) {
    vec4 control = ENV.toon.control;
    if (control.w < 0.5) {
        float s = g * control.x;
        return (floor(s) + grass_toon_transition(0.5, control.y, fract(s))) / control.x;
    }
    int n = int(control.x);
    float level = grass_toon_level(0);
    for (int i = 0; i < n && i < 8; ++i) {
        float edge = grass_toon_threshold(i);
        float spacing = 1.0;
        if (n > 1) {
            if (i == 0) {
                spacing = grass_toon_threshold(1) - edge;
            } else if (i == n - 1) {
                spacing = edge - grass_toon_threshold(i - 1);
            } else {
                spacing = min(grass_toon_threshold(i + 1) - edge, edge - grass_toon_threshold(i - 1));
            }
        }
        float step_up = (i + 1 < 8 ? grass_toon_level(i + 1) : grass_toon_level(7)) - grass_toon_level(i);
        level += step_up * grass_toon_transition(edge, control.y * max(spacing, 0.001), g);
    }
    return clamp(level, 0.0, 1.0);
}

vec3 grass_toon_banded_color(vec3 c, vec3 lighting, float hasLighting, bool shadowTint) {
    const vec3 weights = vec3(0.2126, 0.7152, 0.0722);
    float g = clamp(dot(lighting, weights), 0.0, 1.0);
    float b = grass_toon_band_luminance(g);
    vec3 result = c * mix(1.0, clamp(b / max(g, 0.05), 0.0, 2.0), hasLighting);
    result = mix(vec3(dot(result, weights)), result, ENV.toon.control.z);
    if (shadowTint) {
        result = mix(result, result * ENV.toon.shadow.rgb,
                     (1.0 - smoothstep(0.0, 0.55, b)) * hasLighting * ENV.toon.shadow.w);
    }
    return result;
}

vec3 grass_toon_rim(vec3 n, vec3 v) {
    n = dot(n, n) <= 1e-6 ? vec3(0.0, 0.0, 1.0) : normalize(n);
    v = dot(v, v) <= 1e-6 ? vec3(0.0, 0.0, 1.0) : normalize(v);
    return ENV.toon.rim.rgb * ENV.toon.rim.w * pow(clamp(1.0 - abs(dot(n, v)), 0.0, 1.0), ENV.toon.flags.z);
}
)";

// The attributes add up to 4 + 4 + 2 + 4 + 1 + 2 = 17 words, the 68 bytes WriteGrassBladeInstance
// fills, and attr_world_normal.w carries the stable value. Prepared roots are declared as plain
// uints because a std430 struct would align its vec4 members to 16 bytes and no longer match the
// packed record. In a prepared group, x is the first root's index and y the number of roots.
constexpr std::string_view kVertexInterface = R"(
layout(location = 0) in vec4 attr_base_height;
layout(location = 1) in vec4 attr_bend_half_width;
layout(location = 2) in vec2 attr_width_axis;
layout(location = 3) in vec4 attr_world_normal;
layout(location = 4) in uint attr_surface_color;
layout(location = 5) in uvec2 attr_surface_reference;

layout(set = 0, binding = 1) uniform sampler2DArray native_surface_lighting;
layout(std430, set = 0, binding = 2) readonly buffer GrassPreparedRoots { uint prepared_roots[]; };
layout(std430, set = 0, binding = 3) readonly buffer GrassPreparedGroups { uvec2 prepared_groups[]; };
)";

// GrassShadowVisibility and GrassShadowPatch come from the refinement text, which must therefore
// stand before this piece. Shadow references are found in two steps: the root index selects an
// entry of visible_roots, and that entry selects the reference. previous_bends is indexed by the
// root index directly. The outputs must agree with kFragmentInterface in location, type and flat
// qualifier. The two flat values are computed per root or group and not per corner, so skipping
// interpolation loses nothing.
constexpr std::string_view kVertexShadowBuffers = R"(
struct GrassShadowReference {
    uint first;
    uint second;
    float weight;
};

layout(std430, set = 0, binding = 4) readonly buffer GrassShadowVisibilityGrid { GrassShadowVisibility shadow_grid[]; };
layout(std430, set = 0, binding = 5) readonly buffer GrassShadowReferences { GrassShadowReference shadow_references[]; };
layout(std430, set = 0, binding = 6) readonly buffer GrassVisibleRoots { uint visible_roots[]; };
layout(std430, set = 0, binding = 7) readonly buffer GrassShadowPatches { GrassShadowPatch shadow_patches[]; };
layout(std430, set = 0, binding = 8) readonly buffer GrassPreviousBends { vec2 previous_bends[]; };

layout(location = 0) out vec4 blade_color;
layout(location = 1) out vec4 blade_normal_guide;
layout(location = 2) out vec4 blade_ambient_guide;
layout(location = 3) out vec4 tuft_sample;
layout(location = 4) flat out float lod_visibility;
layout(location = 6) out vec3 blade_view_direction;
layout(location = 7) flat out float blade_rim_weight;
layout(location = 8) out vec4 blade_current_clip;
layout(location = 9) out vec4 blade_previous_clip;
layout(location = 10) out vec3 blade_lit_ceiling;
)";

// Level of detail exactly as the selections do it; the mean growth keeps the log(1 - g) form.
constexpr std::string_view kLod = R"(
float grass_band(float v, float a, float b) {
    float t = a < b ? clamp((v - a) / (b - a), 0.0, 1.0) : (v >= a ? 1.0 : 0.0);
    return t * t * (3.0 - 2.0 * t);
}

float grass_stable_value(uint id) {
    id ^= id >> 16;
    id *= 0x7FEB352Du;
    id ^= id >> 15;
    id *= 0x846CA68Bu;
    id ^= id >> 16;
    return float(id >> 8) * 5.9604645e-08;
}

float grass_density_retention(float x) {
    float start = ENV.distance_lod.y;
    float farDensity = ENV.distance_lod.z;
    if (x <= start) return 1.0;
    if (x > 1.0) return farDensity / (x * x);
    float span = 1.0 - start;
    float t = clamp((1.0 - x) / (span > 1e-6 ? span : 1e-6), 0.0, 1.0);
    float t2 = t * t;
    return (1.0 - farDensity) * t2 * t2 + farDensity;
}

float grass_mean_growth(float g) {
    if (g <= 0.0) return 0.0;
    if (g >= 1.0) return 1.0;
    if (g < 0.01) return (((0.05 * g + 0.083333336) * g + 0.16666667) * g + 0.5) * g * g;
    return g + (1.0 - g) * log(1.0 - g);
}

float grass_tuft_blades() { return ENV.tuft_lod.z < 1.0 ? 1.0 : ENV.tuft_lod.z; }

float grass_tuft_retention_scale(float g) {
    return (g * (ENV.tuft_style.y - 1.0) + 1.0) / (grass_mean_growth(g) * (grass_tuft_blades() - 1.0) + 1.0);
}

// Tuft weight of an eye distance.
float grass_tuft_weight(float d) {
    float x = d / max(ENV.tuft_lod.y, 1e-6);
    return grass_band(x, ENV.tuft_lod.x, ENV.tuft_lod.x + ENV.tuft_lod.w);
}

float grass_fade_visibility(float d, float seed) {
    float x = d / max(ENV.tuft_lod.y, 1e-6);
    float g = grass_band(x, ENV.tuft_lod.x, ENV.tuft_lod.x + ENV.tuft_lod.w);
    float retention = grass_density_retention(x);
    if (ENV.tuft_style.w > 0.5) retention *= grass_tuft_retention_scale(g);
    float softness = ENV.distance_lod.w;
    float fade;
    if (retention <= 0.0 || seed > retention) {
        fade = 0.0;
    } else if (softness <= 0.0 || retention >= 1.0) {
        fade = 1.0;
    } else {
        fade = grass_band(retention - seed, 0.0, min(retention * softness, 1.0 - retention));
    }
    float drawDistance = ENV.distance_lod.x;
    return fade * (1.0 - grass_band(d, drawDistance * (1.0 - ENV.tuft_style.z), drawDistance));
}

float grass_tuft_coverage(float g, float stableValue) {
    float r = grass_stable_value(uint(stableValue * 16777216.0));
    float growth = clamp((g - r) / max(1.0 - r, 1e-6), 0.0, 1.0);
    return 1.0 + (ENV.tuft_lod.z - 1.0) * growth * ENV.tuft_style.x;
}
)";

// Blade shape, wind and the placed point.
constexpr std::string_view kBlade = R"(
struct GrassRoot {
    vec4 base_height;
    vec4 bend_half_width;
    vec2 width_axis;
    vec4 world_normal;
    uint surface_color;
    uvec2 surface_reference;
};

float grass_root_float(uint base, uint k) { return uintBitsToFloat(prepared_roots[base + k]); }

GrassRoot grass_prepared_root(uint index) {
    uint b = index * 17u;
    GrassRoot r;
    r.base_height = vec4(grass_root_float(b, 0u), grass_root_float(b, 1u), grass_root_float(b, 2u), grass_root_float(b, 3u));
    r.bend_half_width = vec4(grass_root_float(b, 4u), grass_root_float(b, 5u), grass_root_float(b, 6u), grass_root_float(b, 7u));
    r.width_axis = vec2(grass_root_float(b, 8u), grass_root_float(b, 9u));
    r.world_normal = vec4(grass_root_float(b, 10u), grass_root_float(b, 11u), grass_root_float(b, 12u), grass_root_float(b, 13u));
    r.surface_color = prepared_roots[b + 14u];
    r.surface_reference = uvec2(prepared_roots[b + 15u], prepared_roots[b + 16u]);
    return r;
}

vec2 grass_turn(vec2 v, float angle) {
    float c = cos(angle), s = sin(angle);
    return vec2(v.x * c - v.y * s, v.x * s + v.y * c);
}

vec2 grass_limit(vec2 v, float limit) {
    float l = length(v);
    return (l > limit && l > 1e-6) ? v * (limit / l) : v;
}

vec2 grass_instance_axis(GrassRoot root) {
    float l = length(root.width_axis);
    return l > 1e-6 ? root.width_axis / l : vec2(1.0, 0.0);
}

vec2 grass_wind(vec3 base, float phase, float time) {
    if (!(ENV.wind_detail.w > 0.5)) return vec2(0.0);
    vec2 direction = ENV.wind_direction_time.xy;
    float strength = ENV.wind_direction_time.w;
    vec2 lateral = vec2(-direction.y, direction.x);
    float spatial = dot(base.xz, direction) * 0.01 * ENV.wind_primary.y;
    float randomPhase = phase * clamp(ENV.wind_detail.y, 0.0, 1.0);
    float primary = sin(time * ENV.wind_primary.x + spatial + randomPhase);
    float gust = 0.5 + 0.5 * sin(time * ENV.wind_primary.w * 6.28318530718 + spatial * 0.21 + randomPhase * 0.37);
    float turbulence = sin(time * (ENV.wind_primary.x * 1.71 + 0.31) - base.x * 0.017 + base.z * 0.013 +
                           randomPhase * 2.13);
    float along = strength * (0.55 + 0.30 * primary + 0.45 * gust * ENV.wind_primary.z);
    float across = strength * ENV.wind_detail.x * turbulence * 0.35;
    return grass_limit(direction * along + lateral * across, ENV.wind_detail.z);
}

vec3 grass_blade_point(GrassRoot root, uint plane, float h, float s, bool tuft, vec3 eye, float time, vec2 bend,
                       float coverage) {
    vec3 base = root.base_height.xyz;
    float height = root.base_height.w;
    float phase = root.bend_half_width.w;
    vec2 instanceAxis = grass_instance_axis(root);
    vec2 axis = instanceAxis;
    if (state.flags.z == 1u) {
        vec2 q = base.xz - eye.xz;
        float l = length(q);
        axis = l > 1e-6 ? vec2(q.y, -q.x) / l : vec2(1.0, 0.0);
    }
    if (plane != 0u) axis = vec2(-axis.y, axis.x);

    float bendFactor = h * (0.65 + 0.35 * h);
    float widthFactor = tuft ? coverage : (h >= 1.0 ? 0.0 : 1.0 - 0.75 * h);
    vec2 totalBend = grass_limit(grass_wind(base, phase, time) + bend, ENV.wind_detail.z) * height;

    float variation = ENV.blade_shape.z;
    float sr = 2.0 * fract(sin(phase * 12.9898 + 4.1414) * 43758.5453) - 1.0;
    vec2 d = grass_turn(instanceAxis, sr * variation * GRASS_PI);
    vec2 side = vec2(-d.y, d.x);
    float curve = ENV.blade_shape.x * (1.0 + sr * variation);
    vec2 horizontal = d * curve * h * h + side * 0.35 * variation * sin(GRASS_PI * h + phase) * h * h;
    float vertical = h - ENV.blade_shape.y * h * h * h;
    if (!tuft) axis = grass_turn(axis, ENV.blade_shape.w * sr * h * h);

    return base + vec3(horizontal.x, vertical, horizontal.y) * height + vec3(totalBend.x, 0.0, totalBend.y) * bendFactor +
           vec3(axis.x, 0.0, axis.y) * root.bend_half_width.z * widthFactor * s;
}

vec4 grass_project(mat4 m, vec3 p, vec2 jitter) {
    vec4 c = m * vec4(p, 1.0);
    c = state.flags.x != 0u ? vec4(c.x, c.y, -c.z, c.w) : vec4(c.y, c.x, c.z, c.w);
    c.xy += jitter * c.w;
    return c;
}
)";

// Terrain lighting from the atlas and the coarse shadow visibility refined by the local patches.
constexpr std::string_view kSurfaceLighting = R"(
float grass_shadow_visibility(uint rootIndex, vec3 base, vec3 n) {
    GrassShadowReference reference = shadow_references[visible_roots[rootIndex]];
    GrassShadowVisibility first = shadow_grid[reference.first];
    float coarse = mix(first.visibility, shadow_grid[reference.second].visibility, reference.weight);
    float result = coarse;
    float strongest = 0.0;
    for (uint k = 0u; k < 2u; ++k) {
        uint id = (first.patches >> (16u * k)) & 0xFFFFu;
        if (id == 0u) continue;
        GrassShadowPatch p = shadow_patches[id - 1u];
        vec3 q = base;
        float along = dot(p.normal.xyz, n);
        if (abs(along) > 1e-6) q -= n * (dot(q - p.a.xyz, p.normal.xyz) / along);
        vec2 uv = grass_shadow_plane(q, floatBitsToUint(p.normal.w));
        vec2 beyond = max(p.footprint.xy - uv, uv - p.footprint.zw);
        float weight = 1.0 - smoothstep(0.0, p.b.w, max(beyond.x, beyond.y));
        if (weight <= strongest) continue;
        strongest = weight;
        uint columns = max(p.address.y, 2u);
        uint rows = max(p.address.z, 2u);
        vec2 g = clamp((uv - p.grid.xy) * p.grid.z, vec2(0.0), vec2(float(columns - 1u), float(rows - 1u)));
        uvec2 cell = min(uvec2(g), uvec2(columns - 2u, rows - 2u));
        vec2 f = g - vec2(cell);
        uint i = p.address.x + cell.y * columns + cell.x;
        float lower = mix(shadow_grid[i].visibility, shadow_grid[i + 1u].visibility, f.x);
        float upper = mix(shadow_grid[i + columns].visibility, shadow_grid[i + columns + 1u].visibility, f.x);
        result = mix(coarse, mix(lower, upper, f.y), weight);
        if (weight >= 1.0) break;
    }
    return result;
}

vec4 grass_atlas(uint index, int layer) {
    uint width = uint(textureSize(native_surface_lighting, 0).x);
    return texelFetch(native_surface_lighting, ivec3(int(index % width), int(index / width), layer), 0);
}

vec3 grass_recompose(vec4 appearance, vec3 raw, vec3 directional, float v) {
    float mode = appearance.a;
    if (mode > 4.5) return clamp(raw - directional * (1.0 - v), 0.0, 1.0);
    if (mode > 3.5) return appearance.rgb;
    vec3 r = raw - directional * (1.0 - v);
    if (mode < 2.5) r = min(abs(r), vec3(1.0));
    return mode < 1.5 ? r : min(appearance.rgb + r, vec3(1.0));
}

vec3 grass_material(vec3 c, vec3 lighting) {
    if (ENV.native_lighting.w == 0u) return floor(clamp(c * lighting, 0.0, 1.0) * 255.0 + 0.5) / 255.0;
    vec3 q = c * (floor(lighting * 255.0 + 0.5) / 255.0);
    q = floor(clamp(q, 0.0, 1.0) * 255.0 + 0.5) / 255.0;
    return clamp(q * float(ENV.native_lighting.z), 0.0, 1.0);
}
)";

// The low 31 bits of flags.y give the segment count, with 0 meaning a tuft card, and the top bit
// says that one instance draws a group of roots. For 3 segments a plane has 7 vertices; with two
// planes a child takes 14, so vertex 17 is child 1, local vertex 3, at h = 1/3 and s = 1. Local
// vertex 6 is the tip, where s is 0. Children past the group's count go to z = 2 with w = 1,
// outside the clip volume, and still write each output so none is left undefined.
constexpr std::string_view kVertexMain = R"(
void main() {
    bool grouped = (state.flags.y & 0x80000000u) != 0u;
    uint mode = state.flags.y & 0x7FFFFFFFu;
    bool tuft = mode == 0u;
    uint segments = clamp(mode, 1u, 12u);
    uint vertex = uint(gl_VertexIndex);
    uint rootIndex = uint(gl_InstanceIndex);

    GrassRoot root;
    root.base_height = attr_base_height;
    root.bend_half_width = attr_bend_half_width;
    root.width_axis = attr_width_axis;
    root.world_normal = attr_world_normal;
    root.surface_color = attr_surface_color;
    root.surface_reference = attr_surface_reference;
    vec3 visibilityPosition = root.base_height.xyz;
    float visibilitySeed = root.world_normal.w;

    if (grouped) {
        uint perChild = max(state.flags.z * (2u * segments + 1u), 1u);
        uint child = vertex / perChild;
        vertex = vertex % perChild;
        uvec2 group = prepared_groups[gl_InstanceIndex];
        if (child >= group.y) {
            gl_Position = vec4(0.0, 0.0, 2.0, 1.0);
            blade_color = vec4(0.0);
            blade_normal_guide = vec4(0.0);
            blade_ambient_guide = vec4(0.0);
            tuft_sample = vec4(0.0);
            lod_visibility = 0.0;
            blade_view_direction = vec3(0.0);
            blade_rim_weight = 0.0;
            blade_current_clip = vec4(0.0);
            blade_previous_clip = vec4(0.0);
            blade_lit_ceiling = vec3(0.0);
            return;
        }
        GrassRoot leader = grass_prepared_root(group.x);
        visibilityPosition = leader.base_height.xyz;
        visibilitySeed = leader.world_normal.w;
        rootIndex = group.x + child;
        root = grass_prepared_root(rootIndex);
    }

    uint perPlane = tuft ? 4u : 2u * segments + 1u;
    uint plane = vertex / perPlane;
    uint local = vertex % perPlane;
    float h;
    float s;
    if (tuft) {
        h = local >= 2u ? 1.0 : 0.0;
        s = (local == 0u || local == 3u) ? -1.0 : 1.0;
    } else {
        h = float(local / 2u) / float(segments);
        s = local == 2u * segments ? 0.0 : ((local & 1u) == 0u ? -1.0 : 1.0);
    }

    vec3 eye = ENV.camera_position.xyz;
    float d = length(visibilityPosition - eye);
    float fade = grass_fade_visibility(d, visibilitySeed);
    float phase = root.bend_half_width.w;
    float coverage = tuft ? grass_tuft_coverage(grass_tuft_weight(d), root.world_normal.w) : 1.0;
    tuft_sample = vec4(s, h, coverage, phase);
    lod_visibility = fade;

    vec2 bend = root.bend_half_width.xy;
    float time = ENV.wind_direction_time.z;
    vec3 point = grass_blade_point(root, plane, h, s, tuft, eye, time, bend, coverage);
    vec4 clip = grass_project(state.position_to_clip, point, state.jitter_ndc.xy);
    gl_Position = clip;

    if (ENV.motion_state.z > 0.5) {
        vec3 previousEye = ENV.previous_camera_time.xyz;
        float previousCoverage =
            tuft ? grass_tuft_coverage(grass_tuft_weight(length(visibilityPosition - previousEye)), root.world_normal.w)
                 : 1.0;
        vec2 previousBend = ENV.motion_state.w > 0.5 ? previous_bends[rootIndex] : bend;
        vec3 previousPoint = grass_blade_point(root, plane, h, s, tuft, previousEye, ENV.previous_camera_time.w,
                                               previousBend, previousCoverage);
        blade_current_clip = clip;
        blade_previous_clip = grass_project(ENV.previous_position_to_clip, previousPoint, ENV.motion_state.xy);
    } else {
        blade_current_clip = vec4(0.0);
        blade_previous_clip = vec4(0.0);
    }

    vec3 n = root.world_normal.xyz;
    n = dot(n, n) > 1e-12 ? normalize(n) : vec3(0.0, 1.0, 0.0);
    vec3 lighting = vec3(1.0);
    vec3 ambientResponse = vec3(1.0);
    int lightCount = clamp(int(ENV.texture_brightness_flags.w), 0, 3);
    if (ENV.texture_brightness_flags.z > 0.5 && lightCount > 0) {
        vec3 ambient = vec3(0.0);
        vec3 direct = vec3(0.0);
        for (int i = 0; i < lightCount; ++i) {
            if (!(ENV.light_directions[i].w > 0.5)) continue;
            ambient += ENV.light_ambient[i].rgb;
            direct += ENV.light_diffuse[i].rgb * abs(clamp(dot(n, ENV.light_directions[i].xyz), -1.0, 1.0));
        }
        vec3 total = ambient + direct;
        lighting = clamp(total, 0.0, 1.0);
        for (int c = 0; c < 3; ++c) ambientResponse[c] = total[c] > 1e-6 ? clamp(ambient[c] / total[c], 0.0, 1.0) : 1.0;
    }

    if (ENV.native_lighting.y != 0u) {
        uint first = ENV.native_lighting.x;
        uvec2 reference = root.surface_reference;
        uint i0 = (reference.x & 0xFFFFu) + first;
        uint i1 = (reference.x >> 16) + first;
        uint i2 = (reference.y & 0xFFFFu) + first;
        float w1 = float((reference.y >> 16) & 0xFFu) / 255.0;
        float w2 = float(reference.y >> 24) / 255.0;
        bool recompose = (ENV.native_lighting.y & 2u) != 0u;
        float visibility = recompose ? grass_shadow_visibility(rootIndex, root.base_height.xyz, n) : 1.0;
        vec4 a0 = grass_atlas(i0, 0), a1 = grass_atlas(i1, 0), a2 = grass_atlas(i2, 0);
        vec3 c0 = a0.rgb, c1 = a1.rgb, c2 = a2.rgb;
        vec3 u0 = a0.rgb, u1 = a1.rgb, u2 = a2.rgb;
        if (recompose) {
            vec3 r0 = grass_atlas(i0, 1).rgb, r1 = grass_atlas(i1, 1).rgb, r2 = grass_atlas(i2, 1).rgb;
            vec3 d0 = grass_atlas(i0, 2).rgb, d1 = grass_atlas(i1, 2).rgb, d2 = grass_atlas(i2, 2).rgb;
            c0 = grass_recompose(a0, r0, d0, visibility);
            c1 = grass_recompose(a1, r1, d1, visibility);
            c2 = grass_recompose(a2, r2, d2, visibility);
            u0 = grass_recompose(a0, r0, d0, 1.0);
            u1 = grass_recompose(a1, r1, d1, 1.0);
            u2 = grass_recompose(a2, r2, d2, 1.0);
        }
        if (a0.a > 0.5 && a1.a > 0.5 && a2.a > 0.5) {
            float w0 = 1.0 - w1 - w2;
            lighting = c0 * w0 + c1 * w1 + c2 * w2;
            if (recompose) {
                vec3 unshadowed = u0 * w0 + u1 * w1 + u2 * w2;
                ambientResponse *= clamp(unshadowed / max(lighting, vec3(1e-6)), 0.0, 1.0);
            }
        }
    }

    vec3 surface = (root.surface_color >> 24) != 0u ? unpackUnorm4x8(root.surface_color).rgb : ENV.texture_color.rgb;
    float influence = ENV.texture_color.w;
    vec3 rootColor = grass_material(mix(ENV.appearance_root.rgb, surface * ENV.texture_brightness_flags.x, influence), lighting);
    vec3 tipColor = grass_material(mix(ENV.appearance_tip.rgb, surface * ENV.texture_brightness_flags.y, influence), lighting);
    vec3 color = mix(rootColor, tipColor, h);
    blade_lit_ceiling = grass_material(vec3(1.0), lighting);
    if (ENV.toon.flags.x > 0.5) color = grass_toon_banded_color(color, lighting, ENV.toon.flags.y, true);
    blade_color = vec4(color, 1.0);

    vec3 side = ENV.view_side.xyz;
    vec3 viewNormal = dot(side, side) > 1e-8
                          ? vec3(dot(side, n), dot(ENV.view_up.xyz, n), -dot(ENV.view_forward.xyz, n))
                          : vec3(0.0, 0.0, 1.0);
    blade_normal_guide = vec4(viewNormal * 0.5 + 0.5, 0.25098039215686274);
    blade_ambient_guide = vec4(ambientResponse, 1.0);
    vec3 toEye = eye - point;
    blade_view_direction = vec3(dot(side, toEye), dot(ENV.view_up.xyz, toEye), -dot(ENV.view_forward.xyz, toEye));
    blade_rim_weight = ENV.rim_distance.z *
                       (1.0 - smoothstep(ENV.rim_distance.x, ENV.rim_distance.y, length(eye - root.base_height.xyz)));
}
)";

// The #ifndef lets a value defined ahead of this text win; by default only out_color is declared.
// grass_encode_normal folds the unit sphere onto a square (octahedral mapping) and packs it in 32
// bits: (0, 0, -1) folds to (1, 1) and packs to 0xFFFFFFFF. The result 0 is kept for a zero
// vector, so a real normal that would pack to 0 becomes 1. The inputs repeat the vertex outputs,
// and a change to either side needs the same change in the other.
constexpr std::string_view kFragmentInterface = R"(
#ifndef GRASS_AUXILIARY_OUTPUTS
#define GRASS_AUXILIARY_OUTPUTS 0
#endif

layout(location = 0) in vec4 blade_color;
layout(location = 1) in vec4 blade_normal_guide;
layout(location = 2) in vec4 blade_ambient_guide;
layout(location = 3) in vec4 tuft_sample;
layout(location = 4) flat in float lod_visibility;
layout(location = 6) in vec3 blade_view_direction;
layout(location = 7) flat in float blade_rim_weight;
layout(location = 8) in vec4 blade_current_clip;
layout(location = 9) in vec4 blade_previous_clip;
layout(location = 10) in vec3 blade_lit_ceiling;

layout(location = 0) out vec4 out_color;
#if GRASS_AUXILIARY_OUTPUTS
layout(location = 1) out vec4 out_normal_guide;
layout(location = 2) out vec4 out_material_guide;
layout(location = 3) out vec4 out_rigid_motion;
layout(location = 4) out vec4 out_ambient_guide;
layout(location = 6) out uvec4 out_geometry_guide;

uint grass_encode_normal(vec3 n) {
    float l1 = abs(n.x) + abs(n.y) + abs(n.z);
    if (l1 <= 0.0) return 0u;
    vec2 p = n.xy / l1;
    if (n.z < 0.0) {
        vec2 signs = vec2(p.x >= 0.0 ? 1.0 : -1.0, p.y >= 0.0 ? 1.0 : -1.0);
        p = (1.0 - abs(p.yx)) * signs;
    }
    return max(packUnorm2x16(p * 0.5 + 0.5), 1u);
}
#endif
)";

// Derivatives are taken first, because they become undefined once a discard or branch splits the
// pixel quad. The fade pattern hashes cells of the blade's own s and h, not of the screen, so it
// stays with the blade; visibility 0 discards each fragment, since the threshold is at least 0. A
// tuft card keeps only fragments inside one of up to 64 triangles. With 5 blades and spread 1,
// coverage 5 gives weight 1 and base centres -4, -2, 0, 2, 4; coverage 1 gives weight 0 and stacks
// them all in the middle.
constexpr std::string_view kFragmentMain = R"(
void main() {
#if GRASS_AUXILIARY_OUTPUTS
    vec3 viewDx = dFdx(blade_view_direction);
    vec3 viewDy = dFdy(blade_view_direction);
#endif
    float s = tuft_sample.x;
    float h = tuft_sample.y;
    float coverage = tuft_sample.z;
    float phase = tuft_sample.w;

    if (lod_visibility < 1.0) {
        vec2 cell = floor(vec2(s * coverage, h) * 32.0);
        float threshold = fract(sin(dot(cell, vec2(12.9898, 78.233)) + phase * 37.719) * 43758.5453);
        if (lod_visibility <= threshold) discard;
    }

    if ((state.flags.y & 0x7FFFFFFFu) == 0u) {
        float blades = ENV.tuft_lod.z;
        float spread = ENV.tuft_style.x;
        float weight = (coverage - 1.0) / max((blades - 1.0) * spread, 1e-6);
        float x = s * coverage;
        bool inside = false;
        int count = int(blades);
        for (int i = 0; i < count && i < 64; ++i) {
            float seed = fract(sin(float(i) * 17.17 + phase * 6.2831853) * 43758.5453);
            float bladeHeight = mix(1.0, 0.75 + 0.25 * seed, weight);
            float y = h / bladeHeight;
            float centre = (float(i) - (blades - 1.0) * 0.5) * 2.0 * weight * spread + (seed - 0.5) * y * y * weight;
            if (y <= 1.0 && abs(x - centre) <= 1.0 - y) {
                inside = true;
                break;
            }
        }
        if (!inside) discard;
    }

    vec3 color = blade_color.rgb;
    if (ENV.toon.flags.x > 0.5) {
        color = clamp(color, 0.0, 1.0);
        if (blade_rim_weight > 0.0) {
            vec3 normal = blade_normal_guide.xyz * 2.0 - 1.0;
            color = clamp(color + blade_lit_ceiling * blade_rim_weight * grass_toon_rim(normal, blade_view_direction),
                          0.0, 1.0);
        }
    }
    color = min(color, blade_lit_ceiling);

    float resolved = gl_FragCoord.z;
    if (state.depth_state.w > 0.5) {
        float z = state.flags.x != 0u ? -gl_FragCoord.z : gl_FragCoord.z;
        resolved = z * state.depth_state.x + state.depth_state.y;
        if (state.depth_state.z > 0.5) resolved /= max(gl_FragCoord.w, 1e-7);
    }

    float fogMode = ENV.color_and_mode.w;
    if (fogMode > 0.5) {
        float f = fogMode < 1.5 ? resolved : 1.0 - resolved;
        float i = f * 128.0;
        int k = int(clamp(floor(i), 0.0, 127.0));
        vec2 entry = ENV.lut[k];
        float factor = clamp(entry.x + entry.y * (i - float(k)), 0.0, 1.0);
        color = mix(ENV.color_and_mode.rgb, color, factor);
    }

    out_color = vec4(color, blade_color.a);
#ifdef GRASS_RASTER_DEPTH
    float written = gl_FragCoord.z;
#else
    float written = clamp(resolved, 0.0, 1.0);
    gl_FragDepth = written;
#endif

#if GRASS_AUXILIARY_OUTPUTS
    out_normal_guide = blade_normal_guide;
    vec3 face = cross(viewDx, viewDy);
    if (dot(face, face) <= 1e-20) {
        face = vec3(0.0);
    } else {
        face = normalize(face);
        if (dot(face, blade_view_direction) < 0.0) face = -face;
    }
    out_geometry_guide = uvec4(0u, grass_encode_normal(face), 2u, 0u);
    bool exact = ENV.motion_state.z > 0.5 && blade_current_clip.w > 1e-7 && blade_previous_clip.w > 1e-7;
    out_material_guide = vec4(0.0, 1.0, 0.0, exact ? 0.0 : 1.0);
    vec2 motion = vec2(0.0);
    if (exact) {
        vec2 current = blade_current_clip.xy / blade_current_clip.w * 0.5 + 0.5;
        vec2 previous = blade_previous_clip.xy / blade_previous_clip.w * 0.5 + 0.5;
        motion = previous - current;
    }
    out_rigid_motion = exact ? vec4(motion, 3.0, 1.0 - written) : vec4(0.0, 0.0, 0.0, 1.0 - written);
    out_ambient_guide = blade_ambient_guide;
#endif
}
)";

}  // namespace

// Each piece may use only names from the pieces above it, so a new piece goes below whatever it
// calls and above whatever calls it. The caller receives its own string.
std::string BuildGrassVertexShader() {
    std::string text;
    // Only saves regrowth while appending; a longer text still works.
    text.reserve(24576);
    text.append(kVersion);
    // Defines ENV, which the later pieces read, and the push block. In state.flags, x picks
    // between negating clip z and swapping clip x and y, y holds the shape and the group bit, z is
    // the number of planes per grouped child and turns blades towards the eye when it is 1, and w
    // selects the environment record. The record is read by std430 offsets, so moving a member
    // here means moving it in the data that fills the buffer.
    text.append(kEnvironment);
    // This stage calls only the banded colour, at each vertex, so bands are interpolated along the
    // blade. The rim is left to the fragment stage, which needs the interpolated view direction.
    text.append(kToon);
    // Supplies the two shadow types the buffers below are declared with and grass_shadow_plane,
    // which grass_shadow_visibility calls.
    text.append(kGrassShadowRefinementShader);
    text.append(kVertexInterface);
    text.append(kVertexShadowBuffers);
    // Retention is the share of roots kept at a distance; a root whose seed lies above it is gone.
    // With start 0.5 and far density 0.2, x = 0.75 gives t = 0.5 and 0.8 * 0.0625 + 0.2 = 0.25,
    // and x = 2 gives 0.05. At softness 0.2 that 0.25 fades seeds between 0.20 and 0.25.
    // grass_mean_growth is the average of the growth in grass_tuft_coverage over evenly spread r,
    // so wider tufts can be thinned to match; below 0.01 a series replaces the logarithm, whose
    // terms nearly cancel. Coverage hashes the stable value again, so growth does not follow the
    // fade order.
    text.append(kLod);
    // Each offset along the blade carries a factor of h, so the root stays on the ground: the bend
    // factor is 0 at h = 0, 0.4125 at h = 0.5 and 1 at the tip. Wind and contact bend are added
    // before the limit, so together they cannot pass wind_detail.z, and are then scaled by height.
    // Eye, time, bend and coverage are parameters because main calls grass_blade_point again for
    // the previous frame. grass_project multiplies jitter by w so that the offset is constant
    // after the perspective divide.
    text.append(kBlade);
    // Patch ids are packed two to a word with 0 meaning none, so 0x00030000 skips the first slot
    // and reads shadow_patches[2] for the second. The patch with the greater weight wins, and
    // outside its footprint it fades back to the coarse value. At least two columns and a cell
    // capped at columns - 2 keep the four grid reads inside the patch: with 5 columns, g.x = 4
    // becomes cell 3 with fraction 1. grass_recompose takes away the shadowed part of the
    // directional light, so v = 1 removes nothing; alpha chooses how the rest combines with the
    // appearance colour.
    text.append(kSurfaceLighting);
    // Grouped children fade by their first root's position and seed, so a group vanishes as one.
    // Previous positions reuse the same root, plane, h and s with the earlier eye and time;
    // without stored bends the current bend is used and adds no motion of its own. Up to three
    // lights give the first lighting, counting both faces of the blade. The atlas replaces it only
    // when all three texels have alpha above 0.5. Its weights come from two bytes: 51 and 102 give
    // 0.2 and 0.4, leaving 0.4 for the first texel.
    text.append(kVertexMain);
    return text;
}

// With rasterDepth the shader never assigns gl_FragDepth, and the rasterized depth stands. Without
// it the resolved depth, clamped to 0 to 1, is written. Fog uses the resolved depth either way.
std::string BuildGrassFragmentShader(bool rasterDepth) {
    std::string text;
    text.reserve(12288);
    text.append(kVersion);
    // Has to follow #version and precede kFragmentMain, the piece that tests it. The test is
    // #ifdef, so even a value of 0 would switch it on; leaving the line out is the way to turn it
    // off.
    if (rasterDepth) text.append("#define GRASS_RASTER_DEPTH 1\n");
    // The same text as in the vertex stage, so both read the buffer and push block with one
    // layout.
    text.append(kEnvironment);
    text.append(kToon);
    text.append(kFragmentInterface);
    // Colour is capped by the lit ceiling before fog, so fog itself may be brighter than the
    // blade's light allows. The fog table holds 128 pairs of value and slope: depth 0.5 gives i =
    // 64 and takes entry 64 alone, while depth 1 gives i = 128 and runs entry 127 to its end. A
    // factor of 1 keeps the blade colour and 0 gives pure fog. Motion counts as exact only when
    // both clip w values are positive, which guards the divides. It is previous minus current in 0
    // to 1 units, so clip x going from 0.1 to 0.2 gives -0.05.
    text.append(kFragmentMain);
    return text;
}

}  // namespace Fast::Tavro
