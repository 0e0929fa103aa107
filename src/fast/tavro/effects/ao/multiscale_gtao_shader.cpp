/*
 * Assembles the GLSL of four compute shaders that make and measure ambient occlusion. The horizon
 * shader writes occlusion at half resolution, the resolve shader turns it into visibility at full
 * resolution, and two reach shaders reduce that visibility and the depth to a single texel. Each
 * stage reads the result of the one before through binding 2 and writes its own through binding 3.
 * All four share one header with the bindings, the push block and the test for a shaded surface,
 * so the stages agree on which pixels count. The builders keep no state and return a new string on
 * each call.
 */
#include "fast/tavro/effects/ao/multiscale_gtao_shader.h"

#include <string>
#include <string_view>

#include "fast/tavro/shaders/variants/normal_guide_codec_shader_library.h"

namespace Fast::Renderer {

namespace {

// Bindings 0, 1, 2 and 4 and the push block; binding 3 is each shader's own output.
constexpr std::string_view kGtaoHeader = R"(#version 450
layout(set = 0, binding = 0) uniform texture2D native_depth;
layout(set = 0, binding = 1) uniform texture2D view_normals;
layout(set = 0, binding = 2) uniform texture2D raw_occlusion;
layout(set = 0, binding = 4) uniform sampler point_sampler;
layout(push_constant) uniform GtaoState {
    uvec2 extent;
    uint padding;
    uint quality;
    vec4 view_x;
    vec4 view_y;
    vec4 depth;
    vec4 radius_fade;
    vec4 response;
    vec4 edge_filter;
} pc;

bool raw_depth_valid(float d) {
    return !(isnan(d) || d >= 1.0 || d < 0.0);
}
float view_depth_of(float d) {
    if (!raw_depth_valid(d)) {
        return pc.radius_fade.w;
    }
    if (pc.depth.w != 0.0) {
        return pc.depth.x + d * pc.depth.z;
    }
    return pc.depth.x / max(pc.depth.y - d * pc.depth.z, 1e-12);
}
float view_depth(ivec2 pixel) {
    return view_depth_of(texelFetch(sampler2D(native_depth, point_sampler), pixel, 0).r);
}
vec3 position(vec2 uv, float z) {
    vec3 uv1 = vec3(uv, 1.0);
    return vec3(dot(pc.view_x.xyz, uv1) * z, dot(pc.view_y.xyz, uv1) * z, -z);
}
ivec2 source_pixel(ivec2 low) {
    return min(low * 2, ivec2(pc.extent) - 1);
}
)";

// What GTAO shades, asked by every stage: a depth in front of the camera and a normal guide that covers
// the pixel with a normal ("no normal" decodes to the zero vector). z is the view depth (the fade end
// where the depth holds none) and normal the guide's unit normal.
constexpr std::string_view kShadedSurface = R"(
bool gtao_shaded_surface(ivec2 pixel, out float z, out vec3 normal) {
    float d = texelFetch(sampler2D(native_depth, point_sampler), pixel, 0).r;
    vec4 guide = texelFetch(sampler2D(view_normals, point_sampler), pixel, 0);
    z = view_depth_of(d);
    normal = tavro_normal_guide_decode(guide);
    return raw_depth_valid(d) && z > 0.0 && guide.a > 0.0 && dot(normal, normal) > 0.0;
}
)";

// For each half-resolution texel, searches a few screen directions for the highest horizon on both
// sides and integrates what stays visible between them. Quality 0 takes 2 slices with 1 near and 2
// far steps on two sides, 12 samples; other values take 3 slices with 1 and 3 steps, 24 samples.
// Red receives the near band's occlusion and green only what the far band adds to it, so that the
// resolve shader can weigh the two without counting the near part twice. Texels without a shaded
// surface, or at or beyond the fade end, receive 0.
constexpr std::string_view kHorizon = R"(
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 3, rg16f) uniform writeonly image2D ao_output;

const float kPi = 3.14159265358979;
const float kHalfPi = 1.57079632679490;

