/*
 * Assembles the GLSL source of the compute pass that smooths the raw reflection and, for water
 * pixels, can also mix it with the scene behind the water. The text is a fixed header, the shared
 * libraries and a main function, joined in an order where names are declared before use. At run
 * time a group first agrees whether one of its pixels has anything to filter, then loads a shared
 * 12x12 neighbourhood, then filters its 8x8 pixels from that copy. Water pixels take a plain
 * Gaussian; the others also weigh depth and normal. Both builders return plain text and keep no
 * state.
 */
#include "fast/tavro/effects/reflections/hiz_reflection_filter_shader.h"

#include <string_view>

#include "fast/tavro/effects/reflections/hiz_reflection_tiles_shader.h"
#include "fast/tavro/effects/reflections/hiz_water_shader_library.h"
#include "fast/tavro/effects/reflections/reflection_weight_shader_library.h"
#include "fast/tavro/effects/shaders/view_orientation_shader_library.h"
#include "fast/tavro/shaders/variants/normal_guide_codec_shader_library.h"

namespace Fast::Tavro {

namespace {

// The bindings here leave out 7 and 9, which the water library declares, and 10, which the tile
// lists declare, so a new resource must not take those numbers. The names `hiz_depth` and
// `nearest_sampler` are part of the contract: the water library reads the scene depth through them
// without declaring them. The 8x8 group size is built into the main function too, whose shared
// arrays hold 8 + 2 * 2 = 12 entries a side.
constexpr std::string_view kFilterHeader = R"(#version 450
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(set = 0, binding = 0) uniform texture2D raw_reflection;
layout(set = 0, binding = 1) uniform texture2D hiz_depth;
layout(set = 0, binding = 2) uniform texture2D normal_guide;
layout(set = 0, binding = 3) uniform texture2D material_guide;
layout(set = 0, binding = 4, rgba16f) uniform writeonly image2D filtered_output;
layout(set = 0, binding = 5) uniform sampler linear_sampler;
layout(set = 0, binding = 6) uniform sampler nearest_sampler;
layout(set = 0, binding = 8) uniform texture2D scene_color;
)";

// The 64 invocations split the 144 loads by stepping 64 entries: index 0 loads 0, 64 and 128,
// index 20 loads 20 and 84. Pixels outside the extent therefore load too and leave only
// afterwards, since neighbours read their entries. The first barrier puts the clearing of
// `group_participates` before the atomicOr, the second puts the atomicOr before the test, the
// third puts the loads before the taps. Local (0, 0) has centre 2 * 12 + 2 = 26, so its taps start
// at entry 0; local (7, 7) has centre 117 and ends at 143.
constexpr std::string_view kFilterMain = R"(
shared vec4 tile_reflection[144];
shared vec4 tile_normal[144];
shared float tile_depth[144];
shared uint group_participates;

vec4 filter_fetch(texture2D image, ivec2 pixel) {
    ivec2 clamped = clamp(pixel, ivec2(0), ivec2(pc.extent) - 1);
    return texelFetch(sampler2D(image, nearest_sampler), clamped, 0);
}

// The raw reflection where the march ran, its zero elsewhere.
vec4 filter_raw(ivec2 pixel) {
    ivec2 clamped = clamp(pixel, ivec2(0), ivec2(pc.extent) - 1);
    vec4 raw = texelFetch(sampler2D(raw_reflection, nearest_sampler), clamped, 0);
    return hiz_tile_marched(clamped) ? raw : vec4(0.0);
}

float filter_luma(vec3 c) { return dot(c, vec3(0.2126, 0.7152, 0.0722)); }

// The scene seen through the water, with the reflection mixed in by its weight.
vec3 water_compose(ivec2 pixel, HiZWaterSurface s, vec3 reflection, float weight) {
    vec3 normal = hiz_water_normal_view(s);
    vec3 flat_normal = hiz_water_flat_normal_view(s);
    vec2 uv = (vec2(pixel) + 0.5) * pc.inverse_size;
    float column = min(s.column, 80.0);
    float shift_scale = 1.0;
    if (!s.box && hiz_water_has_map()) {
        float fade = hiz_water_edge_fade();
        for (int k = 0; k < 4 && shift_scale > 0.0; ++k) {
            vec2 offset = vec2(k == 0 ? fade : (k == 1 ? -fade : 0.0), k == 2 ? fade : (k == 3 ? -fade : 0.0));
            if (hiz_water_surface_at(s.world.xz + offset) <= -1.0e29) {
                shift_scale = 0.0;  // near a map edge the bed beyond may be no water at all
            }
        }
    }
    vec2 shift = (normal.xy - flat_normal.xy) * hiz_water.medium.y * column * shift_scale * pc.inverse_size;
    vec2 shifted = clamp(uv + shift, vec2(0.0), vec2(1.0));
    ivec2 shifted_pixel = clamp(ivec2(shifted * vec2(pc.extent)), ivec2(0), ivec2(pc.extent) - 1);
    float shifted_depth = hiz_water_scene_depth(shifted_pixel);
    bool behind = isnan(shifted_depth) || isinf(shifted_depth) || shifted_depth > s.depth;
    if (behind && !s.box) {
        HiZWaterSurface other = hiz_water_surface(shifted_pixel, shifted_depth,
                                                  hiz_water_marked(filter_fetch(material_guide, shifted_pixel)));
        behind = other.found;
    }
    vec3 scene = filter_fetch(scene_color, behind ? shifted_pixel : pixel).rgb;

    float below = s.column / max(-s.ray.y, 0.05);
    vec3 absorption = exp(-hiz_water.medium.x * vec3(2.6, 1.0, 0.75) * min(below, 1.0e4));
    vec3 colour = scene * mix(vec3(0.6), vec3(1.0), absorption);

    float pattern = 0.5 + 0.5 * sin(0.35 * s.world.x + 0.9 * hiz_water.parameters.y) *
                              sin(0.27 * s.world.z - 0.7 * hiz_water.parameters.y);
    float shore = 0.0;
    if (s.column < hiz_water.medium.z && !hiz_water_lip(s)) {
        shore = 1.0 - s.column / max(hiz_water.medium.z, 1.0e-3);
    }
    float landing = hiz_water_map_sample(s.world.xz, s.world.y).y;
    float foam = clamp(max(shore, landing) * (0.55 + 0.45 * pattern), 0.0, 1.0);
    float brightness = clamp(filter_luma(colour) * 1.6 + 0.45, 0.6, 1.0);
    colour = mix(colour, vec3(brightness), 0.75 * foam);
    return mix(colour, reflection, clamp(weight, 0.0, 1.0));
}

void main() {
    ivec2 local = ivec2(gl_LocalInvocationID.xy);
    ivec2 pixel = hiz_filter_origin() + local;
    uint index = gl_LocalInvocationIndex;
    bool inside = uint(pixel.x) < pc.extent.x && uint(pixel.y) < pc.extent.y;
    if (index == 0u) {
        group_participates = 0u;
    }
    barrier();

    float depth = 0.0;
    vec4 material = vec4(0.0);
    vec4 guide = vec4(0.0);
    HiZWaterSurface water;
    water.found = false;
    bool participates = false;
    if (inside) {
        depth = hiz_water_scene_depth(pixel);
        material = filter_fetch(material_guide, pixel);
        guide = filter_fetch(normal_guide, pixel);
        water = hiz_water_surface(pixel, depth, hiz_water_marked(material));
        vec3 guide_normal = tavro_normal_guide_decode(guide);
        participates = water.found || (hiz_water.parameters.w <= 0.5 && material.r > 0.001 &&
                                       pica_reflection_weight(material) > 0.0 && guide.a >= 0.5 &&
                                       dot(guide_normal, guide_normal) > 0.0);
        if (participates) {
            atomicOr(group_participates, 1u);
        }
    }
    barrier();
    if (group_participates == 0u) {
        if (inside) {
            imageStore(filtered_output, pixel, vec4(0.0));
        }
        return;
    }

    ivec2 origin = hiz_filter_origin() - 2;
    for (uint entry = index; entry < 144u; entry += 64u) {
        ivec2 p = origin + ivec2(int(entry % 12u), int(entry / 12u));
        tile_reflection[entry] = filter_raw(p);
        // Each tap's normal, unpacked once for the 25 taps that read it.
        vec4 sample_guide = filter_fetch(normal_guide, p);
        // A tap without a normal weighs nothing against the centre's.
        tile_normal[entry] = vec4(tavro_normal_guide_decode(sample_guide), sample_guide.a);
        tile_depth[entry] = hiz_water_scene_depth(clamp(p, ivec2(0), ivec2(pc.extent) - 1));
    }
    barrier();
    if (!inside) {
        return;
    }
    if (!participates) {
        imageStore(filtered_output, pixel, vec4(0.0));
        return;
    }

    int centre = (local.y + 2) * 12 + local.x + 2;
    if (water.found) {
        vec3 colour = vec3(0.0);
        float confidence = 0.0;
        float kernel = 0.0;
        for (int y = -2; y <= 2; ++y) {
            for (int x = -2; x <= 2; ++x) {
                float w = exp(-0.5 * float(x * x + y * y));
                vec4 r = tile_reflection[centre + y * 12 + x];
                colour += w * r.a * r.rgb;
                confidence += w * r.a;
                kernel += w;
            }
        }
        vec3 reflection = confidence >= 1.0e-5 ? colour / confidence : vec3(0.0);
        float weight = confidence / kernel;
        if (hiz_water.medium.w > 0.0) {
            imageStore(filtered_output, pixel,
                       vec4(water_compose(pixel, water, reflection, weight), hiz_water.medium.w / max(pc.strength, 1.0e-3)));
        } else {
            imageStore(filtered_output, pixel, vec4(reflection, weight));
        }
        return;
    }

    vec3 normal = tile_normal[centre].rgb;
    float centre_depth = tile_depth[centre];
    vec3 colour = vec3(0.0);
    float weighted_confidence = 0.0;
    float weights = 0.0;
    // The radius is 2 wherever a pixel gets here, but read from shared memory it keeps the taps a loop:
    // the software device runs every instruction of a vector whose lanes have all left, and leaves a
    // loop only after a pass, so unrolled taps cost every pixel of the frame.
    int radius = 1 + int(group_participates);
    for (int y = -2; y <= radius; ++y) {
        for (int x = -2; x <= radius; ++x) {
            int entry = centre + y * 12 + x;
            vec4 sample_guide = tile_normal[entry];
            float depth_exponent = -abs(tile_depth[entry] - centre_depth) / max(pc.thickness, 1.0e-3) * 1.44269502;
            // The spatial Gaussian's base-2 exponent: the spatial and depth weights are one exp2 of their summed
            // exponents, the form the taps had when the compiler unrolled them, so no weight changes.
            float w = exp2(-0.5 * float(x * x + y * y) * 1.44269502 + depth_exponent);
            w *= pow(max(dot(sample_guide.rgb, normal), 0.0), max(pc.normal_sigma, 1.0));
            w *= sample_guide.a >= 0.5 ? 1.0 : 0.0;
            if (!(w > 0.0)) {
                continue;
            }
            vec4 r = tile_reflection[entry];
            colour += w * r.a * r.rgb;
            weighted_confidence += w * r.a;
            weights += w;
        }
    }
    vec3 filtered = weighted_confidence > 1.0e-5 ? colour / weighted_confidence : vec3(0.0);
    float confidence = weights > 0.0 ? weighted_confidence / weights : 0.0;
    imageStore(filtered_output, pixel, vec4(filtered, confidence * pica_reflection_weight(material)));
}
)";

}  // namespace

