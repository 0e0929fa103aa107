/*
 * Chooses the ground triangles that catch the shadow of each focus box and lays a fine grid of
 * sample points over the shadowed part. For each box, BuildGrassShadowRefinement projects the
 * corners along the light onto each triangle's plane and keeps the best candidates in a bounded
 * heap. The survivors of both boxes are then sorted by surface, given grids by Layout, and entered
 * in a table that leads from a surface to its patches. Layout relies on that sort, and the table
 * is filled last because it stores final positions. If the points exceed the budget, the spacing
 * is doubled for all patches and the layout starts over.
 */
#include "fast/tavro/grass/grass_shadow_refinement.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace Fast::Tavro {
namespace {

using Patch = GrassShadowRefinementPatch;

struct Plane {
    float u = 0.0f;
    float v = 0.0f;
};

// Drops the coordinate named by axis and keeps the other two in cyclic order, so (1, 2, 3) on axis
// 1 gives u = 3, v = 1. Footprints, triangle rectangles and grid origins can be compared because
// they all use this order.
Plane Project(float x, float y, float z, std::uint32_t axis) {
    if (axis == 0) return {y, z};
    if (axis == 1) return {z, x};
    return {x, y};
}

struct Rect {
    float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f;
};

// The triangle's bounding rectangle on its projection plane.
Rect TriangleRect(const std::array<float, 4>& a, const std::array<float, 4>& b, const std::array<float, 4>& c,
                  std::uint32_t axis) {
    const Plane pa = Project(a[0], a[1], a[2], axis);
    const Plane pb = Project(b[0], b[1], b[2], axis);
    const Plane pc = Project(c[0], c[1], c[2], axis);
    return {std::min({pa.u, pb.u, pc.u}), std::min({pa.v, pb.v, pc.v}), std::max({pa.u, pb.u, pc.u}),
            std::max({pa.v, pb.v, pc.v})};
}

bool Finite(const Rect& r) {
    return std::isfinite(r.u0) && std::isfinite(r.v0) && std::isfinite(r.u1) && std::isfinite(r.v1);
}

// Adds the fade distance on every side: with a fade of 8, a footprint from 10 to 20 becomes 2 to
// 28.
Rect Widened(const std::array<float, 4>& footprint) {
    const float f = kGrassShadowRefinementFade;
    return {footprint[0] - f, footprint[1] - f, footprint[2] + f, footprint[3] + f};
}

// Touching edges count as inside, so equal rectangles contain each other.
bool Contains(const Rect& outer, const Rect& inner) {
    return outer.u0 <= inner.u0 && inner.u1 <= outer.u1 && outer.v0 <= inner.v0 && inner.v1 <= outer.v1;
}

// The part of the triangle's rectangle the widened footprint covers.
Rect GridRect(const Patch& p) {
    const std::uint32_t axis = std::bit_cast<std::uint32_t>(p.normal[3]);
    const Rect t = TriangleRect(p.a, p.b, p.c, axis);
    const Rect w = Widened(p.footprint);
    return {std::max(t.u0, w.u0), std::max(t.v0, w.v0), std::min(t.u1, w.u1), std::min(t.v1, w.v1)};
}

// Candidate order: smaller score first, then smaller surface index.
bool Before(const Patch& x, const Patch& y) {
    // As the heap's less-than, this puts the largest score at the front. The surface index settles
    // equal scores, so the selection does not depend on the heap's internal arrangement.
    return x.grid[3] < y.grid[3] || (x.grid[3] == y.grid[3] && x.address[3] < y.address[3]);
}

// An origin one cell below the largest float stays the largest float.
float ToFloat(double value) {
    constexpr double kLargest = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(value, -kLargest, kLargest));
}