bool gtao_valid_depth(float z) {
    return z > 0.0 && z < pc.radius_fade.w;
}
// Visible part of the slice between the two horizons (cosines, x on the positive side).
float gtao_integrate(vec2 horizons, float angle, float cos_normal, float projected_length) {
    vec2 h = vec2(-acos(clamp(horizons.y, -1.0, 1.0)), acos(clamp(horizons.x, -1.0, 1.0)));
    h = angle + clamp(h - angle, -kHalfPi, kHalfPi);
    vec2 arc = (vec2(cos_normal) + 2.0 * h * sin(angle) - cos(2.0 * h - angle)) * 0.25;
    return projected_length * (arc.x + arc.y);
}

void main() {
    ivec2 low = ivec2(gl_GlobalInvocationID.xy);
    ivec2 low_extent = (ivec2(pc.extent) + 1) / 2;
    if (any(greaterThanEqual(low, low_extent))) {
        return;
    }
    ivec2 pixel = source_pixel(low);
    float z;
    vec3 normal;
    // Without a normal there is no hemisphere to integrate: such a surface takes no occlusion.
    if (!gtao_shaded_surface(pixel, z, normal) || z >= pc.radius_fade.w ||
        (pc.response.x <= 0.0 && pc.response.y <= 0.0)) {
        imageStore(ao_output, low, vec4(0.0));
        return;
    }
    vec2 extent = vec2(pc.extent);
    ivec2 last = ivec2(pc.extent) - 1;
    vec3 centre = position((vec2(pixel) + 0.5) / extent, z);
    vec3 view = normalize(-centre);
    if (dot(normal, view) < 0.0) {
        normal = -normal;
    }
    // A fixed spatial pattern: the result does not shimmer with time, jitter or frame count.
    float noise = fract(52.9829189 * fract(dot(vec2(low), vec2(0.06711056, 0.00583715))));
    vec2 radius = max(pc.radius_fade.xy, vec2(0.0001));
    int slices = pc.quality == 0u ? 2 : 3;
    int steps = pc.quality == 0u ? 2 : 3;
    float height_floor = max(z * 1e-5, 1e-5);

    vec2 occlusion = vec2(0.0);
    float normaliser = 0.0;
    for (int s = 0; s < slices; ++s) {
        float phi = (float(s) + noise) * kPi / float(slices);
        vec2 screen = vec2(cos(phi), sin(phi));
        vec2 per_pixel = screen / extent;
        vec3 direction = vec3(dot(pc.view_x.xy, per_pixel), dot(pc.view_y.xy, per_pixel), 0.0);
        float pixel_size = max(length(direction) * z, 1e-12);
        direction = normalize(direction);
        vec3 ortho = direction - view * dot(direction, view);
        vec3 axis = normalize(cross(ortho, view));
        vec3 projected = normal - axis * dot(normal, axis);
        float projected_length = length(projected);
        float cos_normal = clamp(dot(projected, view) / max(projected_length, 1e-6), 0.0, 1.0);
        float angle = sign(dot(ortho, projected)) * acos(cos_normal);
        vec2 start = vec2(-sin(angle), sin(angle));
        vec2 horizons[2] = vec2[2](start, start);
        bool moved[2] = bool[2](false, false);

        for (int band = 0; band < 2; ++band) {
            int band_steps = band == 0 ? 1 : steps;
            float band_radius = radius[band];
            for (int step = 0; step < band_steps; ++step) {
                float t = (float(step) + 0.5) / float(band_steps);
                float fraction = band == 0 ? 0.5 : t * t;
                vec2 offset = round(screen * max(1.0, fraction * band_radius / pixel_size));
                for (int side = 0; side < 2; ++side) {
                    ivec2 at = pixel + ivec2(side == 0 ? offset : -offset);
                    if (any(lessThan(at, ivec2(0))) || any(greaterThan(at, last))) {
                        continue;
                    }
                    float sample_z = view_depth(at);
                    if (!gtao_valid_depth(sample_z)) {
                        continue;
                    }
                    vec3 delta = position((vec2(at) + 0.5) / extent, sample_z) - centre;
                    float distance_squared = dot(delta, delta);
                    float distance = sqrt(distance_squared);
                    float height = dot(delta, normal);
                    // Samples within the normal's own quantisation must not occlude.
                    if (height <= height_floor || height * height <= distance_squared * pc.edge_filter.y ||
                        distance <= 1e-6) {
                        continue;
                    }
                    float horizon = dot(delta / distance, view);
                    float weight = clamp((band_radius - distance) / (0.75 * band_radius), 0.0, 1.0);
                    float blended = mix(start[side], horizon, weight);
                    if (blended > horizons[band][side]) {
                        horizons[band][side] = blended;
                        moved[band] = true;
                    }
                }
            }
        }

        float unoccluded = projected_length * (cos_normal + angle * sin(angle));
        for (int band = 0; band < 2; ++band) {
            if (moved[band]) {
                float visible = gtao_integrate(horizons[band], angle, cos_normal, projected_length);
                occlusion[band] += max(unoccluded - visible, 0.0);
            }
        }
        normaliser += unoccluded;
    }
    // Normalised by the unoccluded integral, so an empty sloped plane never darkens as the camera turns.
    vec2 bands = clamp(occlusion / max(normaliser, 1e-6), 0.0, 1.0);
    imageStore(ao_output, low, vec4(bands.x, max(bands.y - bands.x, 0.0), 0.0, 0.0));
}
)";

