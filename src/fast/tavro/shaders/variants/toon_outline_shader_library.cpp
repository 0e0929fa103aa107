/*
 * Assembles GLSL that draws outlines by comparing a pixel's guide texels with eight taps around
 * it. Each comparison keeps its largest depth step and normal bend, together with the depth of the
 * nearer surface that owns it, so the final strength can be hidden when a transparent surface lies
 * in front of that owner. The text comes in layers: codecs, optional guide samplers, the edge
 * functions, then the tap function that feeds them. GLSL needs a function declared before it is
 * called, so the builders below differ in which layers they add but must keep that order.
 */
#include "fast/tavro/shaders/variants/toon_outline_shader_library.h"
#include "fast/tavro/shaders/variants/geometry_normal_codec_shader_library.h"
#include "fast/tavro/shaders/variants/normal_guide_codec_shader_library.h"

#include <string_view>

namespace Fast::Tavro {

namespace {

// At softness 1 the depth response rises from 0.0015 to 0.0090, so a scaled step of 0.00525 gives
// 0.5; softness 0.5 narrows the ramp to 0.003375..0.007125. The 0.001 floor keeps the two
// smoothstep edges apart, since GLSL leaves equal edges undefined. Normals 30 degrees apart bend
// by 1 - 0.866 = 0.134, which gives about 0.81. The stronger of the two edges wins and brings its
// own owner depth; equal edges take the nearer owner. Smaller depths are nearer throughout, which
// is why owners are picked with min.
constexpr std::string_view kOutline = R"(
const vec2 tavro_outline_directions[8] = vec2[8](vec2(1.0, 0.0), vec2(-1.0, 0.0), vec2(0.0, 1.0), vec2(0.0, -1.0),
    vec2(0.70710678, 0.70710678), vec2(-0.70710678, 0.70710678), vec2(0.70710678, -0.70710678),
    vec2(-0.70710678, -0.70710678));
float tavro_outline_response(float value, float low, float high, float softness) {
    float mid = (low + high) * 0.5;
    float half_width = (high - low) * 0.5 * max(softness, 0.001);
    return smoothstep(mid - half_width, mid + half_width, value);
}
// Keeps the largest difference and the depth of the surface that owns it; a tie keeps the nearer owner.
void tavro_outline_keep(inout float best, inout float best_owner, float value, float owner) {
    if (value > best || (value == best && owner < best_owner)) {
        best = value;
        best_owner = owner;
    }
}
vec2 tavro_outline_combine(float depth_delta, float depth_owner, float normal_delta, float normal_owner,
                           float depth_sensitivity, float normal_sensitivity, float softness) {
    float depth_edge = tavro_outline_response(depth_delta * depth_sensitivity, 0.0015, 0.0090, softness);
    float normal_edge = tavro_outline_response(normal_delta * normal_sensitivity, 0.015, 0.18, softness);
    if (depth_edge > normal_edge) {
        return vec2(depth_edge, depth_owner);
    }
    if (normal_edge > depth_edge) {
        return vec2(normal_edge, normal_owner);
    }
    return vec2(depth_edge, min(depth_owner, normal_owner));
}
vec2 tavro_outline_tap_offset(int i, vec2 inverse_size, float width) {
    return tavro_outline_directions[i] * inverse_size * width;
}
// The geometry edge of a footprint's decoded geometry texels (normal, depth).
vec2 tavro_outline_geometry_edge_of(vec4 centre, vec4 neighbours[8], float depth_sensitivity,
                                    float normal_sensitivity, float softness) {
    if ((depth_sensitivity <= 0.0 && normal_sensitivity <= 0.0) || dot(centre.xyz, centre.xyz) < 0.000001) {
        return vec2(0.0, 1.0);
    }
    float depth_delta = 0.0;
    float depth_owner = centre.w;
    float normal_delta = 0.0;
    float normal_owner = centre.w;
    for (int i = 0; i < 8; ++i) {
        vec4 neighbour = neighbours[i];
        bool has_normal = dot(neighbour.xyz, neighbour.xyz) >= 0.000001;
        float owner = has_normal ? min(centre.w, neighbour.w) : centre.w;
        tavro_outline_keep(depth_delta, depth_owner, abs(neighbour.w - centre.w), owner);
        if (has_normal) {
            float bend = 1.0 - clamp(dot(centre.xyz, neighbour.xyz), -1.0, 1.0);
            tavro_outline_keep(normal_delta, normal_owner, bend, owner);
        }
    }
    return tavro_outline_combine(depth_delta, depth_owner, normal_delta, normal_owner, depth_sensitivity,
                                 normal_sensitivity, softness);
}
vec2 tavro_toon_outline_geometry_edge(vec2 uv, vec2 inverse_size, float width, float depth_sensitivity,
                                      float normal_sensitivity, float softness) {
    vec4 neighbours[8];
    for (int i = 0; i < 8; ++i) {
        neighbours[i] = tavro_outline_sample_geometry(uv + tavro_outline_tap_offset(i, inverse_size, width));
    }
    return tavro_outline_geometry_edge_of(tavro_outline_sample_geometry(uv), neighbours, depth_sensitivity,
                                          normal_sensitivity, softness);
}
float tavro_toon_outline_native_edge(vec2 uv, vec2 inverse_size, float width, float depth_sensitivity,
                                     float normal_sensitivity, float softness) {
    return tavro_toon_outline_geometry_edge(uv, inverse_size, width, depth_sensitivity, normal_sensitivity, softness).x;
}
// The normal guide marks extension geometry (grass, shells) with this alpha; its depth lives in the scene.
bool tavro_outline_excluded(float alpha) {
    return alpha >= 63.5 / 255.0 && alpha < 64.5 / 255.0;
}
// Every guide texel of one sample position. The edge reads each guide once per position: the software
// device runs both sides of every branch, so a texel read on either side costs every pixel.
struct TavroOutlineTap {
    vec4 normal;
    vec4 geometry;
    float depth;  // of the surface: the scene's under extension geometry, else the geometry guide's
    float occlusion;
};
TavroOutlineTap tavro_outline_tap(vec2 uv);
// A transparent surface in front of the sample covers it fully.
float tavro_outline_coverage(float occlusion, float coverage, float depth) {
    return occlusion > 0.0 && 1.0 - occlusion >= depth - 0.00001 ? 1.0 : coverage;
}
// x edge, y owner depth, z 1 when extension geometry lies in the footprint.
vec3 tavro_outline_scene_edge_of(TavroOutlineTap centre, TavroOutlineTap neighbours[8], float depth_sensitivity,
                                 float normal_sensitivity, float softness) {
    if (tavro_outline_excluded(centre.normal.a)) {
        return vec3(0.0, 1.0, 1.0);
    }
    float centre_depth = centre.depth;
    if (tavro_outline_coverage(centre.occlusion, centre.normal.a, centre_depth) < 0.5) {
        return vec3(0.0, 1.0, 0.0);
    }
    // A surface without a normal bends nowhere: only its depth draws edges. The stored vectors are
    // compared as they are, unnormalised: the bend needs no more than the guide's precision.
    vec3 centre_normal = centre.normal.rgb * 2.0 - 1.0;
    bool centre_bends = tavro_normal_guide_holds_normal(centre_normal);
    float extension = 0.0;
    float depth_delta = 0.0;
    float depth_owner = centre_depth;
    float normal_delta = 0.0;
    float normal_owner = centre_depth;
    for (int i = 0; i < 8; ++i) {
        vec4 neighbour = neighbours[i].normal;
        float depth = neighbours[i].depth;
        if (tavro_outline_excluded(neighbour.a)) {
            extension = 1.0;
            if (centre_depth + 0.0000001 < depth) {
                tavro_outline_keep(depth_delta, depth_owner, depth - centre_depth, centre_depth);
            }
            continue;
        }
        float owner = min(centre_depth, depth);
        tavro_outline_keep(depth_delta, depth_owner, abs(depth - centre_depth), owner);
        vec3 neighbour_normal = neighbour.rgb * 2.0 - 1.0;
        if (centre_bends && tavro_outline_coverage(neighbours[i].occlusion, neighbour.a, depth) >= 0.5 &&
            tavro_normal_guide_holds_normal(neighbour_normal)) {
            float bend = 1.0 - clamp(dot(centre_normal, neighbour_normal), -1.0, 1.0);
            tavro_outline_keep(normal_delta, normal_owner, bend, owner);
        }
    }
    vec2 edge = tavro_outline_combine(depth_delta, depth_owner, normal_delta, normal_owner, depth_sensitivity,
                                      normal_sensitivity, softness);
    return vec3(edge, extension);
}
float tavro_toon_outline_edge(vec2 uv, vec2 inverse_size, float width, float depth_sensitivity,
                              float normal_sensitivity, float softness) {
    if (depth_sensitivity <= 0.0 && normal_sensitivity <= 0.0) {
        return 0.0;
    }
    TavroOutlineTap centre = tavro_outline_tap(uv);
    TavroOutlineTap neighbours[8];
    vec4 geometry[8];
    for (int i = 0; i < 8; ++i) {
        neighbours[i] = tavro_outline_tap(uv + tavro_outline_tap_offset(i, inverse_size, width));
        geometry[i] = neighbours[i].geometry;
    }
    vec3 contour = tavro_outline_scene_edge_of(centre, neighbours, depth_sensitivity, normal_sensitivity, softness);
    if (contour.z > 0.5) {
        vec2 footprint = tavro_outline_geometry_edge_of(centre.geometry, geometry, depth_sensitivity,
                                                        normal_sensitivity, softness);
        if (footprint.x > 0.0) {
            contour.xy = footprint;
        }
    }
    if (contour.x <= 0.0) {
        return 0.0;
    }
    // A contour behind a transparent surface stays hidden.
    float occlusion = centre.occlusion;
    if (occlusion > 0.0 && 1.0 - occlusion < contour.y - 0.00001) {
        return 0.0;
    }
    return contour.x;
}
)";

constexpr std::string_view kGuideSamplers = R"(
// Texels without filtering, so guides of any resolution line up by normalised position. Fetched without
// the composite's linear sampler: depth and integer guides have no filterable format.
ivec2 tavro_outline_texel(vec2 uv, ivec2 size) {
    return clamp(ivec2(uv * vec2(size)), ivec2(0), size - 1);
}
vec3 tavro_outline_srgb_to_linear(vec3 c) {
    c = max(c, vec3(0.0));
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), greaterThan(c, vec3(0.04045)));
}
float tavro_outline_sample_scene_depth(vec2 uv) {
    ivec2 size = textureSize(depth_guide, 0);
    return texelFetch(depth_guide, tavro_outline_texel(uv, size), 0).r;
}
vec4 tavro_outline_sample_normal(vec2 uv) {
    ivec2 size = textureSize(normal_guide, 0);
    return texelFetch(normal_guide, tavro_outline_texel(uv, size), 0);
}
vec4 tavro_outline_sample_geometry(vec2 uv) {
    ivec2 size = textureSize(outline_geometry_guide, 0);
    uvec4 texel = texelFetch(outline_geometry_guide, tavro_outline_texel(uv, size), 0);
    return vec4(pica_geometry_decode_normal(texel.r), uintBitsToFloat(texel.a));
}
float tavro_outline_sample_occlusion(vec2 uv) {
    ivec2 size = textureSize(transparent_depth_guide, 0);
    return texelFetch(transparent_depth_guide, tavro_outline_texel(uv, size), 0).a;
}
)";

