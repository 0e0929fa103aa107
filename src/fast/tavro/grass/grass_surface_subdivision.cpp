/*
 * Cuts long triangles in half recursively and collects the pieces as a triangle list without
 * shared vertices. SubdivideGrassSurface derives one depth limit from the triangle count, gives
 * the corners of each valid triangle their starting weights and passes them to Divide, which
 * appends every finished piece to the storage together with the parent's vertex indices. The
 * returned surface refers to that storage, so the storage has to outlive it.
 */
#include "fast/tavro/grass/grass_surface_subdivision.h"

#include <algorithm>
#include <cmath>

namespace Fast::Tavro {
namespace {

float EdgeLength(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    const float x = b[0] - a[0], y = b[1] - a[1], z = b[2] - a[2];
    return std::sqrt(x * x + y * y + z * z);
}


// Averages the corner weights too: (1,0,0) and (0,1,0) give (0.5,0.5,0), so they keep summing to
// 1. The averaged normal is not renormalised and can be shorter than its inputs.
GrassSourceVertex Midpoint(const GrassSourceVertex& a, const GrassSourceVertex& b) {
    GrassSourceVertex m;
    for (std::size_t k = 0; k < 3; ++k) {
        m.position[k] = (a.position[k] + b.position[k]) * 0.5f;
        m.normal[k] = (a.normal[k] + b.normal[k]) * 0.5f;
        m.auxiliary[k] = (a.auxiliary[k] + b.auxiliary[k]) * 0.5f;
    }
    for (std::size_t k = 0; k < 2; ++k) m.uv[k] = (a.uv[k] + b.uv[k]) * 0.5f;
    return m;
}

void Divide(const GrassSourceSurface& surface, std::array<GrassSourceVertex, 3> corners,
            const std::array<std::uint32_t, 3>& parent, std::uint32_t depth, std::uint32_t maxDepth, GrassSurfaceSubdivision& out) {
    float lengths[3];
    for (std::size_t k = 0; k < 3; ++k) {
        const std::array<float, 3> a = GrassSurfaceToPlacement(surface, corners[k].position);
        const std::array<float, 3> b = GrassSurfaceToPlacement(surface, corners[(k + 1) % 3].position);
        lengths[k] = EdgeLength(a, b);
        if (!std::isfinite(lengths[k])) return;
    }
    // The strict comparisons settle ties on the lowest edge index, so equal edges are cut the same
    // way every time.
    std::size_t k = 0;
    if (lengths[1] > lengths[0]) k = 1;
    if (lengths[2] > lengths[0] && lengths[2] > lengths[1]) k = 2;
    if (lengths[k] > 400.0f && depth < maxDepth) {
        const GrassSourceVertex m = Midpoint(corners[k], corners[(k + 1) % 3]);
        // Each half replaces one end of the cut edge and leaves the other corners in their slots,
        // which preserves the winding order.
        std::array<GrassSourceVertex, 3> first = corners;
        first[(k + 1) % 3] = m;
        Divide(surface, first, parent, depth + 1, maxDepth, out);
        std::array<GrassSourceVertex, 3> second = corners;
        second[k] = m;
        Divide(surface, second, parent, depth + 1, maxDepth, out);
        return;
    }
    out.parents.push_back(parent);
    for (const GrassSourceVertex& v : corners) {
        out.indices.push_back(static_cast<std::uint32_t>(out.vertices.size()));
        out.vertices.push_back(v);
    }
}

}  // namespace

GrassSourceSurface SubdivideGrassSurface(const GrassSourceSurface& surface, GrassSurfaceSubdivision& storage) {
    const std::uint64_t triangles = surface.indices.size() / 3;
    std::uint32_t maxDepth = 0;
    if (triangles <= 524288) {
        const std::uint64_t ratio = std::max<std::uint64_t>(1, 524288 / std::max<std::uint64_t>(triangles, 1));
        // Every level can double the count, so the limit is log2 of the room left: 1,000 triangles
        // give ratio 524 and depth 9, at most 512,000 pieces. A single triangle would get 19 and
        // is held to 16.
        maxDepth = std::min<std::uint32_t>(static_cast<std::uint32_t>(std::floor(std::log2(double(ratio)))), 16);
    }
    const std::size_t vertexCount = surface.vertices.size();
    for (std::uint64_t t = 0; t < triangles; ++t) {
        const std::array<std::uint32_t, 3> idx{surface.indices[3 * t], surface.indices[3 * t + 1],
                                               surface.indices[3 * t + 2]};
        if (idx[0] >= vertexCount || idx[1] >= vertexCount || idx[2] >= vertexCount) continue;
        std::array<GrassSourceVertex, 3> corners{surface.vertices[idx[0]], surface.vertices[idx[1]],
                                                 surface.vertices[idx[2]]};
        // A shared vertex cannot carry its own corner weights, so the undivided corners get them here.
        for (std::size_t c = 0; c < 3; ++c) {
            corners[c].auxiliary = {0.0f, 0.0f, 0.0f};
            corners[c].auxiliary[c] = 1.0f;
        }
        Divide(surface, corners, idx, 0, maxDepth, storage);
    }
    // Assigned only after the last push_back, because a growing vector moves its elements. Divide
    // appends without clearing, so the storage should come in empty.
    GrassSourceSurface copy = surface;
    copy.vertices = storage.vertices;
    copy.indices = storage.indices;
    copy.parentTriangles = storage.parents;
    return copy;
}


}  // namespace Fast::Tavro
