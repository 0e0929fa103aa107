#include "fast/tavro/effects/display/pica_scanout_shaders.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "fast/tavro/effects/ao/ambient_occlusion_shader_libraries.h"
#include "fast/tavro/effects/display/pica_guide_diagnostic_shader_library.h"
#include "fast/tavro/shaders/variants/geometry_normal_codec_shader_library.h"
#include "fast/tavro/effects/shaders/view_orientation_shader_library.h"
#include "fast/tavro/shaders/variants/reflection_debug_shader_library.h"
#include "fast/tavro/shaders/variants/spatial_aa_shader_library.h"
#include "fast/tavro/shaders/variants/toon_outline_shader_library.h"
#include "vorn/utils/StringHelper.h"

namespace Fast::Tavro {

namespace {

constexpr std::string_view kVertexGlsl = R"(
#version 450
layout(location = 0) out vec2 output_uv;
void main() {
    vec2 positions[3] = vec2[3](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
    vec2 position = positions[gl_VertexIndex];
    output_uv = position * 0.5 + 0.5;
    gl_Position = vec4(position, 0.0, 1.0);
}
)";

// Declared in binding order; the separate-sampler form rewrites exactly these names.
constexpr std::array<std::string_view, 11> kSampledImages = {
    "physical_scanout", "ao_visibility",       "scene_depth",          "normal_guide",
    "hiz_depth",        "material_guide",      "filtered_reflection",  "ambient_guide",
    "transparent_depth_guide", "fog_guide",    "outline_geometry_guide",
};
constexpr std::string_view kUnsignedImage = "outline_geometry_guide";

constexpr std::string_view kHeaderGlsl = R"(#version 450
layout(set = 0, binding = 0) uniform sampler2D physical_scanout;
layout(set = 0, binding = 1) uniform sampler2D ao_visibility;
layout(set = 0, binding = 2) uniform sampler2D scene_depth;
layout(set = 0, binding = 3) uniform sampler2D normal_guide;
layout(set = 0, binding = 4) uniform sampler2D hiz_depth;
layout(set = 0, binding = 5) uniform sampler2D material_guide;
layout(set = 0, binding = 6) uniform sampler2D filtered_reflection;
layout(set = 0, binding = 7) uniform sampler2D ambient_guide;
layout(set = 0, binding = 8) uniform sampler2D transparent_depth_guide;
layout(set = 0, binding = 9) uniform sampler2D fog_guide;
layout(set = 0, binding = 10) uniform usampler2D outline_geometry_guide;
layout(push_constant) uniform ScanoutState {
    uint flip_y;
    uint aa_mode;
    uint ambient_occlusion;
    uint outline;
    vec2 inverse_size;
    float outline_width;
    float outline_depth_sensitivity;
    vec3 outline_color;
    float outline_opacity;
    float outline_normal_sensitivity;
    float reflection_strength;
    float reflection_max_distance;
    float reflection_thickness;
    float reflection_edge_fade;
    uint reflections;
    uint reflection_max_steps;
    uint hiz_mip_count;
    uint reflection_debug;
    float projection_scale_x;
    float projection_scale_y;
    float projection_offset_x;
    float projection_offset_y;
    float near_plane;
    float far_plane;
    float reflection_roughness_bias;
    float reflection_normal_reject;
    uint input_linear;
    uint encode_srgb;
    float outline_softness;
} scanout;
layout(location = 0) in vec2 output_uv;
layout(location = 0) out vec4 output_color;

vec3 tavro_srgb_to_linear(vec3 c) {
    c = max(c, vec3(0.0));
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), greaterThan(c, vec3(0.04045)));
}
vec3 tavro_linear_to_srgb(vec3 c) {
    c = max(c, vec3(0.0));
    return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, greaterThan(c, vec3(0.0031308)));
}
)";

// Texels without filtering, so guides of any resolution line up by normalised position.
constexpr std::string_view kOutlineSamplingGlsl = R"(
ivec2 tavro_outline_texel(vec2 uv, ivec2 size) {
    return clamp(ivec2(uv * vec2(size)), ivec2(0), size - 1);
}
float tavro_outline_sample_scene_depth(vec2 uv) {
    ivec2 size = textureSize(scene_depth, 0);
    return texelFetch(scene_depth, tavro_outline_texel(uv, size), 0).r;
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
// Whether the edge certainly sees no normal in a guide texel (rgb * 2 - 1): well below the guide
// codec's threshold, so another compilation's rounding cannot tip it.
bool tavro_outline_holds_no_normal(vec3 n) {
    return dot(n, n) < 0.2;
}
)";

