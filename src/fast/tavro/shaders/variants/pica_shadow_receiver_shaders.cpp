/*
 * Supplies the GLSL a fragment program needs to receive directional and point-light shadows, and
 * decides from the program's hook layout whether it can take the directional part. In that part a
 * view position goes through a layout matrix into light space, picks a level by its distance from
 * the camera, finds a page entry and is filtered in the atlas texels the entry maps to. Strength
 * and a distance fade then weaken the occlusion, and the darker of this and the contact shadow
 * wins. The C++ side keeps no state: the texts are constants, and the builder returns a status, a
 * copy of the text and a cache key.
 */
#include "fast/tavro/shaders/variants/pica_shadow_receiver_shaders.h"

#include <string_view>

namespace Fast::Tavro {

namespace {

constexpr std::uint64_t kOffsetBasis = 0x14650fb0739d0383ull;
constexpr std::uint64_t kPrime = 0x100000001b3ull;
// Part of the key hash, while the shader text itself is not hashed. An edit to kDeclarations
// therefore leaves the keys as they were unless this tag changes too, and a cache looked up by key
// could then return a program built from the older text.
constexpr std::string_view kKeyTag = "TAVRO_PICA_VIRTUAL_SHADOW_LIGHTING_V10";
// Counts the characters without the terminating null, which the hash loop also leaves out. A tag
// of another length stops the build here until this number is updated with it.
static_assert(kKeyTag.size() == 38);

// Hook flags the qualification reads.
constexpr std::uint32_t kSecondaryColor = 0x40;
// Counts only together with kSecondaryColor; the pair selects kind 3.
constexpr std::uint32_t kToonPoint = 0x80;
constexpr std::uint32_t kPrimaryColor = 0x100;
// Counts only together with kLightingPoint and kPrimaryColor; the three select kind 2.
constexpr std::uint32_t kRoundedPrimary = 0x800;
constexpr std::uint32_t kLightingPoint = 0x2000;

// Xor comes before the multiply, so the result depends on the order of the bytes. Reordering the
// calls in the builder changes every key. Overflow wraps, as unsigned arithmetic defines it.
std::uint64_t Fold(std::uint64_t hash, std::uint8_t byte) { return (hash ^ byte) * kPrime; }

// The receiver's interface and its lookup. A physical page is 134 texels square: a 128-texel interior
// with a 3-texel gutter, enough for the widest filter footprint, so one page lookup serves the filter.
constexpr std::string_view kDeclarations = R"(
layout(set=0,binding=10) uniform sampler2D pica_vsm_atlas;
#ifdef PICA_VSM_LAYOUT_ATLASES
layout(set=0,binding=11) uniform sampler2D pica_vsm_older_atlas;
#endif
struct PicaVirtualShadowLayout {
    mat4 input_to_light;
    vec4 camera_light;
    vec4 levels[10];
    uvec4 page_table[160];
};
layout(set=0,binding=12,std140) uniform PicaVirtualShadowReceiver {
    vec4 shadow_state;
    vec4 receiver;
    uvec4 extent;
    vec4 dissolve;
    mat4 contact_projection;
    PicaVirtualShadowLayout layouts[2];
} pica_vsm;
layout(set=0,binding=29) uniform sampler2D pica_contact_shadow;

vec4 pica_vsm_gather(int slot, vec2 uv) {
#ifdef PICA_VSM_LAYOUT_ATLASES
    if (slot == 1) return textureGather(pica_vsm_older_atlas, uv, 0);
#endif
    return textureGather(pica_vsm_atlas, uv, 0);
}

// Every float becomes an integer only after a clamp that also maps NaN into range: a conversion of a
// value out of range is undefined and may index outside the block.
uint pica_vsm_page(int slot, int level, vec2 cell) {
    int l = clamp(level, 0, 9);
    vec2 local = cell - pica_vsm.layouts[slot].levels[l].xy;
    if (!(local.x >= 0.0 && local.x <= 7.0 && local.y >= 0.0 && local.y <= 7.0)) return 0u;
    ivec2 at = ivec2(clamp(local, vec2(0.0), vec2(7.0)));
    int index = l * 64 + at.y * 8 + at.x;
    uvec4 entries = pica_vsm.layouts[slot].page_table[index >> 2];
    int component = index & 3;
    return component == 0 ? entries.x : component == 1 ? entries.y : component == 2 ? entries.z : entries.w;
}

vec2 pica_vsm_physical(int slot, uint entry, vec2 local) {
    uint side = max(pica_vsm.extent.x / 134u, 1u);
    uint page = entry - 1u;
    float tile = slot == 0 ? pica_vsm.dissolve.z : pica_vsm.dissolve.w;
    return vec2(float(page % side), float(page / side)) * 134.0 + local + vec2(3.0) + vec2(tile, 0.0);
}

float pica_vsm_axis_weight(int offset, int radius, float fraction) {
    return offset == -radius ? 1.0 - fraction : (offset == radius + 1 ? fraction : 1.0);
}

// Visibility 0..1 of the level's page, 1 for a lit page, -1 when the page holds no data.
float pica_vsm_filter(int slot, int level, vec3 light, vec2 depth_gradient) {
    float size = pica_vsm.layouts[slot].levels[clamp(level, 0, 9)].z;
    vec2 cell = floor(light.xy / size);
    uint entry = pica_vsm_page(slot, level, cell);
    if (entry == 0u) return -1.0;
    if (entry == 0xFFFFFFFFu) return 1.0;
    vec2 position = light.xy * 128.0 / size - 0.5;
    vec2 base = floor(position);
    vec2 fraction = position - base;
    int radius = int(min(pica_vsm.extent.z, 2u));
    float texel = size / 128.0;
    float range = 2.0 * max(4.0 * pica_vsm.shadow_state.z, 65536.0);
    float depth = light.z - max(2.0 * 5.960464477539063e-8, 0.25 * texel / range) -
                  pica_vsm.shadow_state.w * exp2(float(level));
    vec2 slope = depth_gradient * texel;
    vec2 page_base = base - cell * 128.0;
    vec2 inverse = vec2(pica_vsm.shadow_state.y, pica_vsm.dissolve.y);
    float sum = 0.0;
    for (int iy = 0; iy <= radius; ++iy) {
        for (int ix = 0; ix <= radius; ++ix) {
            int x = -radius + 2 * ix;
            int y = -radius + 2 * iy;
            vec4 stored = pica_vsm_gather(slot, pica_vsm_physical(slot, entry, page_base + vec2(x + 1, y + 1)) * inverse);
            // Gather order: (x, y + 1), (x + 1, y + 1), (x + 1, y), (x, y).
            float wx0 = pica_vsm_axis_weight(x, radius, fraction.x);
            float wx1 = pica_vsm_axis_weight(x + 1, radius, fraction.x);
            float wy0 = pica_vsm_axis_weight(y, radius, fraction.y);
            float wy1 = pica_vsm_axis_weight(y + 1, radius, fraction.y);
            vec2 o = vec2(x, y) - fraction;
            vec4 sample_depth = depth + vec4(dot(slope, o + vec2(0.0, 1.0)), dot(slope, o + vec2(1.0, 1.0)),
                                             dot(slope, o + vec2(1.0, 0.0)), dot(slope, o));
            sum += dot(vec4(wx0 * wy1, wx1 * wy1, wx1 * wy0, wx0 * wy0), step(sample_depth, stored));
        }
    }
    float width = float(2 * radius + 1);
    return sum / (width * width);
}

int pica_vsm_first_level(int slot, vec3 light) {
    vec2 delta = light.xy - pica_vsm.layouts[slot].camera_light.xy;
    float d = max(abs(delta.x), abs(delta.y));
    int count = int(clamp(pica_vsm.layouts[slot].camera_light.w, 0.0, 10.0));
    float ratio = d / (3.0 * pica_vsm.layouts[slot].levels[0].z);
    if (!(ratio >= 1.0)) ratio = 1.0;
    float level = clamp(ceil(log2(ratio)), 0.0, float(clamp(count - 1, 0, 9)));
    return int(level);
}

// The first level from `level` upward whose page under `light` is not unavailable; -1 when none.
int pica_vsm_level_with_data(int slot, int level, vec3 light) {
    int count = int(clamp(pica_vsm.layouts[slot].camera_light.w, 0.0, 10.0));
    int found = -1;
    for (int l = 0; l < 10; ++l) {
        if (found < 0 && l >= level && l < count) {
            float size = pica_vsm.layouts[slot].levels[l].z;
            if (pica_vsm_page(slot, l, floor(light.xy / size)) != 0u) found = l;
        }
    }
    return found;
}

// (occlusion, fade) of one layout. The filter answers -1 exactly where the page table holds 0, so the
// levels are searched by their entries and the filter runs once per level used.
vec2 pica_vsm_occlusion(int slot, vec3 light, vec2 depth_gradient) {
    vec2 result = vec2(0.0);
    if ((pica_vsm.extent.w & 1u) != 0u) {
        float extent = pica_vsm.shadow_state.z;
        vec3 delta = light - pica_vsm.layouts[slot].camera_light.xyz;
        float range = 2.0 * max(4.0 * extent, 65536.0);
        float distance_world = length(vec3(delta.xy, delta.z * range));
        if (light.z >= 0.0 && light.z <= 1.0 && distance_world < extent) {
            result.y = 1.0 - smoothstep(0.9 * extent, extent, distance_world);
            float d = max(abs(delta.x), abs(delta.y));
            int found = pica_vsm_level_with_data(slot, pica_vsm_first_level(slot, light), light);
            if (found >= 0) {
                float visibility = pica_vsm_filter(slot, found, light, depth_gradient);
                float size = pica_vsm.layouts[slot].levels[clamp(found, 0, 9)].z;
                float blend = smoothstep(2.75 * size, 3.0 * size, d);
                int coarser = pica_vsm_level_with_data(slot, found + 1, light);
                if (blend > 0.0 && coarser >= 0) {
                    visibility = mix(visibility, pica_vsm_filter(slot, coarser, light, depth_gradient), blend);
                }
                result.x = 1.0 - visibility;
            }
        }
    }
    return result;
}

float pica_vsm_layout_visibility(int slot, vec3 position, vec3 dx, vec3 dy, vec3 normal) {
    mat4 m = pica_vsm.layouts[slot].input_to_light;
    vec4 light = m * vec4(position, 1.0);
    if (abs(light.w) <= 1e-7) return 1.0;
    vec3 projected = light.xyz / light.w;
    mat3 linear = mat3(m);
    if (pica_vsm.receiver.x > 0.0 && dot(normal, normal) > 1e-12) {
        vec3 depth_row = vec3(m[0][2], m[1][2], m[2][2]);
        vec3 toward = -normalize(depth_row);
        vec3 n = normalize(normal);
        vec3 bias = n * (1.0 - max(0.0, dot(toward, -n)));
        bias -= dot(bias, toward) * toward;
        int level = pica_vsm_first_level(slot, projected);
        bias *= pica_vsm.receiver.x * pica_vsm.layouts[slot].levels[clamp(level, 0, 9)].z / 128.0;
        projected += (m * vec4(bias, 0.0)).xyz / light.w;
    }
    vec3 a = linear * dx;
    vec3 b = linear * dy;
    float det = a.x * b.y - a.y * b.x;
    vec2 gradient = abs(det) <= 1e-12 ? vec2(0.0) : vec2(a.z * b.y - b.z * a.y, a.x * b.z - b.x * a.z) / det;
    vec2 occlusion = pica_vsm_occlusion(slot, projected, gradient);
    return max(0.0, 1.0 - occlusion.x * clamp(pica_vsm.shadow_state.x, 0.0, 4.0) * occlusion.y);
}

float pica_vsm_visibility(vec3 position, vec3 dx, vec3 dy, vec3 normal) {
    float current = pica_vsm_layout_visibility(0, position, dx, dy, normal);
    if ((pica_vsm.extent.w & 2u) == 0u) return current;
    return mix(pica_vsm_layout_visibility(1, position, dx, dy, normal), current, pica_vsm.dissolve.x);
}

float tavro_contact_shadow_visibility(vec3 position) {
    if (pica_vsm.receiver.y < 0.5) return 1.0;
    vec4 clip = pica_vsm.contact_projection * vec4(position, 1.0);
    if (clip.w <= 0.0) return 1.0;
    vec2 screen = clip.xy / clip.w * 0.5 + 0.5;
    if (any(lessThan(screen, vec2(0.0))) || any(greaterThan(screen, vec2(1.0)))) return 1.0;
    float c = textureLod(pica_contact_shadow, screen, 0.0).r;
    return max(0.0, 1.0 - (1.0 - c) * clamp(pica_vsm.shadow_state.x, 0.0, 4.0));
}

bool tavro_directional_shadow_ready = false;
vec3 tavro_directional_shadow_value = vec3(1.0);

// No receiver-plane slope: a flat triangle's slope breaks at its edges and shows facets on smooth
// low-polygon receivers.
vec3 tavro_directional_shadow_visibility(vec3 normal) {
    if ((pica_vsm.extent.w & 1u) == 0u) return vec3(1.0);
    if (!tavro_directional_shadow_ready) {
        float visibility = min(pica_vsm_visibility(-pica_view, vec3(0.0), vec3(0.0), normal),
                               tavro_contact_shadow_visibility(-pica_view));
        tavro_directional_shadow_value = vec3(visibility);
        tavro_directional_shadow_ready = true;
    }
    return tavro_directional_shadow_value;
}
)";

// Accepts a contract only if the colour location is among the recorded outputs, a depth output
// exists and no conflict or overflow was noted. The test against 32 must stay ahead of the shift.
// With output_locations 5, color_location 0 or 2 passes and 1 is refused.
bool ReceiverContractUsable(const Renderer3ds::PicaFragmentOutputContract& contract) {
    return contract.status == 1 && contract.output_locations != 0 && contract.color_location < 32 &&
           ((contract.output_locations >> contract.color_location) & 1u) != 0 && contract.depth_output != 0 &&
           contract.location_overflow == 0 && contract.conflicting_outputs == 0;
}

}  // namespace