// Upsamples the two bands to full resolution. A 16 x 8 group covers 8 x 4 half-resolution texels;
// rounding and a 3 x 3 neighbourhood widen that to 11 x 7, which the first 77 of the 128
// invocations load into shared memory. The first barrier puts the reset of the flag before the
// atomic writes, the second completes the bands and the flag before they are read, and the third
// does so for positions and normals. A tile whose bands, weighted by the two strengths, are all
// zero writes visibility 1 and skips the rest.
constexpr std::string_view kResolve = R"(
layout(local_size_x = 16, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 3, r32f) uniform writeonly image2D ao_output;

const int kTileWidth = 11;
const int kTileHeight = 7;
const int kTileEntries = kTileWidth * kTileHeight;
shared vec2 tile_bands[kTileEntries];
shared vec4 tile_positions[kTileEntries];
shared vec3 tile_normals[kTileEntries];
shared uint tile_occluded;

ivec2 gtao_tile_origin() {
    return ivec2(gl_WorkGroupID.xy) * ivec2(8, 4) - 1;
}
ivec2 gtao_tile_texel(int entry) {
    ivec2 low_last = (ivec2(pc.extent) + 1) / 2 - 1;
    return clamp(gtao_tile_origin() + ivec2(entry % kTileWidth, entry / kTileWidth), ivec2(0), low_last);
}

void main() {
    int entry = int(gl_LocalInvocationIndex);
    if (entry == 0) {
        tile_occluded = 0u;
    }
    barrier();
    if (entry < kTileEntries) {
        vec2 bands = texelFetch(sampler2D(raw_occlusion, point_sampler), gtao_tile_texel(entry), 0).rg;
        tile_bands[entry] = bands;
        if (dot(bands, pc.response.xy) > 0.0) {
            atomicOr(tile_occluded, 1u);
        }
    }
    barrier();
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    bool inside = all(lessThan(pixel, ivec2(pc.extent)));
    // Nothing to resolve anywhere in the tile: skip the positions and normals.
    if (tile_occluded == 0u) {
        if (inside) {
            imageStore(ao_output, pixel, vec4(1.0));
        }
        return;
    }
    vec2 extent = vec2(pc.extent);
    if (entry < kTileEntries) {
        ivec2 full = source_pixel(gtao_tile_texel(entry));
        float z;
        vec3 normal;
            bool shaded = gtao_shaded_surface(full, z, normal);
        tile_positions[entry] = vec4(position((vec2(full) + 0.5) / extent, z), shaded ? 1.0 : 0.0);
        tile_normals[entry] = normal;
    }
    barrier();
    if (!inside) {
        return;
    }
    float z;
    vec3 normal;
    if (!gtao_shaded_surface(pixel, z, normal) || z >= pc.radius_fade.w) {
        imageStore(ao_output, pixel, vec4(1.0));
        return;
    }
    vec3 centre = position((vec2(pixel) + 0.5) / extent, z);
    float pixel_size = z * max(length(pc.view_x.xy / extent), length(pc.view_y.xy / extent));
    float tolerance = max(pixel_size * mix(4.0, 0.5, pc.edge_filter.x), 1e-5);
    vec2 half_pixel = vec2(pixel) * 0.5;
    ivec2 base = ivec2(floor(half_pixel + 0.5));
    ivec2 origin = gtao_tile_origin();
    vec2 sum = vec2(0.0);
    float weight_sum = 0.0;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            ivec2 neighbour = base + ivec2(dx, dy);
            ivec2 slot = neighbour - origin;
            int index = slot.y * kTileWidth + slot.x;
            vec4 sample_position = tile_positions[index];
            vec3 sample_normal = tile_normals[index];
            vec3 delta = sample_position.xyz - centre;
            float plane_error = max(abs(dot(normal, delta)), abs(dot(sample_normal, delta)));
            float agreement = pow(abs(dot(normal, sample_normal)), 8.0);
            vec2 d = vec2(neighbour) - half_pixel;
            float weight = exp2(-dot(d, d) - plane_error / tolerance) * agreement * sample_position.w;
            sum += tile_bands[index] * weight;
            weight_sum += weight;
        }
    }
    vec2 bands = weight_sum > 1e-8 ? sum / weight_sum : vec2(0.0);
    float occlusion = dot(bands, pc.response.xy);
    float fade = clamp((pc.radius_fade.w - z) / max(pc.radius_fade.w - pc.radius_fade.z, 1e-5), 0.0, 1.0);
    float visibility = pow(1.0 - clamp(occlusion * fade, 0.0, pc.response.w), pc.response.z);
    imageStore(ao_output, pixel, vec4(visibility));
}
)";

