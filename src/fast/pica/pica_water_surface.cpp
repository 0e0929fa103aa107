/*
 * Places a water draw among the scene's water bodies and sorts its triangles by slope. One bounds
 * test asks whether a given body is in reach, the other picks the body that a flat draw covers
 * best. The triangle split works apart from both and takes its positions through a matrix first.
 * No state is kept between calls, so their order is free.
 */
#include "fast/pica/pica_water_surface.h"

#include <algorithm>
#include <cmath>

namespace Fast::Renderer3ds {
namespace {

using Float3 = std::array<float, 3>;

constexpr float kHeightTolerance = 4.0f;

// Translation sits in elements 12 to 14; the fourth row is ignored and nothing is divided by w, so
// the matrix must be affine.
Float3 TransformPoint(const std::array<float, 16>& m, const Float3& p) {
    return {p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12], p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13],
            p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + m[14]};
}

std::uint32_t UsedBodies(const PicaSceneWaterBodies& bodies) {
    return std::min(bodies.count, kPicaWaterBodiesUsed);
}

}  // namespace

bool PicaWaterSurfaceReaches(const Float3& min, const Float3& max, const PicaSceneWaterBody& body) {
    return body.surfaceY >= min[1] - kHeightTolerance && body.surfaceY <= max[1] + kHeightTolerance &&
           body.maxX >= min[0] && max[0] >= body.minX && body.maxZ >= min[2] && max[2] >= body.minZ;
}

std::optional<std::uint32_t> MatchPicaWaterSurface(const Float3& min, const Float3& max,
                                                   const PicaSceneWaterBodies& bodies) {
    // Inverted x or z bounds would give a negative extent, which the area below would silently
    // raise to 1.
    if (max[1] - min[1] > kHeightTolerance || max[0] < min[0] || max[2] < min[2] || bodies.count == 0) {
        return std::nullopt;
    }
    const float dx = max[0] - min[0];
    const float dz = max[2] - min[2];
    const float area = std::max(1.0f, dx) * std::max(1.0f, dz);
    const float midY = (min[1] + max[1]) / 2.0f;
    std::optional<std::uint32_t> best;
    // Serves as both threshold and running best: a 10 by 10 draw with 5 by 10 over the body scores
    // 50 / 100 and is just accepted.
    float bestCoverage = 0.5f;
    for (std::uint32_t i = 0; i < UsedBodies(bodies); ++i) {
        const PicaSceneWaterBody& body = bodies.bodies[i];
        if (std::fabs(body.surfaceY - midY) > kHeightTolerance) continue;
        const float ox = std::min(max[0], body.maxX) - std::max(min[0], body.minX);
        const float oz = std::min(max[2], body.maxZ) - std::max(min[2], body.minZ);
        // Must come before the coverage: a zero-width draw lying apart from the body would
        // otherwise still count as one unit covered.
        if (ox < 0.0f || oz < 0.0f) continue;
        // A draw thinner than one unit counts as one unit wide, so a zero-height sheet still covers.
        const float coverage =
            std::max(oz, std::max(1.0f, dz) - dz) * std::max(ox, std::max(1.0f, dx) - dx) / area;
        if (coverage >= bestCoverage) {
            bestCoverage = coverage;
            best = i;
        }
    }
    return best;
}

PicaWaterTriangles SplitPicaWaterTriangles(std::span<const Float3> positions, std::span<const std::uint32_t> indices,
                                           const std::array<float, 16>& transform) {
    PicaWaterTriangles triangles;
    for (std::size_t i = 0; i + 3 <= indices.size(); i += 3) {
        const std::uint32_t ia = indices[i];
        const std::uint32_t ib = indices[i + 1];
        const std::uint32_t ic = indices[i + 2];
        if (ia >= positions.size() || ib >= positions.size() || ic >= positions.size()) continue;
        const Float3 a = TransformPoint(transform, positions[ia]);
        const Float3 b = TransformPoint(transform, positions[ib]);
        const Float3 c = TransformPoint(transform, positions[ic]);
        const Float3 u{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const Float3 v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        // The cross product's length is twice the triangle's area, so a near-zero length means
        // collapsed corners.
        const Float3 n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // Written as a negation so that a NaN length is dropped too. The slope test takes |y|,
        // which makes the winding irrelevant; 0.75 puts the limit at about 41 degrees from
        // horizontal.
        if (!(length > 0.000001f)) continue;
        (std::fabs(n[1]) / length > 0.75f ? triangles.surfaces : triangles.walls).push_back({a, b, c});
    }
    return triangles;
}

}  // namespace Fast::Renderer3ds