// `dispatch` changes just the tile lookup functions; header, filter and bindings 0 to 9 are the
// same in both forms. With Tiles the text also declares the tile buffer at binding 10, so the
// pipeline layout has to follow the same choice.
std::string BuildHiZReflectionBilateralFilterShader(HiZReflectionDispatch dispatch) {
    std::string text;
    // GLSL wants `#version` ahead of any other statement, so the header has to stay the first
    // piece.
    text.append(kFilterHeader);
    // The water library's view ray calls `tavro_surface_view_ndc`, which puts this library ahead
    // of it.
    text.append(ViewOrientationShaderLibrary());
    text.append(NormalGuideCodecShaderLibrary());
    // Declares the push block `pc` and the water block, which the tile lookups and the main
    // function read.
    text.append(HiZWaterShaderLibrary());
    // Supplies `pica_reflection_weight`, used twice by the filter: a weight of zero keeps a pixel
    // out, and otherwise it scales the final confidence.
    text.append(ReflectionWeightShaderLibrary());
    // Has to follow the water library, as the listed form computes its tile count from
    // `pc.extent`.
    text.append(HiZReflectionTilesShaderLibrary(dispatch));
    // Colour is averaged by weight times confidence, so a tap whose ray missed lowers the
    // confidence without darkening the colour: of two equally weighted taps, a red hit with
    // confidence 1 and a miss with 0 give full red at confidence 0.5. The factor 1.44269502 is 1 /
    // ln 2 and turns exp2 into exp, so a depth difference of one thickness scales a tap by about
    // 0.37. Refraction uses the shifted scene pixel only when it lies behind the water surface,
    // and for map water only when that pixel finds water as well; otherwise it falls back to the
    // unshifted pixel.
    text.append(kFilterMain);
    return text;
}

std::string BuildHiZReflectionBilateralFilterShaderWithoutWater(HiZReflectionDispatch dispatch) {
    // The edit reaches the search in main, which leaves `water.found` false. The second search,
    // inside `water_compose`, has other arguments and stays in the text, but it is reached only
    // for a pixel that found water. Resource declarations stay as well, so both forms can share a
    // binding layout.
    return WithoutHiZWater(BuildHiZReflectionBilateralFilterShader(dispatch));
}

}  // namespace Fast::Tavro