// A sample position's tap from the four sampling functions.
constexpr std::string_view kTapFromGuides = R"(
TavroOutlineTap tavro_outline_tap(vec2 uv) {
    TavroOutlineTap tap;
    tap.normal = tavro_outline_sample_normal(uv);
    tap.geometry = tavro_outline_sample_geometry(uv);
    float scene_depth = tavro_outline_sample_scene_depth(uv);
    tap.depth = tavro_outline_excluded(tap.normal.a) ? scene_depth : tap.geometry.w;
    tap.occlusion = tavro_outline_sample_occlusion(uv);
    return tap;
}
)";

}  // namespace

// Gives a shader the complete library with the ready-made tap. A shader that has its own
// tavro_outline_tap must start from ToonOutlineShaderLibraryOverTaps instead, because a second
// body for the same signature does not compile.
std::string ToonOutlineShaderLibrary() {
    std::string text = ToonOutlineShaderLibraryOverTaps();
    // The tap's body has to follow kOutline, which declares the TavroOutlineTap struct and the
    // tavro_outline_excluded test it uses. For a normal alpha of 64/255, the extension marker, the
    // tap takes the scene depth; for other values it takes the geometry guide's depth. Scene depth
    // is fetched in both cases, before the choice is made.
    text += kTapFromGuides;
    return text;
}

