/*
 * Does the geometry between overlay triangles and grass triangles. PrepareGrassOverlayTriangle
 * must succeed first, because the other steps read the normal, edges, dot products and bounds it
 * derives. GrassOverlaysForTriangle then picks the overlays lying on one grass triangle, and
 * GrassOverlaySurvival takes that sorted list to tell how much grass is left at a point.
 * MeasureGrassOverlayFootprint instead clips one overlay against a grass triangle and adds up area
 * and opacity histograms. ResolveGrassOverlayTextures swaps in alpha records with their textures
 * attached, working on a copy because published sets are shared.
 */
#include "fast/tavro/grass/grass_overlay_triangles.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "fast/tavro/grass/grass_lerp.h"
#include "fast/tavro/grass/grass_overlay_alpha.h"

namespace Fast::Tavro {

namespace {

using Vec3 = std::array<float, 3>;

Vec3 Sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
float Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float TriangleLength(const Vec3& a) { return std::sqrt(Dot(a, a)); }

// Limits only the list of pieces kept in a footprint; area and histograms go on adding up beyond
// it.
constexpr std::size_t kMaxCoveredPieces = 4096;

// A clipped polygon vertex: position, uv, primary alpha, barycentrics in the grass triangle.
using ClipVertex = std::array<float, 9>;
// Index of the first barycentric in a ClipVertex: 0 to 2 hold the position, 3 and 4 the uv, 5 the
// primary alpha, 6 to 8 the barycentrics.
constexpr std::size_t kBarycentric = 6;

// Sutherland-Hodgman against coordinate `k` >= 0, starting with the last vertex as the previous one.
std::vector<ClipVertex> ClipAgainst(const std::vector<ClipVertex>& polygon, std::size_t k) {
    std::vector<ClipVertex> out;
    if (polygon.empty()) return out;
    out.reserve(polygon.size() + 2);
    ClipVertex previous = polygon.back();
    for (const ClipVertex& current : polygon) {
        const float p = previous[k];
        const float c = current[k];
        if ((p >= 0.0f) != (c >= 0.0f)) {
            // The signs differ here, so p - c cannot be 0. With p = -1 and c = 3, s is 0.25, the
            // point where the coordinate reaches 0. All nine values are interpolated alike, so uv,
            // alpha and the other barycentrics stay right at the new vertex.
            const float s = p / (p - c);
            ClipVertex crossing;
            for (std::size_t i = 0; i < crossing.size(); ++i) crossing[i] = GrassLerp(previous[i], current[i], s);
            out.push_back(crossing);
        }
        if (c >= 0.0f) out.push_back(current);
        previous = current;
    }
    return out;
}

// Bins 0 and 15 are kept for fully transparent and fully opaque samples, and the 14 between share
// the open range. For example, 0.5 gives 1 + 7 = 8. The negated comparison also sends NaN to bin
// 0.
int Bin(float x) {
    if (!(x > 0.0f)) return 0;
    if (x >= 1.0f) return 15;
    return 1 + std::min(static_cast<int>(std::floor(14.0f * x)), 13);
}

}  // namespace

// Returns false for a triangle that cannot be used. Some derived fields may already be written by
// then, so the caller must drop the triangle.
bool PrepareGrassOverlayTriangle(GrassOverlayTriangle& triangle) {
    for (const GrassOverlayCorner& corner : triangle.vertices) {
        for (const float v : corner.position) {
            if (!std::isfinite(v)) return false;
        }
        if (!std::isfinite(corner.uv[0]) || !std::isfinite(corner.uv[1]) || !std::isfinite(corner.primaryAlpha)) {
            return false;
        }
    }
    const Vec3& a = triangle.vertices[0].position;
    const Vec3& b = triangle.vertices[1].position;
    const Vec3& c = triangle.vertices[2].position;
    triangle.edge1 = Sub(b, a);
    triangle.edge2 = Sub(c, a);
    const Vec3 n = Cross(triangle.edge1, triangle.edge2);
    const float length = TriangleLength(n);
    // Rejects slivers before the division below, which would otherwise blow up the normal.
    if (!std::isfinite(length) || length < 1e-6f) return false;
    triangle.normal = {n[0] / length, n[1] / length, n[2] / length};
    triangle.d00 = Dot(triangle.edge1, triangle.edge1);
    triangle.d01 = Dot(triangle.edge1, triangle.edge2);
    triangle.d11 = Dot(triangle.edge2, triangle.edge2);
    // Equals the squared length of the cross product, computed in double because the two products
    // can nearly cancel in float. Edges (2,0,0) and (0,2,0) give 4 * 4 - 0 = 16 and an inverse of
    // 0.0625.
    const double det =
        static_cast<double>(triangle.d00) * triangle.d11 - static_cast<double>(triangle.d01) * triangle.d01;
    if (!std::isfinite(det) || det <= 1e-12) return false;
    triangle.inverseDeterminant = static_cast<float>(1.0 / det);
    for (std::size_t axis = 0; axis < 3; ++axis) {
        triangle.boundsMin[axis] = std::min({a[axis], b[axis], c[axis]});
        triangle.boundsMax[axis] = std::max({a[axis], b[axis], c[axis]});
    }
    return true;
}

// Narrows the set by direction, then bounds, then distance to the plane. The returned pointers
// refer into `set`, which must outlive them. A grass triangle without usable area gets an empty
// list.
std::vector<const GrassOverlayTriangle*> GrassOverlaysForTriangle(const std::array<std::array<float, 3>, 3>& p,
                                                                  const GrassOverlaySet& set) {
    std::vector<const GrassOverlayTriangle*> kept;
    const Vec3 n = Cross(Sub(p[1], p[0]), Sub(p[2], p[0]));
    const float length = TriangleLength(n);
    if (!(length > 1e-6f)) return kept;
    const Vec3 unit{n[0] / length, n[1] / length, n[2] / length};
    Vec3 lo{};
    Vec3 hi{};
    for (std::size_t axis = 0; axis < 3; ++axis) {
        lo[axis] = std::min({p[0][axis], p[1][axis], p[2][axis]});
        hi[axis] = std::max({p[0][axis], p[1][axis], p[2][axis]});
    }
    for (const GrassOverlayTriangle& t : set.triangles) {
        // Allows a tilt of about one degree. The absolute value accepts overlays wound the other
        // way, and the negated form also rejects a NaN.
        if (!(std::fabs(Dot(unit, t.normal)) >= 0.99985f)) continue;
        bool overlaps = true;
        for (std::size_t axis = 0; axis < 3; ++axis) {
            if (!(t.boundsMax[axis] + 1.0f >= lo[axis] && hi[axis] >= t.boundsMin[axis] - 1.0f)) overlaps = false;
        }
        if (!overlaps) continue;
        bool near = true;
        for (const GrassOverlayCorner& corner : t.vertices) {
            // Each corner must lie within one world unit of the grass plane, so an overlay on a
            // parallel floor further away is not taken for one lying on the grass.
            if (!(std::fabs(Dot(unit, Sub(corner.position, p[0]))) <= 1.0f)) near = false;
        }
        if (near) kept.push_back(&t);
    }
    // GrassOverlaySurvival needs the triangles of one draw next to each other.
    std::stable_sort(kept.begin(), kept.end(), [](const GrassOverlayTriangle* a, const GrassOverlayTriangle* b) {
        return a->drawOrder < b->drawOrder;
    });
    return kept;
}

// Within one draw the strongest coverage counts; between draws the uncovered shares multiply.
// Coverages 0.5 and 0.25 in one draw leave 0.5, and a second draw of 0.5 leaves 0.25. Without the
// maximum, a point on an edge shared by two triangles of a draw would be covered twice.
float GrassOverlaySurvival(const std::array<float, 3>& point, std::span<const GrassOverlayTriangle* const> overlays) {
    if (overlays.empty()) return 1.0f;
    float survive = 1.0f;
    float current = 0.0f;
    std::uint64_t previousOrder = 0;
    for (const GrassOverlayTriangle* t : overlays) {
        // A new draw order closes the previous draw. The last draw has no successor, so the return
        // statement applies it.
        if (t->drawOrder != previousOrder) {
            survive *= 1.0f - current;
            current = 0.0f;
            if (survive == 0.0f) return 0.0f;
        }
        previousOrder = t->drawOrder;
        const Vec3 d = Sub(point, t->vertices[0].position);
        const float d20 = Dot(d, t->edge1);
        const float d21 = Dot(d, t->edge2);
        // Barycentrics of the point projected onto the overlay plane. With the edges (2,0,0) and
        // (0,2,0) and an offset of (1,0.5,0), d20 is 2 and d21 is 1, which gives w1 = 0.5, w2 =
        // 0.25 and w0 = 0.25. Distance from the plane plays no part, so that has to be filtered
        // beforehand.
        const float w1 = (t->d11 * d20 - t->d01 * d21) * t->inverseDeterminant;
        const float w2 = (t->d00 * d21 - t->d01 * d20) * t->inverseDeterminant;
        const float w0 = 1.0f - w1 - w2;
        // The small tolerance keeps rounding from opening a gap along the edge between two
        // neighbouring triangles.
        if (w0 < -1e-5f || w1 < -1e-5f || w2 < -1e-5f) continue;
        const auto& v = t->vertices;
        const std::array<float, 2> uv{w0 * v[0].uv[0] + w1 * v[1].uv[0] + w2 * v[2].uv[0],
                                      w0 * v[0].uv[1] + w1 * v[1].uv[1] + w2 * v[2].uv[1]};
        const float pa = w0 * v[0].primaryAlpha + w1 * v[1].primaryAlpha + w2 * v[2].primaryAlpha;
        const float coverage = t->alpha ? EvaluateGrassOverlayCoverage(*t->alpha, uv, pa) : 1.0f;
        current = std::max(current, coverage);
    }
    return (1.0f - current) * survive;
}

// Adds to the footprint instead of resetting it, so one footprint can collect many pairs of
// triangles.
void MeasureGrassOverlayFootprint(const std::array<std::array<float, 3>, 3>& p, const GrassOverlayTriangle& t,
                                  GrassOverlayFootprint& footprint) {
    const Vec3 e1 = Sub(p[1], p[0]);
    const Vec3 e2 = Sub(p[2], p[0]);
    const double D00 = Dot(e1, e1);
    const double D11 = Dot(e2, e2);
    const double D01 = Dot(e1, e2);
    const double X = D00 * D11 - D01 * D01;
    if (!(X > 1e-12)) return;

    std::vector<ClipVertex> polygon;
    polygon.reserve(3);
    for (const GrassOverlayCorner& corner : t.vertices) {
        const Vec3 d = Sub(corner.position, p[0]);
        const double de1 = Dot(d, e1);
        const double de2 = Dot(d, e2);
        // Expresses the overlay corner in the grass triangle's barycentrics. For grass corners
        // (0,0,0), (4,0,0) and (0,4,0), the overlay corner (6,1,0) gives b1 = 1.5 and b2 = 0.25,
        // so the first weight is -0.75 and the corner lies outside.
        const auto b1 = static_cast<float>((D11 * de1 - D01 * de2) / X);
        const auto b2 = static_cast<float>((D00 * de2 - D01 * de1) / X);
        polygon.push_back({corner.position[0], corner.position[1], corner.position[2], corner.uv[0], corner.uv[1],
                           corner.primaryAlpha, 1.0f - b1 - b2, b1, b2});
    }
    // A point is over the grass triangle when all three barycentrics are at least 0, so three
    // clips cut out the overlap.
    for (std::size_t k = 0; k < 3; ++k) polygon = ClipAgainst(polygon, kBarycentric + k);
    if (polygon.size() < 3) return;

    const ClipVertex& q0 = polygon[0];
    const auto position = [](const ClipVertex& q) { return Vec3{q[0], q[1], q[2]}; };
    // The clipped polygon is convex, so a fan around its first vertex covers it without overlap.
    for (std::size_t j = 2; j < polygon.size(); ++j) {
        const ClipVertex& qa = polygon[j - 1];
        const ClipVertex& qb = polygon[j];
        const float area = 0.5f * TriangleLength(Cross(Sub(position(qa), position(q0)), Sub(position(qb), position(q0))));
        // Also drops the empty pieces that appear when clipping yields the same vertex twice.
        if (!(area > 1e-8f)) continue;
        footprint.area += area;
        if (footprint.coveredTriangles.size() < kMaxCoveredPieces) {
            footprint.coveredTriangles.push_back({position(q0), position(qa), position(qb)});
        }
        // Each of the 8 by 8 samples stands for an equal share of the piece, so a histogram sums
        // to the measured area.
        const double weight = static_cast<double>(area) / 64.0;
        for (int k = 0; k < 8; ++k) {
            // The square root spreads the samples evenly over the area; a linear step would crowd
            // them near q0. For k = 0 and l = 0, r is 0.25 and s is 0.0625, giving weights 0.75,
            // 0.234375 and 0.015625.
            const float r = std::sqrt((static_cast<float>(k) + 0.5f) / 8.0f);
            for (int l = 0; l < 8; ++l) {
                const float s = (static_cast<float>(l) + 0.5f) / 8.0f;
                const float w0 = 1.0f - r;
                const float w1 = r * (1.0f - s);
                const float w2 = r * s;
                const std::array<float, 2> uv{w0 * q0[3] + w1 * qa[3] + w2 * qb[3],
                                              w0 * q0[4] + w1 * qa[4] + w2 * qb[4]};
                const float pa = w0 * q0[5] + w1 * qa[5] + w2 * qb[5];
                if (!t.alpha) {
                    footprint.textureHistogram[15] += weight;
                    footprint.nativeHistogram[15] += weight;
                    footprint.effective += weight;
                    continue;
                }
                const GrassOverlayAlpha& alpha = *t.alpha;
                // Without an alpha channel sampler the texture counts as opaque and lands in bin
                // 15.
                const float ta = alpha.samplers[3] ? SampleGrassOverlayTexture(*alpha.samplers[3], uv, alpha) : 1.0f;
                const float na = EvaluateGrassOverlayNativeCoverage(alpha, uv, pa);
                const float cv = EvaluateGrassOverlayCoverage(alpha, uv, pa);
                footprint.textureHistogram[static_cast<std::size_t>(Bin(ta))] += weight;
                footprint.nativeHistogram[static_cast<std::size_t>(Bin(na))] += weight;
                footprint.effective += static_cast<double>(cv) * weight;
            }
        }
    }
}

// Returns the same pointer when there is nothing to fill. Otherwise the result is a new set with
// the same versions, and the set passed in stays unchanged.
std::shared_ptr<const GrassOverlaySet> ResolveGrassOverlayTextures(std::shared_ptr<const GrassOverlaySet> set) {
    if (!set) return set;
    const bool anyFiller = std::any_of(set->triangles.begin(), set->triangles.end(),
                                       [](const GrassOverlayTriangle& t) { return t.alpha && t.alpha->filler; });
    if (!anyFiller) return set;
    auto copy = std::make_shared<GrassOverlaySet>(*set);
    // Keyed by address, which is sound because `set` keeps the old records alive while the copy's
    // pointers are replaced. Triangles that shared a record share the filled one afterwards.
    std::unordered_map<const GrassOverlayAlpha*, std::shared_ptr<const GrassOverlayAlpha>> resolved;
    for (GrassOverlayTriangle& triangle : copy->triangles) {
        if (!triangle.alpha || !triangle.alpha->filler) continue;
        auto [it, inserted] = resolved.try_emplace(triangle.alpha.get());
        if (inserted) {
            auto filled = std::make_shared<GrassOverlayAlpha>(*triangle.alpha);
            filled->filler(*filled);
            // Clearing the filler marks the record as done, so resolving this set again returns it
            // as it is.
            filled->filler = nullptr;
            it->second = std::move(filled);
        }
        triangle.alpha = it->second;
    }
    return copy;
}

}  // namespace Fast::Tavro