// The reach: the nearest view depth of a surface GTAO shades and the lowest visibility it wrote, reduced
// in two steps so that the frame is read by many groups at once: each 8 x 8 group takes a tile of
// kReachTile x kReachTile pixels into one texel of a partial image, and one group reduces that image.
constexpr std::string_view kReachReduction = R"(
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 3, rg32f) uniform writeonly image2D ao_output;
const float kNoSurface = 3.402823466e+38;
shared vec2 found[64];

// Every invocation's (nearest depth, lowest visibility) to the group's, in lane 0.
vec2 gtao_reach_reduce(vec2 best) {
    uint lane = gl_LocalInvocationIndex;
    found[lane] = best;
    barrier();
    for (uint half_count = 32u; half_count > 0u; half_count >>= 1u) {
        if (lane < half_count) {
            found[lane] = min(found[lane], found[lane + half_count]);
        }
        barrier();
    }
    return found[0];
}
ivec2 gtao_reach_tiles() {
    return (ivec2(pc.extent) + kReachTile - 1) / kReachTile;
}
)";

// Binding 2 is the resolved visibility; one group per tile.
constexpr std::string_view kReachTiles = R"(
void main() {
    ivec2 origin = ivec2(gl_WorkGroupID.xy) * kReachTile + ivec2(gl_LocalInvocationID.xy);
    vec2 best = vec2(kNoSurface, 1.0);
    for (int y = 0; y < kReachTile; y += 8) {
        for (int x = 0; x < kReachTile; x += 8) {
            ivec2 pixel = origin + ivec2(x, y);
            if (any(greaterThanEqual(pixel, ivec2(pc.extent)))) {
                continue;
            }
            best.y = min(best.y, texelFetch(sampler2D(raw_occlusion, point_sampler), pixel, 0).r);
            float z;
            vec3 normal;
                    if (gtao_shaded_surface(pixel, z, normal)) {
                best.x = min(best.x, z);
            }
        }
    }
    best = gtao_reach_reduce(best);
    if (gl_LocalInvocationIndex == 0u) {
        imageStore(ao_output, ivec2(gl_WorkGroupID.xy), vec4(best, 0.0, 0.0));
    }
}
)";

// Binding 2 is the partial image of the tiles; one group.
constexpr std::string_view kReachFrame = R"(
void main() {
    ivec2 tiles = gtao_reach_tiles();
    vec2 best = vec2(kNoSurface, 1.0);
    for (int y = int(gl_LocalInvocationID.y); y < tiles.y; y += 8) {
        for (int x = int(gl_LocalInvocationID.x); x < tiles.x; x += 8) {
            best = min(best, texelFetch(sampler2D(raw_occlusion, point_sampler), ivec2(x, y), 0).rg);
        }
    }
    best = gtao_reach_reduce(best);
    if (gl_LocalInvocationIndex == 0u) {
        imageStore(ao_output, ivec2(0, 0), vec4(best, 0.0, 0.0));
    }
}
)";