// A sample position's surface as bits: the geometry guide's encoded normal and depth, the surface depth
// (the scene's under extension geometry) and the transparent occlusion.
constexpr std::string_view kPackMainGlsl = R"(
uvec4 tavro_outline_surface(vec2 uv) {
    ivec2 size = textureSize(outline_geometry_guide, 0);
    uvec4 geometry = texelFetch(outline_geometry_guide, tavro_outline_texel(uv, size), 0);
    float scene = tavro_outline_sample_scene_depth(uv);
    float depth = tavro_outline_excluded(tavro_outline_sample_normal(uv).a) ? scene : uintBitsToFloat(geometry.a);
    return uvec4(geometry.r, geometry.a, floatBitsToUint(depth), floatBitsToUint(tavro_outline_sample_occlusion(uv)));
}
// At the centre of each texel of the guides' extent, half a texel from any other.
void main() {
    output_surface = tavro_outline_surface(output_uv);
}
)";

// A tap from the normal guide and one texel of the packed surface guide (kPackMainGlsl): it has the
// guides' extent, so the texel is the one each of the four guides would give, and the values are theirs.
constexpr std::string_view kPackedTapGlsl = R"(
layout(set = 0, binding = 12) uniform utexture2D outline_surface_guide;
TavroOutlineTap tavro_outline_tap(vec2 uv) {
    TavroOutlineTap tap;
    tap.normal = tavro_outline_sample_normal(uv);
    ivec2 size = textureSize(outline_surface_guide, 0);
    uvec4 surface = texelFetch(outline_surface_guide, tavro_outline_texel(uv, size), 0);
    tap.geometry = vec4(pica_geometry_decode_normal(surface.x), uintBitsToFloat(surface.y));
    tap.depth = uintBitsToFloat(surface.z);
    tap.occlusion = uintBitsToFloat(surface.w);
    return tap;
}
)";