// Has three outcomes. Disabled hands the key straight back with status 0, a program that does not
// qualify gives status 1 with empty source and key 0, and a qualifying one gives status 2 or 3
// with text and a new key. Callers must read the status before the key, since 0 here means nothing
// was added, whereas the caster builders use 0 for success.
PicaShadowShaderText BuildPicaDirectionalShadowLightingInstrumentation(std::uint64_t key, bool enabled,
                                                                       const Renderer3ds::PicaShaderHookLayout& hooks) {
    PicaShadowShaderText out;
    // Comes before the layout checks, so with the feature off even an unusable layout leaves the
    // caller's key unchanged.
    if (!enabled) {
        out.key = key;
        return out;
    }
    // Set in advance so that both early returns below report a program that does not qualify; only
    // the last step replaces it.
    out.status = 1;
    const std::uint32_t flags = hooks.flags;
    // Checks the layout against itself only: the program text is not passed in, so source_size
    // cannot be compared with a real length here. The offsets must satisfy main_offset <=
    // main_end_offset <= source_size, and a lighting offset must have been recorded.
    const bool structure = hooks.version == Renderer3ds::kPicaShaderHookLayoutVersion &&
                           ReceiverContractUsable(hooks.output_contract) &&
                           hooks.main_offset != Renderer3ds::kPicaShaderOffsetNone &&
                           hooks.main_end_offset != Renderer3ds::kPicaShaderOffsetNone &&
                           hooks.main_offset <= hooks.main_end_offset && hooks.main_end_offset <= hooks.source_size &&
                           hooks.lighting_offset != Renderer3ds::kPicaShaderOffsetNone;
    if (!structure) return out;
    std::uint8_t kind = 0;
    // Tested first, so a program that has the flags of both kinds becomes kind 3.
    if ((flags & kSecondaryColor) != 0 && (flags & kToonPoint) != 0) {
        kind = 3;
    } else if ((flags & kLightingPoint) != 0 && (flags & kPrimaryColor) != 0 && (flags & kRoundedPrimary) != 0) {
        kind = 2;
    }
    if (kind == 0) return out;
    std::uint64_t hash = kOffsetBasis;
    // Folds the key from its lowest byte up, whatever the byte order of the machine: key 0x0102
    // folds 0x02, then 0x01, then six zero bytes.
    for (int i = 0; i < 8; ++i) hash = Fold(hash, static_cast<std::uint8_t>(key >> (8 * i)));
    for (const char c : kKeyTag) hash = Fold(hash, static_cast<std::uint8_t>(c));
    // Both kinds receive the same declarations, so this byte is what separates their keys when the
    // input key is equal.
    hash = Fold(hash, kind == 3 ? 1 : 0);
    // In this text, level 2 and cell offset (5, 3) give table index 2 * 64 + 3 * 8 + 5 = 157,
    // which is component 1 of page_table[39]. The largest index, 9 * 64 + 63 = 639, is the last
    // component of the 160 entries. Entry 0 means no data and all ones means lit; other values are
    // the page number plus one. In an atlas 4020 texels wide there are 30 pages to a row, so entry
    // 32 is page 31, at column 1 of row 1.
    out.source.assign(kDeclarations);
    out.key = hash;
    out.status = kind;
    return out;
}

