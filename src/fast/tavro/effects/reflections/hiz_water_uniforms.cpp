/*
 * Fills the water uniform block in stages, so that an early return still leaves a usable block.
 * Map, rings, clock and medium come first because they need no camera. The view matrix is then
 * inverted to place the camera in the world, and that position decides which water bodies lie
 * below it and how near they are. The nearest ones are written as boxes, and their count goes in
 * last. HiZWaterMapUsable guards the map part, and HiZWaterUniformsCanFindWater reads a finished
 * block back.
 */
#include "fast/tavro/effects/reflections/hiz_water_uniforms.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "fast/tavro/shaders/water/pica_water_map.h"
#include "fast/tavro/shaders/water/pica_water_ring.h"
#include "tavro_native/pica/pica_native_light_binding.h"

namespace Fast::Tavro {

namespace {

constexpr std::uint32_t kRingCount = 16;

// A body that passed the height test. The index leads back to its source entry after sorting and
// also breaks ties.
struct Candidate {
    double distance_squared = 0.0;
    std::uint32_t index = 0;
};

}  // namespace

bool HiZWaterMapUsable(const Renderer3ds::PicaWaterMap* map) {
    if (map == nullptr || map->resolution == 0) {
        return false;
    }
    // Widened before multiplying: a side of 65536 squared would wrap to 0 in 32 bits and match an
    // empty cell vector.
    const auto side = static_cast<std::uint64_t>(map->resolution);
    return map->cells.size() == side * side;
}

bool HiZWaterUniformsCanFindWater(const HiZWaterUniforms& block) {
    // As the shaders read the block: int(clamp(box count, 0, 8)) boxes, and a map while
    // texels per side >= 1 and texel size > 0 (a NaN count is taken as water).
    const bool boxes = !(block.parameters[0] < 1.0f);
    const bool map = block.map_info[3] >= 1.0f && block.map_info[2] > 0.0f;
    return boxes || map;
}

HiZWaterUniforms BuildHiZWaterUniforms(const HiZWaterMatrix* view, const Renderer3ds::PicaSceneWaterBodies* bodies,
                                       float time, bool waterOnly, const Renderer3ds::PicaWaterRing* rings,
                                       const Renderer3ds::PicaWaterMap* map) {
    HiZWaterUniforms block;
    if (HiZWaterMapUsable(map)) {
        block.map_info = {map->originX, map->originZ, map->cellSize, static_cast<float>(map->resolution)};
        const auto levels = static_cast<std::uint32_t>(std::min<std::size_t>(map->levels.size(), kHiZWaterMaxLevels));
        for (std::uint32_t i = 0; i < levels; ++i) {
            // Four levels share one vec4, so level 6 lands in map_levels[1][2].
            block.map_levels[i / 4][i % 4] = map->levels[i];
        }
        block.map_counts = {static_cast<float>(levels), map->minY, map->maxY, 0.0f};
        block.map_extent = {map->minX - map->cellSize, map->minZ - map->cellSize, map->maxX + map->cellSize,
                            map->maxZ + map->cellSize};
    }
    if (rings != nullptr) {
        static_assert(sizeof(Renderer3ds::PicaWaterRing) == sizeof(HiZWaterVec4));
        // Copies 16 rings whatever their contents, so the caller's array must hold at least that
        // many.
        std::memcpy(block.rings.data(), rings, kRingCount * sizeof(Renderer3ds::PicaWaterRing));
    }
    // NaN fails max and lands at 0 as well.
    const float clock = std::isnan(time) ? 0.0f : std::fmod(std::max(time, 0.0f), 3600.0f);
    // The clock wraps each hour, so 3725 becomes 125. An infinite time turns into NaN in fmod, and
    // the finite test sends it to 0.
    block.parameters = {0.0f, std::isfinite(clock) ? clock : 0.0f, 0.02f, waterOnly ? 1.0f : 0.0f};
    block.medium = {0.0022f, 3.0f, 4.0f, 0.6f};
    if (view == nullptr || bodies == nullptr) {
        return block;
    }

    const HiZWaterMatrix& m = *view;
    // Row r, column c of the rotation of a column-major matrix.
    auto r = [&m](int row, int column) { return static_cast<double>(m[column * 4 + row]); };
    // Cofactors of the first row, used both for the determinant and as the first column of the
    // inverse.
    const double c00 = r(1, 1) * r(2, 2) - r(1, 2) * r(2, 1);
    const double c01 = r(1, 2) * r(2, 0) - r(1, 0) * r(2, 2);
    const double c02 = r(1, 0) * r(2, 1) - r(1, 1) * r(2, 0);
    const double det = r(0, 0) * c00 + r(0, 1) * c01 + r(0, 2) * c02;
    // Dividing by a zero, tiny or non-finite determinant would spoil the whole inverse, so the
    // block leaves here with a box count of 0.
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) {
        return block;
    }
    const double inv[3][3] = {
        {c00 / det, (r(0, 2) * r(2, 1) - r(0, 1) * r(2, 2)) / det, (r(0, 1) * r(1, 2) - r(0, 2) * r(1, 1)) / det},
        {c01 / det, (r(0, 0) * r(2, 2) - r(0, 2) * r(2, 0)) / det, (r(0, 2) * r(1, 0) - r(0, 0) * r(1, 2)) / det},
        {c02 / det, (r(0, 1) * r(2, 0) - r(0, 0) * r(2, 1)) / det, (r(0, 0) * r(1, 1) - r(0, 1) * r(1, 0)) / det}};
    const double translation[3] = {m[12], m[13], m[14]};
    double camera[3];
    for (int row = 0; row < 3; ++row) {
        // The view maps a world point p to R * p + t, so the camera, which sits at the view
        // origin, is at -inverse(R) * t. With no rotation and t = (0, -5, 0) it stands at (0, 5,
        // 0).
        camera[row] = -(inv[row][0] * translation[0] + inv[row][1] * translation[1] + inv[row][2] * translation[2]);
        block.view_to_world[row] = {static_cast<float>(inv[row][0]), static_cast<float>(inv[row][1]),
                                    static_cast<float>(inv[row][2]), static_cast<float>(camera[row])};
    }