// Lays out every patch's grid at `spacing`; false when the points do not fit.
bool Layout(std::vector<Patch>& patches, float spacing, std::uint32_t& total) {
    // Every attempt counts from zero and rewrites the grids, so what a failed attempt left behind
    // does not matter.
    total = 0;
    const double s = spacing;
    for (std::size_t i = 0; i < patches.size(); ++i) {
        Rect r = GridRect(patches[i]);
        bool merged = false;
        // After the sort, a surface refined for both boxes has its two patches side by side. If
        // one rectangle holds the other, the larger grid serves both and its points are counted
        // once; otherwise each patch gets a grid of its own.
        if (i + 1 < patches.size() && patches[i + 1].address[3] == patches[i].address[3]) {
            const Rect next = GridRect(patches[i + 1]);
            if (Contains(r, next)) {
                merged = true;
            } else if (Contains(next, r)) {
                r = next;
                merged = true;
            }
        }
        const double columns = std::max(std::ceil(r.u1 / s) - std::floor(r.u0 / s) + 1.0, 2.0);
        const double rows = std::max(std::ceil(r.v1 / s) - std::floor(r.v0 / s) + 1.0, 2.0);
        const double limit = kGrassShadowRefinementMaxPoints;
        // Negated so that a NaN extent fails the layout too.
        if (!(columns <= limit && rows <= limit && columns * rows <= limit - total)) return false;
        Patch& p = patches[i];
        p.a[3] = spacing;
        // The origin is a multiple of the spacing, so sample positions stay put on the plane while
        // a focus moves, as long as the spacing is unchanged.
        p.grid[0] = ToFloat(std::floor(r.u0 / s) * s);
        p.grid[1] = ToFloat(std::floor(r.v0 / s) * s);
        p.grid[2] = 1.0f / spacing;
        p.address[0] = total;
        p.address[1] = static_cast<std::uint32_t>(columns);
        p.address[2] = static_cast<std::uint32_t>(rows);
        total += static_cast<std::uint32_t>(columns * rows);
        if (merged) {
            // Steps past the partner so that the loop does not lay it out again. It keeps its own
            // footprint and focus index.
            Patch& q = patches[++i];
            q.a[3] = p.a[3];
            for (std::size_t k = 0; k < 3; ++k) {
                q.grid[k] = p.grid[k];
                q.address[k] = p.address[k];
            }
        }
    }
    return true;
}

}  // namespace

std::uint32_t GrassShadowProjectionAxis(const std::array<float, 3>& n) {
    std::uint32_t axis = 0;
    float largest = std::fabs(n[0]);
    for (std::uint32_t k = 1; k < 3; ++k) {
        // The strict comparison keeps the earlier axis on a tie: (-3, 3, 1) gives axis 0.
        if (std::fabs(n[k]) > largest) {
            largest = std::fabs(n[k]);
            axis = k;
        }
    }
    return axis;
}

