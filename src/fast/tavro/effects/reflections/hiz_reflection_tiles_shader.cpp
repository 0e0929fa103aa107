/*
 * Supplies the functions that tell a march or filter group which 8x8 tile it works on, and the
 * compute shader that sorts tiles into the lists those functions read. Classification visits each
 * tile once, records two flag bits, appends the tile to the march list, the filter list, both or
 * neither, and zeroes the filter's output where the filter will not run. The last tile to finish
 * publishes the group counts for the indirect dispatches. Classification therefore has to complete
 * before the listed march and filter start, and the three must use the same extent, since the list
 * offsets are computed from it.
 */
#include "fast/tavro/effects/reflections/hiz_reflection_tiles_shader.h"

#include "fast/tavro/effects/reflections/hiz_water_shader_library.h"
#include "fast/tavro/effects/reflections/reflection_weight_shader_library.h"
#include "fast/tavro/effects/shaders/view_orientation_shader_library.h"

namespace Fast::Tavro {

namespace {

// Has the same three functions as the listed form, so the main functions are written once for
// both. Group (3, 1) starts at pixel (24, 8). Groups on the right and bottom border may reach past
// the extent, which the callers test per pixel.
constexpr std::string_view kFullDispatchGlsl = R"(
ivec2 hiz_march_origin() { return ivec2(gl_WorkGroupID.xy) * 8; }
ivec2 hiz_filter_origin() { return ivec2(gl_WorkGroupID.xy) * 8; }
bool hiz_tile_marched(ivec2 pixel) { return true; }
)";

// The first pixel of the group's tile; `list` 0 is the march's, 1 the filter's. A group past the listed count (the last row of a list longer
// than one row of groups) gets an origin far outside the extent, so none of its pixels is inside.
constexpr std::string_view kTileListsGlsl = R"(
layout(set = 0, binding = 10, std430) readonly buffer HiZReflectionTiles {
    uint words[];
} hiz_tiles;

uint hiz_tile_total() { return ((pc.extent.x + 7u) / 8u) * ((pc.extent.y + 7u) / 8u); }

ivec2 hiz_listed_origin(uint list) {
    uint index = gl_WorkGroupID.y * gl_NumWorkGroups.x + gl_WorkGroupID.x;
    uint listed = hiz_tiles.words[9u + list];
    uint packed = hiz_tiles.words[16u + (1u + list) * hiz_tile_total() + min(index, hiz_tile_total() - 1u)];
    ivec2 origin = ivec2(uvec2(packed & 0xFFFFu, packed >> 16u)) * 8;
    return index < listed ? origin : ivec2(-65536);
}
ivec2 hiz_march_origin() { return hiz_listed_origin(0u); }
ivec2 hiz_filter_origin() { return hiz_listed_origin(1u); }

// Whether the march ran over the tile of `pixel` (inside the extent); where it did not, the full
// march wrote zero.
bool hiz_tile_marched(ivec2 pixel) {
    uint tile = uint(pixel.y / 8) * ((pc.extent.x + 7u) / 8u) + uint(pixel.x / 8);
    return (hiz_tiles.words[16u + tile] & 1u) != 0u;
}
)";

// An invocation handles a whole tile, so one group covers 64x64 pixels: an extent of 1920x1080 has
// 240x135 tiles and needs 30x17 groups. Binding 4 is the filter's own output, where the zeros of
// skipped tiles go. The numbers match those of the march and the filter for the inputs they share.
constexpr std::string_view kClassificationHeader = R"(#version 450
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(set = 0, binding = 1) uniform texture2D hiz_depth;
layout(set = 0, binding = 3) uniform texture2D material_guide;
layout(set = 0, binding = 4, rgba16f) uniform writeonly image2D filtered_output;
layout(set = 0, binding = 6) uniform sampler nearest_sampler;
)";

// A tile is listed for the march or the filter when its water or its material alone may give a pixel
// something to write: each stage tests the normal and the depth itself and writes zero where they fail,
// so a listed tile with nothing to write comes out as an unlisted one.
constexpr std::string_view kClassificationMain = R"(
layout(set = 0, binding = 10, std430) coherent buffer HiZReflectionTiles {
    uint words[];
} hiz_tiles;

void hiz_tiles_publish(uint list, uint count) {
    hiz_tiles.words[3u * list] = min(count, 65535u);
    hiz_tiles.words[3u * list + 1u] = (count + 65534u) / 65535u;
    hiz_tiles.words[3u * list + 2u] = 1u;
    hiz_tiles.words[9u + list] = count;
}

