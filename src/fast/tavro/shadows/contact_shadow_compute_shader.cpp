/*
 * Produces the source of a compute program that finds short-range shadows by walking the depth
 * image along rays toward the light. The 64 threads of a group share one ray line: each first
 * stores depths at 64-pixel strides into shared memory, then all wait at a barrier, and each scans
 * the entries after its own for something that blocks the light. The variant changes only
 * READ_COUNT, which sets the ray length, the size of the shared array and the loop bounds
 * together. The shader reads reversed depth, so larger values are nearer and 0 means nothing was
 * drawn.
 */
#include "fast/tavro/shadows/contact_shadow_compute_shader.h"

#include <string_view>

namespace Fast::Tavro {

namespace {

// Thread t of group (g, o.x, o.y) follows ray line g of the 64-pixel tile o; each read takes 64 ray
// pixels of the group into shared memory, so every thread sees the depths between itself and the light.
constexpr std::string_view kBody = R"(layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;
layout(set = 0, binding = 0) uniform texture2D depth_texture;
layout(set = 0, binding = 2) uniform sampler depth_sampler;
layout(set = 0, binding = 1, r8) uniform restrict writeonly image2D output_shadow;
layout(push_constant, std430) uniform Params {
    ivec2 screen_size;
    ivec2 light_offset;
    vec4 light_coordinate;
    float surface_thickness;
    float opacity;
    float blur;
    float taa_frame_count;
} params;
#define depth_buffer sampler2D(depth_texture, depth_sampler)
const int WAVE_SIZE = 64;
const int SAMPLE_COUNT = (READ_COUNT - 1) * WAVE_SIZE - 1;
const int HARD_SHADOW_SAMPLES = 4;
const int FADE_OUT_SAMPLES = 8;
const float NEAR_DEPTH = 1.0;
const float FAR_DEPTH = 0.0;
const float BILINEAR_THRESHOLD = 0.02;
shared float tavro_contact_depths[READ_COUNT * WAVE_SIZE];

float tavro_contact_noise(vec2 p) {
    return fract(52.9829189 * fract(dot(p, vec2(0.06711056, 0.00583715))));
}

// The depth sampler filters to the nearest texel with a zero border: the texel under a pixel centre, or
// 0 (far) off the image, read without the sampler's coordinate work.
float tavro_contact_depth(vec2 centre, vec2 screen) {
    if (!(all(greaterThanEqual(centre, vec2(0.0))) && all(lessThan(centre, screen)))) return 0.0;
    return texelFetch(depth_buffer, ivec2(centre), 0).x;
}

void tavro_contact_write(vec2 pixel, float value) {
    ivec2 texel = ivec2(floor(pixel));
    if (all(greaterThanEqual(texel, ivec2(0))) && all(lessThan(texel, params.screen_size))) {
        imageStore(output_shadow, texel, vec4(value));
    }
}

void main() {
    int t = int(gl_LocalInvocationID.x);
    float g = float(gl_WorkGroupID.x);
    vec2 o = vec2(gl_WorkGroupID.yz);
    vec2 light = params.light_coordinate.xy;
    float converging = -params.light_coordinate.w;
    vec2 group_start;
    vec2 group_end;
    vec2 pixel;
    vec2 delta;
    float ray_distance;
    bool main_x;
    if (converging != 0.0) {
        vec2 l = floor(light) + 0.5;
        vec2 f = light - l;
        vec2 p = o * 64.0 + vec2(params.light_offset);
        bool horizontal = abs(p.y) > abs(p.x) || p.x == p.y;
        p += (horizontal ? vec2(-sign(p.y), 0.0) : vec2(0.0, sign(p.x))) * g;
        main_x = abs(p.x) > abs(p.y);
        float main_p = main_x ? p.x : p.y;
        float main_f = main_x ? f.x : f.y;
        float start = abs(main_p) + (main_p > 0.0 ? -main_f : main_f);
        float end = max(start - 64.0, 0.0);
        group_start = p + l;
        group_end = mix(light, group_start, end / start);
        float step_index = float(converging > 0.0 ? (t ^ 63) : t);
        pixel = mix(group_start, group_end, step_index / 64.0);
        ray_distance = start - step_index;
        delta = converging * (group_start - group_end);
    } else {
        vec2 p = o * 64.0 + vec2(params.light_offset);
        bool horizontal = abs(light.x) > abs(light.y);
        p += horizontal ? vec2(0.0, g) : vec2(g, 0.0);
        main_x = horizontal;
        group_start = p;
        group_end = p + 64.0 * light;
        pixel = mix(group_start, group_end, float(t) / 64.0);
        ray_distance = float(t);
        delta = group_end - group_start;
    }
    vec2 screen = vec2(params.screen_size);
    if (any(lessThan(max(group_start, group_end), vec2(0.0))) || any(greaterThan(min(group_start, group_end), screen))) {
        return;
    }

    vec2 own_pixel = pixel;
    float first_depth = 0.0;
    float first_thickness = 0.0;
    float first_distance = 0.0;
    for (int i = 0; i < READ_COUNT; ++i) {
        vec2 centre = floor(pixel) + 0.5;
        float minor_offset = main_x ? pixel.y - centre.y : pixel.x - centre.x;
        vec2 side = main_x ? vec2(0.0, minor_offset >= 0.0 ? 1.0 : -1.0) : vec2(minor_offset >= 0.0 ? 1.0 : -1.0, 0.0);
        float depth = tavro_contact_depth(centre, screen);
        float neighbour = tavro_contact_depth(centre + side, screen);
        float thickness_scale = depth;
        float depth_step = (depth - neighbour) * abs(minor_offset);
        bool point_filter = abs(depth - neighbour) > BILINEAR_THRESHOLD * thickness_scale;
        float shadowing = point_filter ? depth : depth - depth_step;
        float sample_distance = converging != 0.0 ? ray_distance + 64.0 * float(i) * converging
                                                  : ray_distance + 64.0 * float(i);
        float stored = converging != 0.0 ? (shadowing - params.light_coordinate.z) / sample_distance
                                         : shadowing - params.light_coordinate.z * sample_distance;
        if (i > 0 && sample_distance <= 0.0) stored = 1e10;
        if (i == 0) {
            first_depth = depth;
            first_thickness = thickness_scale;
            first_distance = sample_distance;
        }
        tavro_contact_depths[i * WAVE_SIZE + t] = stored;
        pixel += delta;
    }
    barrier();
    if (first_depth <= FAR_DEPTH) {
        tavro_contact_write(own_pixel, 1.0);
        return;
    }

    float depth_scale;
    float start;
    if (converging != 0.0) {
        depth_scale = (1.0 / params.surface_thickness) * first_distance / first_thickness;
        start = ((first_depth - params.light_coordinate.z) / first_distance) * depth_scale + NEAR_DEPTH;
    } else {
        depth_scale = (10.0 / params.surface_thickness) / first_thickness;
        start = (first_depth - params.light_coordinate.z * first_distance) * depth_scale + NEAR_DEPTH;
    }
    start += params.blur * tavro_contact_noise(own_pixel + params.taa_frame_count * 5.588238);

    float hard = 1.0;
    for (int j = 0; j < HARD_SHADOW_SAMPLES; ++j) {
        hard = min(hard, abs(start - tavro_contact_depths[t + 1 + j] * depth_scale));
    }
    // Sample j goes to bucket j % 4: four samples a step, one to each component, so no bucket is chosen
    // by an index the compiler cannot resolve (a software device lowers that to a select chain or to
    // scratch memory on every sample). The fade adds zero before the last samples.
    vec4 buckets = vec4(1.0);
    const vec4 lane = vec4(0.0, 1.0, 2.0, 3.0);
    const float fade_from = float(SAMPLE_COUNT - FADE_OUT_SAMPLES - 1);
    int j = HARD_SHADOW_SAMPLES;
    for (; j + 3 < SAMPLE_COUNT; j += 4) {
        int at = t + 1 + j;
        vec4 stored = vec4(tavro_contact_depths[at], tavro_contact_depths[at + 1], tavro_contact_depths[at + 2],
                           tavro_contact_depths[at + 3]);
        vec4 faded = max(vec4(float(j)) + lane - fade_from, vec4(0.0));
        buckets = min(buckets, abs(start - stored * depth_scale) + faded / 9.0 * 0.75);
    }
    for (; j < SAMPLE_COUNT; ++j) {
        float faded = max(float(j) - fade_from, 0.0);
        float value = abs(start - tavro_contact_depths[t + 1 + j] * depth_scale) + faded / 9.0 * 0.75;
        int b = j % 4;
        if (b == 0) buckets.x = min(buckets.x, value);
        else if (b == 1) buckets.y = min(buckets.y, value);
        else if (b == 2) buckets.z = min(buckets.z, value);
        else buckets.w = min(buckets.w, value);
    }
    buckets = clamp(2.0 * buckets - 1.0, 0.0, 1.0);
    hard = clamp(2.0 * hard - 1.0, 0.0, 1.0);
    float shadow = min(hard, dot(buckets, vec4(0.25)));
    tavro_contact_write(own_pixel, mix(1.0, shadow, params.opacity));
}
)";

}  // namespace

