#include "fast/tavro/effects/ao/multiscale_gtao_shader.h"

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

float view_depth(ivec2 pixel) {
    float d = texelFetch(sampler2D(native_depth, point_sampler), pixel, 0).r;
    if (isnan(d) || d >= 1.0 || d < 0.0) {
        return pc.radius_fade.w;
    }
    if (pc.depth.w != 0.0) {
        return pc.depth.x + d * pc.depth.z;
    }
    return pc.depth.x / max(pc.depth.y - d * pc.depth.z, 1e-12);
}
vec3 position(vec2 uv, float z) {
    vec3 uv1 = vec3(uv, 1.0);
    return vec3(dot(pc.view_x.xyz, uv1) * z, dot(pc.view_y.xyz, uv1) * z, -z);
}
ivec2 source_pixel(ivec2 low) {
    return min(low * 2, ivec2(pc.extent) - 1);
}
)";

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
    float z = view_depth(pixel);
    vec4 guide = texelFetch(sampler2D(view_normals, point_sampler), pixel, 0);
    vec3 normal = tavro_normal_guide_decode(guide);
    // Without a normal there is no hemisphere to integrate: such a surface takes no occlusion.
    if (z >= pc.radius_fade.w || z <= 0.0 || guide.a <= 0.0 || dot(normal, normal) == 0.0 ||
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
        vec4 guide = texelFetch(sampler2D(view_normals, point_sampler), full, 0);
        vec3 at = position((vec2(full) + 0.5) / extent, view_depth(full));
        vec3 normal = tavro_normal_guide_decode(guide);
        tile_positions[entry] = vec4(at, guide.a > 0.0 && dot(normal, normal) > 0.0 ? 1.0 : 0.0);
        tile_normals[entry] = normal;
    }
    barrier();
    if (!inside) {
        return;
    }
    float z = view_depth(pixel);
    vec4 guide = texelFetch(sampler2D(view_normals, point_sampler), pixel, 0);
    vec3 normal = tavro_normal_guide_decode(guide);
    if (z >= pc.radius_fade.w || z <= 0.0 || guide.a <= 0.0 || dot(normal, normal) == 0.0) {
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

constexpr std::string_view kNearest = R"(
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 3, rg32f) uniform writeonly image2D ao_output;
shared vec2 found[64];

void main() {
    uint lane = gl_LocalInvocationID.y * 8u + gl_LocalInvocationID.x;
    vec2 best = vec2(3.402823466e+38, 1.0);
    for (uint y = gl_LocalInvocationID.y; y < pc.extent.y; y += 8u) {
        for (uint x = gl_LocalInvocationID.x; x < pc.extent.x; x += 8u) {
            ivec2 pixel = ivec2(x, y);
            best.y = min(best.y, texelFetch(sampler2D(raw_occlusion, point_sampler), pixel, 0).r);
            float d = texelFetch(sampler2D(native_depth, point_sampler), pixel, 0).r;
            // Only what the horizon stage shades: depth in range and a normal guide that covers it.
            if (isnan(d) || d >= 1.0 || d < 0.0 ||
                texelFetch(sampler2D(view_normals, point_sampler), pixel, 0).a <= 0.0) {
                continue;
            }
            float z = view_depth(pixel);
            if (z > 0.0) {
                best.x = min(best.x, z);
            }
        }
    }
    found[lane] = best;
    barrier();
    for (uint half_count = 32u; half_count > 0u; half_count >>= 1u) {
        if (lane < half_count) {
            found[lane] = min(found[lane], found[lane + half_count]);
        }
        barrier();
    }
    if (lane == 0u) {
        imageStore(ao_output, ivec2(0, 0), vec4(found[0], 0.0, 0.0));
    }
}
)";

std::string GtaoHeader() {
    std::string text(kGtaoHeader);
    text += Fast::Tavro::NormalGuideCodecShaderLibrary();
    return text;
}

}  // namespace

std::string BuildMultiscaleGtaoShader() {
    std::string text = GtaoHeader();
    text += kHorizon;
    return text;
}

std::string BuildMultiscaleGtaoResolveShader() {
    std::string text = GtaoHeader();
    text += kResolve;
    return text;
}

std::string BuildGtaoNearestDepthShader() {
    std::string text = GtaoHeader();
    text += kNearest;
    return text;
}

}  // namespace Fast::Renderer