    std::array<Candidate, kHiZWaterMaxBodies> candidates{};
    std::uint32_t count = 0;
    const std::uint32_t bodyCount = std::min(bodies->count, kHiZWaterMaxBodies);
    for (std::uint32_t i = 0; i < bodyCount; ++i) {
        const Renderer3ds::PicaSceneWaterBody& body = bodies->bodies[i];
        // Written as a negated "less than" so that a NaN height is skipped too, along with a
        // surface exactly level with the camera.
        if (!(body.surfaceY < camera[1])) {
            continue;
        }
        // Distance from the camera to the box along x, and 0 while the camera is between its
        // sides. For a box from 10 to 20 and a camera at 4 it is max(6, 0, -16) = 6.
        const double dx = std::max({static_cast<double>(body.minX) - camera[0], 0.0, camera[0] - body.maxX});
        const double dz = std::max({static_cast<double>(body.minZ) - camera[2], 0.0, camera[2] - body.maxZ});
        const double dy = camera[1] - body.surfaceY;
        const double distanceSquared = dx * dx + dz * dz + dy * dy;
        if (std::isnan(distanceSquared)) {
            continue;  // unordered, it would break the sort
        }
        candidates[count++] = {distanceSquared, i};
    }
    // std::sort isn't stable, so equal distances fall back to the index. Without that, equally
    // near boxes could swap places or compete differently for the last slot.
    std::sort(candidates.begin(), candidates.begin() + count, [](const Candidate& a, const Candidate& b) {
        return a.distance_squared != b.distance_squared ? a.distance_squared < b.distance_squared : a.index < b.index;
    });
    const std::uint32_t kept = std::min(count, kHiZWaterMaxBoxes);
    for (std::uint32_t k = 0; k < kept; ++k) {
        const Renderer3ds::PicaSceneWaterBody& body = bodies->bodies[candidates[k].index];
        // Footprint k and height k must describe the same body. The height of box 5 is in
        // heights[1][1].
        block.footprints[k] = {body.minX, body.minZ, body.maxX, body.maxZ};
        block.heights[k / 4][k % 4] = body.surfaceY;
    }
    block.parameters[0] = static_cast<float>(kept);
    return block;
}

}  // namespace Fast::Tavro
