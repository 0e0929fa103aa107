#pragma once

#include <array>
#include <cstdint>

namespace Fast::Renderer3ds {
struct PicaSceneWaterBodies;
struct PicaWaterMap;
struct PicaWaterRing;
}  // namespace Fast::Renderer3ds

namespace Fast::Tavro {

using HiZWaterVec4 = std::array<float, 4>;

// The water uniform block of both reflection shaders, laid out as their std140 `HiZWater` block.
struct HiZWaterUniforms {
    std::array<HiZWaterVec4, 3> view_to_world{};  // inverse view rows: rotation in xyz, camera position in w
    std::array<HiZWaterVec4, 8> footprints{};     // (min x, min z, max x, max z) of the nearest boxes below the camera
    std::array<HiZWaterVec4, 2> heights{};        // their surface heights, four per vec4
    HiZWaterVec4 parameters{};                    // box count, time, Fresnel F0, water-only flag
    HiZWaterVec4 medium{};                        // absorption, refraction strength, shore foam width, opacity
    std::array<HiZWaterVec4, 16> rings{};         // (x, z, birth, strength)
    HiZWaterVec4 map_info{};                      // origin x, origin z, texel size, texels per side (0 = no map)
    std::array<HiZWaterVec4, 4> map_levels{};     // up to 16 surface levels
    HiZWaterVec4 map_counts{};                    // level count, lowest height, highest height
    HiZWaterVec4 map_extent{};                    // wet-cell bounds widened by one texel
};

static_assert(sizeof(HiZWaterUniforms) == 608);

// Boxes and rings beyond these are ignored, whatever the counts say.
inline constexpr std::uint32_t kHiZWaterMaxBodies = 64;
inline constexpr std::uint32_t kHiZWaterMaxBoxes = 8;
inline constexpr std::uint32_t kHiZWaterMaxLevels = 16;

// Column-major 4 x 4 matrix, translation in elements 12..14 (the camera looks down -z).
using HiZWaterMatrix = std::array<float, 16>;

// A map the shaders may index: a non-zero side whose cell vector holds side x side texels.
bool HiZWaterMapUsable(const Renderer3ds::PicaWaterMap* map);

// Whether the shaders can find water for some pixel under this block: boxes below the camera, or a map.
bool HiZWaterUniformsCanFindWater(const HiZWaterUniforms& block);

// Packs the block. Every pointer may be null; `rings` points at 16 rings. Without an invertible view the
// block keeps no boxes and a zero `view_to_world`, while time, medium and map are still set.
HiZWaterUniforms BuildHiZWaterUniforms(const HiZWaterMatrix* view, const Renderer3ds::PicaSceneWaterBodies* bodies,
                                       float time, bool waterOnly, const Renderer3ds::PicaWaterRing* rings,
                                       const Renderer3ds::PicaWaterMap* map);

}  // namespace Fast::Tavro