// One invocation per tile, looping over its pixels: no group barriers, which the software device runs
// as a switch between the group's invocations.
void main() {
    uvec2 tile = gl_GlobalInvocationID.xy;
    uint across = (pc.extent.x + 7u) / 8u;
    uint down = (pc.extent.y + 7u) / 8u;
    if (tile.x >= across || tile.y >= down) {
        return;
    }
    ivec2 origin = ivec2(tile) * 8;
    ivec2 end = min(origin + 8, ivec2(pc.extent));
    bool tile_marches = false;
    bool tile_filters = false;
    for (int y = origin.y; y < end.y; ++y) {
        for (int x = origin.x; x < end.x; ++x) {
            ivec2 pixel = ivec2(x, y);
            float depth = texelFetch(sampler2D(hiz_depth, nearest_sampler), pixel, 0).r;  // for the water search
            vec4 material = texelFetch(sampler2D(material_guide, nearest_sampler), pixel, 0);
            HiZWaterSurface water = hiz_water_surface(pixel, depth, hiz_water_marked(material));
            // The march's early-outs on the material negated as written there, the filter's test on it.
            tile_marches = tile_marches || water.found ||
                           !(hiz_water.parameters.w > 0.5 || material.r <= 0.001 ||
                             clamp(material.g + pc.roughness_bias, 0.0, 1.0) >= 1.0);
            tile_filters = tile_filters || water.found ||
                           (hiz_water.parameters.w <= 0.5 && material.r > 0.001 && pica_reflection_weight(material) > 0.0);
        }
    }
    if (!tile_filters) {
        for (int y = origin.y; y < end.y; ++y) {
            for (int x = origin.x; x < end.x; ++x) {
                imageStore(filtered_output, ivec2(x, y), vec4(0.0));
            }
        }
    }
    uint total = across * down;
    uint packed = tile.x | (tile.y << 16u);
    hiz_tiles.words[16u + tile.y * across + tile.x] = (tile_marches ? 1u : 0u) | (tile_filters ? 2u : 0u);
    if (tile_marches) {
        hiz_tiles.words[16u + total + atomicAdd(hiz_tiles.words[6], 1u)] = packed;
    }
    if (tile_filters) {
        hiz_tiles.words[16u + 2u * total + atomicAdd(hiz_tiles.words[7], 1u)] = packed;
    }
    memoryBarrierBuffer();
    // The last tile to finish turns the counters into group counts and clears them for the next frame.
    if (atomicAdd(hiz_tiles.words[8], 1u) + 1u == total) {
        hiz_tiles_publish(0u, atomicExchange(hiz_tiles.words[6], 0u));
        hiz_tiles_publish(1u, atomicExchange(hiz_tiles.words[7], 0u));
        atomicExchange(hiz_tiles.words[8], 0u);
    }
}
)";

}  // namespace

std::string_view HiZReflectionTilesShaderLibrary(HiZReflectionDispatch dispatch) {
    // No tile buffer is declared in this form, so nothing has to be bound at 10.
    if (dispatch == HiZReflectionDispatch::Full) return kFullDispatchGlsl;
    // At 1920x1080 there are 32400 tiles: flags start at word 16, the march list at 32416 and the
    // filter list at 64816. For 70000 listed tiles the dispatch is 65535x2 groups, and groups from
    // index 70000 on are turned away by the `listed` test. The index is clamped before the read,
    // so such a group still reads within its list.
    return kTileListsGlsl;
}

// The counters in words 6 to 8 must be zero before the first run; after that the last tile clears
// them. The dispatch has to cover every tile exactly once, because the counts are published only
// when the finished counter reaches the tile total.
std::string BuildHiZReflectionTileClassificationShader() {
    std::string text;
    text.append(kClassificationHeader);
    text.append(ViewOrientationShaderLibrary());
    // The tile lookups are not appended after this: the classification declares the same buffer at
    // binding 10 itself, as writable.
    text.append(HiZWaterShaderLibrary());
    text.append(ReflectionWeightShaderLibrary());
    // Each `atomicAdd` returns the old count, which gives a tile its own slot; the order within a
    // list depends on which tiles finish first. An empty list publishes (0 + 65534) / 65535 = 0
    // rows, so its indirect dispatch runs no group.
    text.append(kClassificationMain);
    return text;
}

std::string BuildHiZReflectionTileClassificationShaderWithoutWater() {
    // Tiles are then listed by material alone. Use this form together with the water-free march
    // and filter: a water search left in either of them could find water in a tile that was never
    // listed.
    return WithoutHiZWater(BuildHiZReflectionTileClassificationShader());
}

}  // namespace Fast::Tavro