// The outline's edge mask. Where the edge is 0 the outline mixes its tint in by 0 and the pixel is the
// plain picture's, so the mask may exclude a pixel only when its edge is 0 for certain: a centre not
// covered (and not extension geometry), or no extension geometry among the taps and both the depth
// and the normal difference of every tap below the point where their responses start (a normal
// differs only between a centre and a tap that both hold one: "no normal" draws edges by depth). The taps lie
// within the radius of the centre's texel in each direction; the window guide holds each texel's row of
// that reach, so the columns of one texel bound every tap. The bounds carry margins well beyond the
// rounding of another compilation of the edge.
constexpr std::string_view kOutlineMaskGlsl = R"(
layout(set = 0, binding = 13) uniform utexture2D outline_window_guide;
// Where tavro_outline_response starts rising from 0.
float tavro_outline_response_floor(float low, float high, float softness) {
    return (low + high) * 0.5 - (high - low) * 0.5 * max(softness, 0.001);
}
vec3 tavro_outline_window_normal(uint bytes) {
    return vec3(uvec3(bytes, bytes >> 8, bytes >> 16) & uvec3(255u)) / 255.0 * 2.0 - 1.0;
}
bool tavro_outline_may_draw(vec2 uv) {
    ivec2 size = textureSize(outline_surface_guide, 0);
    ivec2 texel = tavro_outline_texel(uv, size);
    uvec4 surface = texelFetch(outline_surface_guide, texel, 0);
    vec4 normal = tavro_outline_sample_normal(uv);
    float depth = uintBitsToFloat(surface.z);
    float occlusion = uintBitsToFloat(surface.w);
    float depth_low = depth;
    float depth_high = depth;
    vec3 normal_low = vec3(1.0);
    vec3 normal_high = vec3(-1.0);
    bool extension = false;
    for (int k = -TAVRO_OUTLINE_MASK_RADIUS; k <= TAVRO_OUTLINE_MASK_RADIUS; ++k) {
        uvec4 row = texelFetch(outline_window_guide, ivec2(texel.x, clamp(texel.y + k, 0, size.y - 1)), 0);
        depth_low = min(depth_low, uintBitsToFloat(row.x));
        depth_high = max(depth_high, uintBitsToFloat(row.y));
        normal_low = min(normal_low, tavro_outline_window_normal(row.z));
        normal_high = max(normal_high, tavro_outline_window_normal(row.w));
        extension = extension || (row.z >> 24) != 0u;
    }
    // Each condition on its own, so no test reads only the push block. The edge is 0 without either
    // sensitivity; any other value, also one that is not a number, counts as sensitive.
    bool sensitive = !all(lessThanEqual(vec2(scanout.outline_depth_sensitivity, scanout.outline_normal_sensitivity),
                                        vec2(0.0)));
    bool centre_extension = tavro_outline_excluded(normal.a);
    float margin = 0.000001 * (1.0 + abs(depth) + abs(occlusion));
    bool behind_cover = occlusion > 0.0 && 1.0 - occlusion + margin >= depth - 0.00001;
    bool covered = normal.a >= 0.5 || behind_cover;
    bool bare = !centre_extension && !covered;
    float depth_reach = max(depth_high - depth, depth - depth_low);
    float depth_floor = tavro_outline_response_floor(0.0015, 0.0090, scanout.outline_softness);
    bool depth_flat = depth_reach * max(scanout.outline_depth_sensitivity, 0.0) + 0.000001 < depth_floor - 0.000001;
    // The least cosine to the centre's normal over the box of the taps' normals. The edge bends only
    // between two texels that hold a normal: a centre without one, or a box of none, bends nowhere.
    vec3 centre = normal.rgb * 2.0 - 1.0;
    vec3 least = min(centre * normal_low, centre * normal_high);
    bool bends = !tavro_outline_holds_no_normal(centre) && normal_low.x <= normal_high.x;
    float bend_reach = bends ? 1.0 - clamp(least.x + least.y + least.z, -1.0, 1.0) + 0.00001 : 0.0;
    float normal_floor = tavro_outline_response_floor(0.015, 0.18, scanout.outline_softness);
    bool normal_flat = bend_reach * max(scanout.outline_normal_sensitivity, 0.0) + 0.000001 < normal_floor - 0.000001;
    bool flat_footprint = !extension && !centre_extension && depth_flat && normal_flat;
    bool clear = !sensitive || bare || flat_footprint;
    return !clear;
}
)";

// One texel's row of the mask's reach (kOutlineMaskGlsl): the lowest and highest surface depth, the
// lowest and highest normal guide bytes of the texels that hold a normal (none: lowest above highest;
// bit 24 of the lowest set for extension geometry). The normal is the one at the texel's centre, as the
// packed guide's surface is.
constexpr std::string_view kWindowMainGlsl = R"(
layout(set = 0, binding = 12) uniform utexture2D outline_surface_guide;
uvec3 tavro_outline_window_bytes(vec3 normal) {
    return uvec3(clamp(normal, 0.0, 1.0) * 255.0 + 0.5);
}
uint tavro_outline_window_word(uvec3 bytes) {
    return bytes.r | (bytes.g << 8) | (bytes.b << 16);
}
void main() {
    ivec2 size = textureSize(outline_surface_guide, 0);
    // At the centre of each texel of the guides' extent, half a texel from any other.
    ivec2 texel = tavro_outline_texel(output_uv, size);
    float depth_low = uintBitsToFloat(texelFetch(outline_surface_guide, texel, 0).z);
    float depth_high = depth_low;
    uvec3 low = uvec3(255u);
    uvec3 high = uvec3(0u);
    bool extension = false;
    for (int k = -TAVRO_OUTLINE_MASK_RADIUS; k <= TAVRO_OUTLINE_MASK_RADIUS; ++k) {
        ivec2 at = ivec2(clamp(texel.x + k, 0, size.x - 1), texel.y);
        float depth = uintBitsToFloat(texelFetch(outline_surface_guide, at, 0).z);
        vec4 normal = tavro_outline_sample_normal((vec2(at) + 0.5) / vec2(size));
        uvec3 bytes = tavro_outline_window_bytes(normal.rgb);
        depth_low = min(depth_low, depth);
        depth_high = max(depth_high, depth);
        if (!tavro_outline_holds_no_normal(normal.rgb * 2.0 - 1.0)) {
            low = min(low, bytes);
            high = max(high, bytes);
        }
        extension = extension || tavro_outline_excluded(normal.a);
    }
    output_window = uvec4(floatBitsToUint(depth_low), floatBitsToUint(depth_high),
                          tavro_outline_window_word(low) | (extension ? 1u << 24 : 0u), tavro_outline_window_word(high));
}
)";