// The start level is the rounded-up log2 of distance over three level-0 page sizes: 12 page sizes
// give ratio 4 and level 2. If that page has no data, coarser levels are tried, and with none left
// the point counts as lit. At radius 2, nine gathers read offsets -2 to 3, whose weights add up to
// 5 per axis, hence the division by 25. Those reads span texels -3 to 130 of a page, which exactly
// fills the gutter. The result is cached per fragment, so the first call's normal decides it for
// later calls.
std::string_view PicaDirectionalShadowLightingDeclarations() { return kDeclarations; }

}  // namespace Fast::Tavro

namespace Fast::Renderer3ds {

namespace {

// Reads the includer's pica_surface block: point_shadow (range, strength, face texels, border texels)
// and point_shadow_atlas (1 / width, 1 / height, near fraction, enabled). The face tables follow the
// atlas columns. A 3 x 3 tent filter from four gathers; the receiver moves one and a half texels
// toward the light.
constexpr std::string_view kPointShadowReceiver = R"(
layout(set=0,binding=27) uniform sampler2D pica_point_shadow_atlas;
const vec3 pica_point_face_forward[6] = vec3[6](vec3(1.0, 0.0, 0.0), vec3(-1.0, 0.0, 0.0), vec3(0.0, 1.0, 0.0),
    vec3(0.0, -1.0, 0.0), vec3(0.0, 0.0, 1.0), vec3(0.0, 0.0, -1.0));
const vec3 pica_point_face_right[6] = vec3[6](vec3(0.0, 0.0, -1.0), vec3(0.0, 0.0, 1.0), vec3(1.0, 0.0, 0.0),
    vec3(1.0, 0.0, 0.0), vec3(1.0, 0.0, 0.0), vec3(-1.0, 0.0, 0.0));
const vec3 pica_point_face_up[6] = vec3[6](vec3(0.0, 1.0, 0.0), vec3(0.0, 1.0, 0.0), vec3(0.0, 0.0, -1.0),
    vec3(0.0, 0.0, 1.0), vec3(0.0, 1.0, 0.0), vec3(0.0, 1.0, 0.0));
float pica_point_axis_weight(int offset, float fraction) {
    if (offset == -1) return 1.0 - fraction;
    if (offset == 2) return fraction;
    return 1.0;
}
float pica_point_shadow(float slot, vec3 light_to_fragment, float radius) {
    if (slot < 0.0 || pica_surface.point_shadow_atlas.w == 0.0 || radius <= 0.0) return 1.0;
    vec3 v = light_to_fragment;
    vec3 a = abs(v);
    int face = a.x >= a.y && a.x >= a.z ? (v.x >= 0.0 ? 0 : 1) : (a.y >= a.z ? (v.y >= 0.0 ? 2 : 3) : (v.z >= 0.0 ? 4 : 5));
    float far_plane = radius * pica_surface.point_shadow.x;
    float near_plane = far_plane * pica_surface.point_shadow_atlas.z;
    float m = dot(v, pica_point_face_forward[face]);
    if (m <= near_plane || m >= far_plane) return 1.0;
    float face_texels = pica_surface.point_shadow.z;
    float tile = face_texels + 2.0 * pica_surface.point_shadow.w;
    float extent = tile / face_texels;
    vec2 tangent = vec2(dot(v, pica_point_face_right[face]), dot(v, pica_point_face_up[face])) / m;
    vec2 position = (tangent / extent * 0.5 + 0.5) * tile + vec2(float(face), slot) * tile - 0.5;
    vec2 base = floor(position);
    vec2 fraction = position - base;
    float c = far_plane * near_plane / (far_plane - near_plane);
    float texel_world = 2.0 * extent * m / tile;
    float depth = far_plane / (far_plane - near_plane) - c / m - c / (m * m) * 1.5 * texel_world;
    float visibility = 0.0;
    for (int y = -1; y <= 1; y += 2) {
        for (int x = -1; x <= 1; x += 2) {
            vec4 texels = textureGather(pica_point_shadow_atlas, (base + vec2(x + 1, y + 1)) * pica_surface.point_shadow_atlas.xy, 0);
            vec4 lit = step(vec4(depth), texels);
            vec2 wx = vec2(pica_point_axis_weight(x, fraction.x), pica_point_axis_weight(x + 1, fraction.x));
            vec2 wy = vec2(pica_point_axis_weight(y, fraction.y), pica_point_axis_weight(y + 1, fraction.y));
            visibility += dot(lit, vec4(wx.x * wy.y, wx.y * wy.y, wx.y * wy.x, wx.x * wy.x));
        }
    }
    visibility /= 9.0;
    float fade = smoothstep(0.9 * far_plane, far_plane, m);
    return 1.0 - (1.0 - visibility) * clamp(pica_surface.point_shadow.y, 0.0, 1.0) * (1.0 - fade);
}
)";

}  // namespace

// The largest component picks the face, so (1, 2, -5) uses face 5; the face gives the atlas column
// and slot the row. Depth runs from 0 at the near plane to 1 at the far plane, less a bias of one
// and a half texels. Per axis the weights are 1 - f, 1, 1 and f, which add up to 3, hence the
// division by 9. A negative slot, a disabled atlas, a radius of zero or less, or a depth outside
// the near and far planes returns 1. Strength is clamped to 0..1, and the shadow fades out over
// the last tenth of the range.
std::string_view PointShadowReceiverShader() { return kPointShadowReceiver; }

}  // namespace Fast::Renderer3ds