// kOutline carries only a prototype of tavro_outline_tap, which is what lets the body come later.
// It has no prototype for tavro_outline_sample_geometry, yet tavro_toon_outline_geometry_edge
// calls it, so that function must stand before this text even in a shader that packs its guides
// differently.
std::string ToonOutlineShaderLibraryOverTaps() {
    std::string text(NormalGuideCodecShaderLibrary());
    // In tavro_toon_outline_edge the scene contour is found first. If extension geometry covers
    // the centre or one of the taps, the same footprint is tested again on the geometry guide, and
    // a non-zero result there replaces both strength and owner. The transparency test runs last
    // because it needs the final owner: an occlusion of 0.6 stands for depth 0.4, so a contour
    // owned at 0.5 is dropped and one at 0.3 stays. A neighbour with extension geometry adds a
    // depth edge only when the centre is nearer, and never a normal edge.
    text += kOutline;
    return text;
}

// Builds the variant that brings its own sampling functions, so the compute shader has to declare
// the guide textures before this text and must not define those functions again.
std::string ToonOutlineComputeShaderLibrary() {
    std::string text(GeometryNormalCodecShaderLibrary());
    // The samplers go between the two libraries: they call pica_geometry_decode_normal, and the
    // outline text after them calls tavro_outline_sample_geometry.
    text += kGuideSamplers;
    text += ToonOutlineShaderLibrary();
    return text;
}

}  // namespace Fast::Tavro