constexpr std::string_view kComposeGlsl = R"(
vec4 tavro_compose_at(vec2 uv) {
    vec4 color = texture(physical_scanout, uv);
    if (scanout.ambient_occlusion != 0u) {
        color.rgb *= tavro_scene_ambient_occlusion_visibility(texture(ao_visibility, uv).r,
                                                              texture(ambient_guide, uv).a);
    }
    if (scanout.reflections != 0u) {
        if (scanout.reflection_debug != 0u) {
            color.rgb = tavro_reflection_debug_color(scanout.reflection_debug, texture(material_guide, uv),
                                                     texture(filtered_reflection, uv));
        } else {
            vec4 reflection = texture(filtered_reflection, uv);
            color.rgb = mix(color.rgb, reflection.rgb, clamp(reflection.a * scanout.reflection_strength, 0.0, 1.0));
        }
    }
    if (scanout.outline != 0u) {
        float edge = tavro_toon_outline_edge(uv, scanout.inverse_size, scanout.outline_width,
                                             scanout.outline_depth_sensitivity, scanout.outline_normal_sensitivity,
                                             scanout.outline_softness) * scanout.outline_opacity;
        vec4 fog = texture(fog_guide, uv);
        vec3 tint = mix(fog.rgb, scanout.outline_color, fog.a);
        if (scanout.input_linear != 0u) {
            tint = tavro_srgb_to_linear(tint);
        }
        color.rgb = mix(color.rgb, tint, edge);
    }
    return color;
}
)";

constexpr std::string_view kMainGlsl = R"(
void main() {
    vec2 source_uv = TAVRO_SCANOUT_SOURCE_UV;
    if (TAVRO_SCANOUT_FLIP_Y) {
        source_uv.y = 1.0 - source_uv.y;
    }
    TAVRO_SCANOUT_OUTLINE_MASK
    if (tavro_guide_diagnostic_mode != 0 && (scanout.ambient_occlusion != 0u || scanout.outline != 0u)) {
        output_color = vec4(tavro_guide_diagnostic(source_uv), 1.0);
        return;
    }
    vec4 centre = tavro_compose_at(source_uv);
    vec4 result = scanout.aa_mode == 1u ? tavro_fxaa(source_uv, centre) : centre;
    if (scanout.encode_srgb != 0u) {
        result.rgb = tavro_linear_to_srgb(result.rgb);
    }
    output_color = result;
}
)";

void ReplaceOnce(std::string& text, std::string_view from, std::string_view to) {
    const std::size_t at = text.find(from);
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
}

// The render-interface binding model: textures in bindings 0 to 10 and one sampler at 11.
void UseSeparateSamplers(std::string& text) {
    for (std::string_view name : kSampledImages) {
        const std::string prefix = name == kUnsignedImage ? "u" : "";
        const std::string image(name);
        StringHelper::ReplaceOriginal(text, "uniform " + prefix + "sampler2D " + image + ";",
                                      "uniform " + prefix + "texture2D " + image + ";");
        // Only filtered reads take the (linear) sampler: fetched images, the scene depth and the integer
        // guide among them, need no filterable format.
        const std::string combined = prefix + "sampler2D(" + image + ", scanout_sampler),";
        StringHelper::ReplaceOriginal(text, "texture(" + image + ",", "texture(" + combined);
    }
    const std::size_t push = text.find("layout(push_constant)");
    if (push != std::string::npos) {
        text.insert(push, "layout(set = 0, binding = 11) uniform sampler scanout_sampler;\n");
    }
    constexpr std::string_view kVersion = "#version 450";
    constexpr std::string_view kExtension = "#extension GL_EXT_samplerless_texture_functions : require\n";
    const std::size_t version = text.find(kVersion);
    if (version == std::string::npos) {
        text.insert(std::min<std::size_t>(12, text.size()), kExtension);
        return;
    }
    const std::size_t line_end = text.find('\n', version);
    if (line_end == std::string::npos) {
        text += '\n';
        text += kExtension;
        return;
    }
    text.insert(line_end + 1, kExtension);
}

