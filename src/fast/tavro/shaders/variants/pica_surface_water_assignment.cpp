/*
 * Selects the water bodies that matter to a draw and writes them with the view translation,
 * optics, clock and rings. Bodies are filtered against the draw's box, ranked by overlap area in
 * the xz plane and cut to four. Slots past that count keep what they held, so the count stored in
 * `water_view_translation` tells which are current.
 */
#include "fast/tavro/shaders/variants/pica_surface_water_assignment.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace Fast::Renderer3ds {

namespace {

struct Candidate {
    std::uint32_t body = 0;
    float area = 0.0f;
};

}  // namespace

void AssignPicaSurfaceWater(PicaSurfaceLightingUniforms& uniforms, const PicaSurfaceLightingView& view,
                            const PicaSceneWaterBodies& bodies, const std::array<float, 3>& box_min,
                            const std::array<float, 3>& box_max, float time_seconds, bool whole_water,
                            const std::array<PicaWaterRing, 16>* rings) {
    std::array<Candidate, 64> candidates{};
    std::uint32_t count = 0;
    const std::uint32_t considered = std::min<std::uint32_t>(bodies.count, 64);
    for (std::uint32_t i = 0; i < considered; ++i) {
        const PicaSceneWaterBody& body = bodies.bodies[i];
        // A box spanning 10 to 20 in y accepts surfaces from 6 to 24.
        const bool level = body.surfaceY >= box_min[1] - 4.0f && body.surfaceY <= box_max[1] + 4.0f;
        const bool overlaps =
            body.maxX >= box_min[0] && body.minX <= box_max[0] && body.maxZ >= box_min[2] && body.minZ <= box_max[2];
        if (!level || !overlaps) continue;
        const float area = (std::min(body.maxX, box_max[0]) - std::max(body.minX, box_min[0])) *
                           (std::min(body.maxZ, box_max[2]) - std::max(body.minZ, box_min[2]));
        // Insertion keeps equal areas in snapshot order and needs no buffer.
        std::uint32_t at = count++;
        // Largest area first: bodies 0, 1, 2 with areas 5, 9, 9 end up as 1, 2, 0.
        while (at > 0 && candidates[at - 1].area < area) {
            candidates[at] = candidates[at - 1];
            --at;
        }
        candidates[at] = {i, area};
    }

    const std::uint32_t kept = std::min<std::uint32_t>(count, 4);
    for (std::uint32_t i = 0; i < kept; ++i) {
        const PicaSceneWaterBody& body = bodies.bodies[candidates[i].body];
        uniforms.water_footprints[i] = {body.minX, body.minZ, body.maxX, body.maxZ};
        uniforms.water_heights[i] = body.surfaceY;
    }
    // Two bodies in a whole-water draw give 2 + 8 = 10; the count never exceeds 4, so the 8 stays
    // separable.
    uniforms.water_view_translation = {view.matrix[12], view.matrix[13], view.matrix[14],
                                       static_cast<float>(kept + (whole_water ? 8 : 0))};
    uniforms.water_optics = {0.02f, 0.08f, 0.6f, 1.0f};
    // A clock that is not a number would poison every ripple phase; it restarts instead.
    const float time = std::isfinite(time_seconds) ? std::max(time_seconds, 0.0f) : 0.0f;
    // The clock wraps at the period: 3725 becomes 125.
    uniforms.water_ripples = {std::fmod(time, kPicaSurfaceWaterClockPeriod), 1.0f, 1.0f, -1.0e9f};
    // The length is the destination's, 16 * 16 = 256 bytes, so PicaWaterRing has to keep the size
    // and layout of a Vec4.
    if (rings != nullptr) std::memcpy(uniforms.water_rings.data(), rings->data(), sizeof(uniforms.water_rings));
}

}  // namespace Fast::Renderer3ds