// The part common to all four shaders. It declares neither binding 3 nor a main function, so each
// caller has to append both.
std::string GtaoHeader() {
    // Comes first because #version must precede all other GLSL. A depth that is not valid reads as
    // the fade end here, which the horizon search then rejects, as it accepts only depths below
    // that end.
    std::string text(kGtaoHeader);
    // Supplies tavro_normal_guide_decode, which the next piece calls; GLSL needs a function
    // declared before its use, so these two cannot change places.
    text += Fast::Tavro::NormalGuideCodecShaderLibrary();
    text += kShadedSurface;
    return text;
}

// The part common to both reach shaders: the header, the tile size, the rg32f output and the
// reduction within a group. Only the main function is left to append.
std::string ReachReduction() {
    std::string text = GtaoHeader();
    // Written from the C++ constant so that GLSL and C++ share one tile size. It has to stand
    // before the reduction text, whose tile count uses it: with a tile of 64, an image of 1920 x
    // 1080 has 30 x 17 tiles, rounded up. A multiple of 8 lets neighbouring tiles be read without
    // overlap, as the invocations step by 8.
    text += "const int kReachTile = " + std::to_string(kGtaoReachTile) + ";\n";
    // Halves the 64 lanes in six rounds: lanes 0 to 31 take the minimum with lanes 32 to 63, then
    // 0 to 15 with 16 to 31, down to lane 0. In a round a lane writes only its own entry and reads
    // one from the upper half, which nobody writes; the barrier after it lets the next round see
    // the new values.
    text += kReachReduction;
    return text;
}

}  // namespace

// Expects one 8 x 8 group per 8 x 8 half-resolution texels, with the size rounded up: a height of
// 1081 gives 541 rows. Invocations outside that size return without writing.
std::string BuildMultiscaleGtaoShader() {
    std::string text = GtaoHeader();
    // A horizon starts at 90 degrees from the projected normal, so an untouched slice counts as
    // fully open. Sample weight is 1 within a quarter of the band's radius and falls to 0 at the
    // radius: for a radius of 8 it is 1 at distance 2 and 0.5 at distance 5, which keeps occluders
    // from popping in at the edge. Offsets are at least one pixel long, so the centre never
    // samples itself. A band whose horizon never moved adds nothing, which keeps rounding errors
    // of the integral out of open surfaces.
    text += kHorizon;
    return text;
}

// Runs after the horizon shader, whose output it reads at binding 2, and needs the same extent,
// depth and normals, because it recomputes the position behind each half-resolution texel.
std::string BuildMultiscaleGtaoResolveShader() {
    std::string text = GtaoHeader();
    // Neighbours count less with distance, with deviation from the tangent plane and with
    // differing normals, and not at all when unshaded. Pixel x = 5 lies at 2.5 in half resolution,
    // so its base is 3 and it reads 2, 3 and 4; texels 2 and 3 are both half a texel away and
    // share the factor 2^-0.25, about 0.84. If hardly any weight remains, occlusion is 0. With
    // occlusion 0.5, a fade of 0.5, a limit above 0.25 and exponent 2, visibility is 0.75 squared,
    // 0.5625.
    text += kResolve;
    return text;
}

// Needs one group per tile, since the group's number is also the texel it writes in the partial
// image.
std::string BuildGtaoReachTilesShader() {
    std::string text = ReachReduction();
    // Each invocation steps through its tile by 8 pixels, so the 64 together cover it; for a tile
    // of 64 that is 64 pixels each. Surfaces beyond the fade end still count for the nearest
    // depth, and this lets AmbientOcclusionReachNote tell a view that is too far away from one
    // without occluders. Pixels outside the image are skipped, as the last tiles can reach past
    // the edge.
    text += kReachTiles;
    return text;
}

// Runs after the tile shader has filled its whole partial image; the extent in the push block must
// still be that of the full frame, from which the tile count is worked out.
std::string BuildGtaoReachShader() {
    std::string text = ReachReduction();
    // One group reads all tiles: of 30 x 17, invocation (0, 0) takes columns 0, 8, 16, 24 and rows
    // 0, 8, 16, so 12 texels. Invocations with no tile keep the start values, which cannot win a
    // minimum. When no surface was shaded, the largest float stays as the nearest depth, and
    // AmbientOcclusionReachNote takes it to mean that there is none.
    text += kReachFrame;
    return text;
}

}  // namespace Fast::Renderer