// The scanout text; a mask radius above 0 adds the edge mask, which discards every pixel the outline
// may draw (packed surface guide and separate samplers only).
std::string ScanoutFragmentText(bool separate_samplers, std::optional<int> diagnostic_mode,
                                PicaScanoutOrientation orientation, PicaOutlineSurfaceSource surface, int mask_radius) {
    const bool packed = separate_samplers && surface == PicaOutlineSurfaceSource::PackedGuide;
    const bool masked = packed && mask_radius > 0;
    std::string text(kHeaderGlsl);
    text += GeometryNormalCodecShaderLibrary();
    text += kOutlineSamplingGlsl;
    if (packed) {
        text += ToonOutlineShaderLibraryOverTaps();
        text += kPackedTapGlsl;
    } else {
        text += ToonOutlineShaderLibrary();
    }
    if (masked) {
        text += kOutlineMaskGlsl;
    }
    text += AmbientOcclusionCompositeShaderLibrary();
    text += ReflectionDebugShaderLibrary();
    text += kComposeGlsl;
    text += BuildSpatialAaShaderLibrary();
    text += ViewOrientationShaderLibrary();
    text += PicaGuideDiagnosticShaderLibrary(ResolvePicaGuideDiagnosticMode(diagnostic_mode));
    text += kMainGlsl;

    if (separate_samplers) {
        UseSeparateSamplers(text);
    }
    const bool display = orientation == PicaScanoutOrientation::Display;
    ReplaceOnce(text, "TAVRO_SCANOUT_SOURCE_UV", display ? "vec2(1.0 - output_uv.y, output_uv.x)" : "output_uv");
    ReplaceOnce(text, "TAVRO_SCANOUT_FLIP_Y", display ? "scanout.flip_y != 0u" : "false");
    ReplaceOnce(text, "TAVRO_SCANOUT_OUTLINE_MASK",
                masked ? "if (tavro_outline_may_draw(source_uv)) {\n        discard;\n    }" : "");
    StringHelper::ReplaceOriginal(text, "TAVRO_OUTLINE_MASK_RADIUS", std::to_string(mask_radius));
    return text;
}

}  // namespace

std::string BuildPicaScanoutVertexShader() { return std::string(kVertexGlsl); }

std::string BuildPicaScanoutFragmentShader(bool separate_samplers, std::optional<int> diagnostic_mode,
                                           PicaScanoutOrientation orientation, PicaOutlineSurfaceSource surface) {
    return ScanoutFragmentText(separate_samplers, diagnostic_mode, orientation, surface, 0);
}

int PicaOutlineMaskRadius(float width) {
    // A tap lies at most `width` texels from the centre, which may sit anywhere in its texel; the slack
    // covers the rounding of the tap's position.
    if (!(width >= 0.0f) || width + 0.01f >= static_cast<float>(kPicaOutlineMaskMaxRadius)) return 0;
    return static_cast<int>(std::floor(width + 0.01f)) + 1;
}

std::string BuildPicaScanoutOutsideOutlineShader(std::optional<int> diagnostic_mode, PicaScanoutOrientation orientation,
                                                 int radius) {
    return ScanoutFragmentText(true, diagnostic_mode, orientation, PicaOutlineSurfaceSource::PackedGuide, radius);
}

std::string BuildPicaOutlineWindowShader(int radius) {
    std::string text(kHeaderGlsl);
    ReplaceOnce(text, "layout(location = 0) out vec4 output_color;", "layout(location = 0) out uvec4 output_window;");
    text += GeometryNormalCodecShaderLibrary();
    text += kOutlineSamplingGlsl;
    text += ToonOutlineShaderLibrary();
    text += kWindowMainGlsl;
    UseSeparateSamplers(text);
    StringHelper::ReplaceOriginal(text, "TAVRO_OUTLINE_MASK_RADIUS", std::to_string(radius));
    return text;
}

std::string BuildPicaOutlineSurfacePackShader() {
    std::string text(kHeaderGlsl);
    ReplaceOnce(text, "layout(location = 0) out vec4 output_color;", "layout(location = 0) out uvec4 output_surface;");
    text += GeometryNormalCodecShaderLibrary();
    text += kOutlineSamplingGlsl;
    text += ToonOutlineShaderLibrary();
    text += kPackMainGlsl;
    UseSeparateSamplers(text);
    return text;
}

}  // namespace Fast::Tavro
