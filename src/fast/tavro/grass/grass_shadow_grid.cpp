/*
 * Reduces the blades' texture-grid cells to a shared list of world-space shadow points. Each
 * anchor names a source triangle and its sample names two cells; the cell centres are unwrapped
 * near the anchor's texture coordinate, turned into barycentric weights and carried onto the
 * triangle in world space. Two maps that live for one build make sure that a triangle is stored
 * once as a surface and a cell once per triangle as a point, so blades share points by index.
 */
#include "fast/tavro/grass/grass_shadow_grid.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <cmath>
#include <stdexcept>
#include <unordered_map>

#include "fast/tavro/grass/grass_hash.h"

namespace Fast::Tavro {
namespace {

// One triangle as cached during a build. The area is doubled and signed, taken in texture space,
// and the normal stays zero when the world triangle is degenerate.
struct SourceTriangle {
    std::array<std::array<float, 3>, 3> world{};
    std::array<std::array<double, 2>, 3> uv{};
    double area = 0.0;
    std::array<float, 3> normal{};
    std::uint32_t surface = 0;
};

// Identifies a point by triangle and the exact bits of its unwrapped coordinate, so only
// bit-identical coordinates share a point.
struct PointKey {
    std::uint64_t triangle = 0;
    std::uint32_t u = 0;  // float bits
    std::uint32_t v = 0;
    bool operator==(const PointKey&) const = default;
};
struct PointKeyHash {
    std::size_t operator()(const PointKey& k) const {
        return static_cast<std::size_t>(GrassHashCombine(GrassHashCombine(k.triangle, std::uint64_t{k.u}), std::uint64_t{k.v}));
    }
};

}  // namespace

std::array<double, 3> GrassShadowGridWeights(std::array<double, 2> g, const std::array<std::array<double, 2>, 3>& t,
                                             double area) {
    // Without area the division below has no meaning, so the coordinate is ignored and the
    // centroid stands for the whole triangle.
    if (std::fabs(area) <= 1e-12) return {1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0};
    const double e1x = t[1][0] - t[0][0], e1y = t[1][1] - t[0][1];
    const double e2x = t[2][0] - t[0][0], e2y = t[2][1] - t[0][1];
    const double dx = g[0] - t[0][0], dy = g[1] - t[0][1];
    // The signed area cancels the winding, so mirrored texture triangles work too. For (0,0),
    // (1,0), (0,1) with area 1, g (0.25, 0.5) gives b1 0.25 and b2 0.5, hence weights 0.25, 0.25,
    // 0.5.
    const double b1 = (dx * e2y - dy * e2x) / area, b2 = (e1x * dy - e1y * dx) / area;
    if (b1 >= 0.0 && b2 >= 0.0 && b1 + b2 <= 1.0) return {1.0 - b1 - b2, b1, b2};
    std::array<double, 3> best{0.0, 0.0, 0.0};
    double bestDistance = std::numeric_limits<double>::infinity();
    bool haveFinite = false;
    // g lies outside, so it is projected onto each edge and the nearest projection wins. In the
    // same triangle, g (0.5, -1) meets edge 0 at k 0.5 with squared distance 1, giving weights
    // 0.5, 0.5, 0.
    for (int edge = 0; edge < 3; ++edge) {
        const auto& s = t[static_cast<std::size_t>(edge)];
        const auto& e = t[static_cast<std::size_t>((edge + 1) % 3)];
        const double ex = e[0] - s[0], ey = e[1] - s[1];
        const double len2 = ex * ex + ey * ey;
        // An edge of zero length collapses to its start point instead of dividing by zero.
        double k = len2 == 0.0 ? 0.0 : ((g[0] - s[0]) * ex + (g[1] - s[1]) * ey) / len2;
        k = std::isnan(k) ? 0.0 : std::clamp(k, 0.0, 1.0);
        const double px = s[0] + k * ex - g[0], py = s[1] + k * ey - g[1];
        const double distance = px * px + py * py;
        std::array<double, 3> weights{};
        if (edge == 0) weights = {1.0 - k, k, 0.0};
        if (edge == 1) weights = {0.0, 1.0 - k, k};
        if (edge == 2) weights = {k, 0.0, 1.0 - k};
        if (!std::isfinite(distance)) continue;  // loses to any finite distance; the first stays (0, 0, 0)
        // The strict comparison keeps the earlier edge on a tie, so the result does not waver at
        // corners.
        if (!haveFinite || distance < bestDistance) {
            best = weights;
            bestDistance = distance;
            haveFinite = true;
        }
    }
    return best;
}

// Needs at least as many samples as anchors, since samples are indexed without a check. Points and
// surfaces are appended to what the placement holds, and a throw leaves those already added in
// place.
void BuildGrassShadowGrid(const GrassWorldPlacementRequest& request, std::span<const GrassTextureGridSample> samples,
                          const std::function<std::array<float, 3>(const std::array<float, 3>&)>& toWorld,
                          GrassWorldPlacement& placement) {
    std::unordered_map<std::uint64_t, SourceTriangle> triangles;
    std::unordered_map<PointKey, std::uint32_t, PointKeyHash> points;
    const std::size_t n = request.anchors.size();
    placement.shadowGridReferences.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const GrassTextureGridSample& sample = samples[i];
        if (!sample.valid) throw std::runtime_error("grass shadow grid requires finite texture coordinates");
        const GrassAnchor& anchor = request.anchors[i];
        // The low 48 bits hold three 16-bit vertex indices, lowest first: 0x000300020001 means
        // vertices 1, 2 and 3. Higher bits are dropped so they cannot split one triangle into
        // several.
        const std::uint64_t key = anchor.surfaceReference & 0xFFFFFFFFFFFFull;
        auto found = triangles.find(key);
        if (found == triangles.end()) {
            SourceTriangle record;
            for (std::size_t c = 0; c < 3; ++c) {
                const std::uint64_t index = (key >> (16 * c)) & 0xFFFF;
                if (index >= request.vertices.size()) throw std::runtime_error("grass shadow grid source triangle is unavailable");
                const GrassSourceVertex& v = request.vertices[index];
                record.world[c] = toWorld(v.position);
                record.uv[c] = {v.uv[0], v.uv[1]};
            }
            const auto& t = record.uv;
            // Computed in double from the same texture coordinates the weights use, and its sign
            // must be kept because the weights divide by it.
            record.area = (t[1][0] - t[0][0]) * (t[2][1] - t[0][1]) - (t[2][0] - t[0][0]) * (t[1][1] - t[0][1]);
            const auto& p = record.world;
            const std::array<float, 3> e1{p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
            const std::array<float, 3> e2{p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
            const std::array<float, 3> cross{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                             e1[0] * e2[1] - e1[1] * e2[0]};
            const float length = std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]);
            // A sliver or non-finite triangle keeps the zero normal rather than storing NaN in its
            // surface and points.
            if (std::isfinite(length) && length > 1e-6f) record.normal = {cross[0] / length, cross[1] / length, cross[2] / length};
            if (placement.shadowSurfaces.size() >= 4294967295ull) {
                throw std::runtime_error("grass shadow surfaces exceed uint32 addressing");
            }
            // Taken before the push, so it is the index of the surface about to be added; points
            // refer to it.
            record.surface = static_cast<std::uint32_t>(placement.shadowSurfaces.size());
            placement.shadowSurfaces.push_back({{p[0][0], p[0][1], p[0][2], 0.0f},
                                                {p[1][0], p[1][1], p[1][2], 0.0f},
                                                {p[2][0], p[2][1], p[2][2], 0.0f},
                                                {record.normal[0], record.normal[1], record.normal[2], 0.0f}});
            found = triangles.emplace(key, record).first;
        }
        const SourceTriangle& triangle = found->second;
        std::uint32_t chosen[2] = {0, 0};
        const std::array<std::int32_t, 2> cells[2] = {sample.nearestPoint, sample.secondPoint};
        for (std::size_t which = 0; which < 2; ++which) {
            // The cell is placed relative to this anchor's coordinate and the wrap modes, so the
            // same cell can give different coordinates, and so different points, for anchors in
            // different texture repeats.
            const std::array<float, 2> g = UnwrapGrassTextureGridPoint(cells[which], anchor.uv, request.wrapU, request.wrapV);
            const bool flat = std::fabs(triangle.area) <= 1e-12;
            // On a triangle without texture area each cell would land on the centroid, so the
            // coordinates are zeroed in the key and its blades share a single point. Both of a
            // blade's references are then equal.
            const PointKey pointKey{key, flat ? 0u : std::bit_cast<std::uint32_t>(g[0]),
                                    flat ? 0u : std::bit_cast<std::uint32_t>(g[1])};
            const auto existing = points.find(pointKey);
            if (existing != points.end()) {
                chosen[which] = existing->second;
                continue;
            }
            if (placement.shadowGridPoints.size() >= 4294967295ull) {
                throw std::runtime_error("grass shadow grid exceeds uint32 addressing");
            }
            const std::array<double, 3> w = GrassShadowGridWeights({g[0], g[1]}, triangle.uv, triangle.area);
            GrassShadowGridPoint point;
            for (std::size_t k = 0; k < 3; ++k) {
                // Weights found in texture space are applied to the world corners, which puts the
                // point on the source triangle even when the cell centre lies outside it.
                point.position[k] = static_cast<float>(w[0] * triangle.world[0][k] + w[1] * triangle.world[1][k] +
                                                       w[2] * triangle.world[2][k]);
            }
            point.normal = triangle.normal;
            point.surface = triangle.surface;
            chosen[which] = static_cast<std::uint32_t>(placement.shadowGridPoints.size());
            placement.shadowGridPoints.push_back(point);
            points.emplace(pointKey, chosen[which]);
        }
        placement.shadowGridReferences[i] = {chosen[0], chosen[1], sample.weight};
    }
}

}  // namespace Fast::Tavro