// The result fixes how far a shadow can reach. SAMPLE_COUNT is (READ_COUNT - 1) * 64 - 1, so the
// variants scan 63, 127 and 191 pixels along the main axis. It must not fall below 2: a count of 1
// would make SAMPLE_COUNT negative while the four hard samples still read past the end of the
// shared array.
std::uint32_t ContactShadowReadCount(std::uint32_t variant) {
    // With 2 reads the array has 128 entries, and the furthest one scanned is thread 63's last
    // sample, 63 + 1 + 62 = 126, so it stays in bounds. The four-wide loop then covers samples 4
    // to 59 and the tail loop 60 to 62. The fade starts after sample 54 and adds 8 / 9 * 0.75,
    // about 0.67, at sample 62, so that shadows weaken toward the end of the ray instead of
    // stopping abruptly.
    return variant == 0 ? 2 : variant == 1 ? 3 : 4;
}

// The shader compares each stored depth with the pixel's own, scaled and moved by 1. For a
// parallel light with thickness 0.05 and depth 0.5 the scale is 400: a sample level with the ray
// differs by 1 and is lit, one 0.0025 nearer differs by 0 and shadows fully, and one 0.005 nearer
// is lit again, because the ray passes behind it. The last step maps differences of 0.5 or less to
// full shadow. The four nearest samples can each darken the pixel alone, while the later ones are
// averaged over four buckets, so a single stray sample counts for a quarter.
std::string ContactShadowComputeShader(std::uint32_t variant) {
    // GLSL allows only comments and white space ahead of #version, so this line has to stay first.
    // The macro comes next because the body uses READ_COUNT in constant expressions and as an
    // array size.
    std::string text = "#version 450\n#define READ_COUNT ";
    text += std::to_string(ContactShadowReadCount(variant));
    text += '\n';
    // Keep the order of exits in the body's main. The return ahead of barrier() tests values
    // derived only from the group id and the push constants, so all 64 threads leave together; the
    // return for an empty pixel differs between threads and has to come after it, since others
    // still need that thread's depths. An empty pixel is written as 1, fully lit, whereas a group
    // whose ray box misses the image writes nothing. Reads beyond a converging light store 1e10,
    // which lies too far from any start value to shadow.
    text += kBody;
    return text;
}

}  // namespace Fast::Tavro