void BuildGrassShadowRefinement(std::span<const GrassShadowSurface> surfaces,
                                const std::array<Renderer3ds::ShadowBounds, 2>& focus,
                                const std::array<float, 3>& light, GrassShadowRefinement& out) {
    // Checked before the range table is sized, so that no such table is ever allocated.
    if (surfaces.size() >= (std::uint64_t{1} << 32)) {
        throw std::runtime_error("grass refinement surfaces exceed uint32 addressing");
    }
    std::vector<Patch>& patches = out.refinementPatches;
    patches.clear();
    out.surfaceRanges.assign(surfaces.size(), {0u, 0u});
    out.refinedPoints = 0;
    out.cellSize = kGrassShadowRefinementCellSize;
    // Reserving the full number for both boxes up front means the pushes below do not reallocate.
    if (patches.capacity() < 2 * kGrassShadowRefinementPatchesPerFocus) {
        patches.reserve(2 * kGrassShadowRefinementPatchesPerFocus);
    }
    if (surfaces.empty()) return;

    for (std::uint32_t k = 0; k < 2; ++k) {
        const Renderer3ds::ShadowBounds& box = focus[k];
        if (!box.valid) continue;
        // This focus's patches, kept as a heap with the worst candidate at its front.
        const std::size_t base = patches.size();
        const auto heapBegin = [&] { return patches.begin() + static_cast<std::ptrdiff_t>(base); };
        for (std::size_t s = 0; s < surfaces.size(); ++s) {
            const GrassShadowSurface& surface = surfaces[s];
            const std::array<float, 4>& n = surface.normal;
            const float d = light[0] * n[0] + light[1] * n[1] + light[2] * n[2];
            // The division by d below needs a light that is not parallel to the plane; zero
            // normals and non-finite input are dropped here too.
            if (!std::isfinite(d) || std::fabs(d) < 1e-6) continue;
            const std::uint32_t axis = GrassShadowProjectionAxis({n[0], n[1], n[2]});
            const Plane l = Project(light[0], light[1], light[2], axis);
            // Starts as an inverted, empty rectangle, so the first corner sets all four sides.
            Rect footprint{INFINITY, INFINITY, -INFINITY, -INFINITY};
            bool finite = true;
            bool ahead = false;
            for (std::uint32_t corner = 0; corner < 8; ++corner) {
                const float x = (corner & 1) != 0 ? box.max[0] : box.min[0];
                const float y = (corner & 2) != 0 ? box.max[1] : box.min[1];
                const float z = (corner & 4) != 0 ? box.max[2] : box.min[2];
                // t is how far the corner lies from the plane along the light. For the plane y = 0
                // with normal (0, 1, 0), light (0.6, 0.8, 0) and corner (10, 4, 0), t is 4 / 0.8 =
                // 5 and the shadow falls at x = 10 - 5 x 0.6 = 7.
                const float t =
                    ((x - surface.a[0]) * n[0] + (y - surface.a[1]) * n[1] + (z - surface.a[2]) * n[2]) / d;
                const Plane c = Project(x, y, z, axis);
                const float u = c.u - t * l.u;
                const float v = c.v - t * l.v;
                if (!std::isfinite(u) || !std::isfinite(v)) {
                    finite = false;
                    break;
                }
                // A positive t puts the corner on the light's side of the plane. A box with no
                // such corner casts no shadow on this surface and is skipped.
                ahead = ahead || t > 0.0f;
                footprint = {std::min(footprint.u0, u), std::min(footprint.v0, v), std::max(footprint.u1, u),
                             std::max(footprint.v1, v)};
            }
            if (!finite || !ahead) continue;
            const Rect triangle = TriangleRect(surface.a, surface.b, surface.c, axis);
            if (!Finite(triangle)) continue;
            const Rect wide = Widened({footprint.u0, footprint.v0, footprint.u1, footprint.v1});
            // Compares bounding rectangles, so a triangle may pass although its actual area misses
            // the footprint.
            if (triangle.u1 < wide.u0 || triangle.u0 > wide.u1 || triangle.v1 < wide.v0 || triangle.v0 > wide.v1) {
                continue;
            }
            const float cu = (footprint.u0 + footprint.u1) * 0.5f;
            const float cv = (footprint.v0 + footprint.v1) * 0.5f;
            const float du = cu < triangle.u0 ? triangle.u0 - cu : (cu > triangle.u1 ? cu - triangle.u1 : 0.0f);
            const float dv = cv < triangle.v0 ? triangle.v0 - cv : (cv > triangle.v1 ? cv - triangle.v1 : 0.0f);
            // Squared distance from the footprint's centre to the triangle's rectangle, 0 when the
            // centre is inside. Centre (10, 5) against u 13 to 20 and v 0 to 4 gives 9 + 1 = 10.
            const float score = du * du + dv * dv;
            if (std::isnan(score)) continue;  // cannot be ordered

            Patch candidate;
            candidate.a = {surface.a[0], surface.a[1], surface.a[2], 0.0f};
            candidate.b = {surface.b[0], surface.b[1], surface.b[2], kGrassShadowRefinementFade};
            candidate.c = {surface.c[0], surface.c[1], surface.c[2], static_cast<float>(k)};
            candidate.normal = {n[0], n[1], n[2], std::bit_cast<float>(axis)};
            candidate.footprint = {footprint.u0, footprint.v0, footprint.u1, footprint.v1};
            candidate.grid = {0.0f, 0.0f, 0.0f, score};
            candidate.address = {0u, 0u, 0u, static_cast<std::uint32_t>(s)};
            if (patches.size() - base < kGrassShadowRefinementPatchesPerFocus) {
                patches.push_back(candidate);
                std::push_heap(heapBegin(), patches.end(), Before);
            } else if (Before(candidate, patches[base])) {
                // With the heap full, the worst candidate moves to the back, is overwritten there,
                // and the heap is restored.
                std::pop_heap(heapBegin(), patches.end(), Before);
                patches.back() = candidate;
                std::push_heap(heapBegin(), patches.end(), Before);
            }
        }
    }
    if (patches.empty()) return;

    // Ends the heap order, so this has to wait until both boxes are done. Layout then hands out
    // addresses in this order, which keeps them ascending for the kernel's search.
    std::sort(patches.begin(), patches.end(), [](const Patch& x, const Patch& y) {
        return x.address[3] != y.address[3] ? x.address[3] < y.address[3] : x.c[3] < y.c[3];
    });
    float spacing = out.cellSize;
    std::uint32_t total = 0;
    // At most 256 patches of at most 3 x 3 points fit once the spacing passes every extent, so the
    // doubling ends; the bound only guards against a spacing that overflows.
    for (int doubling = 0; !Layout(patches, spacing, total); ++doubling) {
        if (doubling > 300) {
            patches.clear();
            out.refinedPoints = 0;
            return;
        }
        spacing *= 2.0f;
        // Reports the spacing really used, for example 16 after two doublings from 4.
        out.cellSize = spacing;
    }
    out.refinedPoints = total;
    for (std::size_t j = 0; j < patches.size(); ++j) {
        const Patch& p = patches[j];
        // Numbers start at 1 because 0 means no patch: the patch at position 4 for surface 9 and
        // focus 1 stores 5 in surfaceRanges[9][1]. With at most 256 patches, each number fits the
        // 16 bits the kernel gives it.
        out.surfaceRanges[p.address[3]][p.c[3] != 0.0f ? 1 : 0] = static_cast<std::uint32_t>(j + 1);
    }
}

}  // namespace Fast::Tavro
