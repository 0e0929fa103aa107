/*
 * Decides whether water could show on screen by testing world-space boxes against the view
 * frustum. Water bodies are tried first, then the box around the water map, and the first box that
 * may be visible ends the search. A box is rejected when its eight corners all lie beyond the same
 * frustum side, so a box near a frustum edge can pass without being visible, which errs towards
 * drawing water.
 */
#include "fast/tavro/effects/reflections/hiz_water_view_test.h"

#include <algorithm>
#include <array>

#include "fast/tavro/shaders/water/pica_water_map.h"
#include "tavro_native/pica/pica_native_light_binding.h"

namespace Fast::Tavro {

namespace {

struct Box {
    std::array<float, 3> min;
    std::array<float, 3> max;
};

bool BoxPossiblyVisible(const HiZWaterMatrix& view, const HiZWaterMatrix& p, const Box& box, bool testFar,
                        float farDistance) {
    constexpr int kBoundaries = 6;
    std::array<bool, kBoundaries> allOutside{};
    allOutside.fill(true);
    for (int corner = 0; corner < 8; ++corner) {
        // The bits of the corner number pick min or max per axis: corner 6 (binary 110) takes min
        // x, max y and max z.
        const float wx = (corner & 1) != 0 ? box.max[0] : box.min[0];
        const float wy = (corner & 2) != 0 ? box.max[1] : box.min[1];
        const float wz = (corner & 4) != 0 ? box.max[2] : box.min[2];
        const float x = view[0] * wx + view[4] * wy + view[8] * wz + view[12];
        const float y = view[1] * wx + view[5] * wy + view[9] * wz + view[13];
        const float z = view[2] * wx + view[6] * wy + view[10] * wz + view[14];
        // Comparisons with NaN are false, so a corner that cannot be placed keeps the box visible.
        const std::array<bool, kBoundaries> outside = {
            z > 0.0f,
            p[0] * x + (p[8] - 1.0f) * z < 0.0f,
            p[0] * x + (p[8] + 1.0f) * z > 0.0f,
            p[5] * y + (p[9] - 1.0f) * z < 0.0f,
            p[5] * y + (p[9] + 1.0f) * z > 0.0f,
            testFar && z < -farDistance,
        };
        // The sides are tested in clip space with w = -z, which avoids a division. Left of the
        // view means p[0] * x + p[8] * z < -w, hence the (p[8] - 1) factor. A flag survives only
        // while each corner so far is beyond that side.
        for (int b = 0; b < kBoundaries; ++b) {
            allOutside[b] = allOutside[b] && outside[b];
        }
    }
    return std::none_of(allOutside.begin(), allOutside.end(), [](bool v) { return v; });
}

}  // namespace

bool HiZWaterPossiblyInView(const HiZWaterMatrix* view, const HiZWaterMatrix& projection, float farDistance,
                            const Renderer3ds::PicaSceneWaterBodies* bodies, const Renderer3ds::PicaWaterMap* map) {
    if (view == nullptr) {
        return true;
    }
    if (bodies != nullptr) {
        const std::uint32_t count = std::min(bodies->count, kHiZWaterMaxBodies);
        for (std::uint32_t i = 0; i < count; ++i) {
            const Renderer3ds::PicaSceneWaterBody& body = bodies->bodies[i];
            // The flat surface gets 4 units of height either way, so a surface at 10 is tested as
            // a box from 6 to 14.
            const Box box{{body.minX, body.surfaceY - 4.0f, body.minZ}, {body.maxX, body.surfaceY + 4.0f, body.maxZ}};
            // Bodies skip the far test, so distance alone doesn't rule them out.
            if (BoxPossiblyVisible(*view, projection, box, false, farDistance)) {
                return true;
            }
        }
    }
    // A map without levels has no surface height to show, so it counts as no water here.
    if (HiZWaterMapUsable(map) && !map->levels.empty()) {
        const float texel = map->cellSize;
        const Box box{{map->minX - texel, map->minY, map->minZ - texel}, {map->maxX + texel, map->maxY, map->maxZ + texel}};
        if (BoxPossiblyVisible(*view, projection, box, true, farDistance)) {
            return true;
        }
    }
    return false;
}

}  // namespace Fast::Tavro
