/*
 * Builds a planar depth hierarchy and its SH radiance sums from prepared geometry, in float or
 * double. BuildDepthHierarchy checks that the records cover the extent and picks the precision;
 * Builder then turns each texel into a level-0 cell and merges up to four cells into one at each
 * higher level. A surface is carried as a plane in inverse depth, which is linear in screen
 * position, so planes can be shifted, averaged and compared with plain linear arithmetic. Work
 * stays in the chosen precision until the end, when the cells and SH values are widened to double
 * in the output.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "fast/tavro/gi/reference/depth_hierarchy.h"

namespace Fast::Renderer::DiffuseGi {

namespace {

// A cell in working precision, index for index with the output cells. The infinite bounds are the
// neutral start for min and max, so children without depth do not affect their parent.
template <typename Real>
struct WorkCell {
    std::uint32_t flags = 0;
    std::uint32_t count = 0;
    Real minDepth = std::numeric_limits<Real>::infinity();
    Real maxDepth = -std::numeric_limits<Real>::infinity();
    // Inverse depth at the cell centre and its change per level-0 texel in x and y, at every
    // level; this common unit lets Reduce combine children without rescaling gradients.
    Real w = 0, gx = 0, gy = 0;
    Real n[3]{};
    Real radiance[3]{};
};

template <typename Real>
bool FiniteValue(Real v) { return !std::isnan(v) && !std::isinf(v); }

// clamped_cosine(k) * sh_basis(n)[k] of the kernels, order <= 2.
template <typename Real>
Real ShProjection(std::uint32_t k, const Real n[3]) {
    const Real x = n[0], y = n[1], z = n[2];
    // Both branches compute the same product, but with different steps: the double one has k = 0
    // already multiplied out (pi * 0.28209 = 0.88623), the float one multiplies at run time.
    // Reordering either can change the last bits.
    if constexpr (sizeof(Real) == sizeof(double)) {
        constexpr double band1 = 2.0943951023931957, band2 = 0.7853981633974483;
        switch (k) {
        case 0: return 0.8862269254527579;
        case 1: return band1 * (0.4886025119029199 * y);
        case 2: return band1 * (0.4886025119029199 * z);
        case 3: return band1 * (0.4886025119029199 * x);
        case 4: return band2 * (1.0925484305920792 * x * y);
        case 5: return band2 * (1.0925484305920792 * y * z);
        case 6: return band2 * (0.31539156525252005 * (3.0 * z * z - 1.0));
        case 7: return band2 * (1.0925484305920792 * x * z);
        default: return band2 * (0.5462742152960396 * (x * x - y * y));
        }
    } else {
        // The cosine factor depends on the band alone: pi for k = 0, 2 pi / 3 for k = 1 to 3, pi /
        // 4 for k = 4 to 8.
        const float cosine = k == 0 ? 3.14159265358979323846f : (k <= 3 ? 2.0943951023931957f : 0.78539816339744831f);
        float basis = 0.0f;
        switch (k) {
        case 0: basis = 0.28209479177387814f; break;
        case 1: basis = 0.4886025119029199f * y; break;
        case 2: basis = 0.4886025119029199f * z; break;
        case 3: basis = 0.4886025119029199f * x; break;
        case 4: basis = 1.0925484305920792f * x * y; break;
        case 5: basis = 1.0925484305920792f * y * z; break;
        case 6: basis = 0.31539156525252005f * (3.0f * z * z - 1.0f); break;
        case 7: basis = 1.0925484305920792f * x * z; break;
        default: basis = 0.5462742152960396f * (x * x - y * y); break;
        }
        return cosine * basis;
    }
}

// Keeps references to the input and geometry, which must outlive it. An instance serves for one
// Run, because that moves the output away.
template <typename Real>
class Builder {
public:
    // The extent comes from the prepared geometry, not from the input buffer, whose rows may be
    // wider. The working lists take their sizes from the layout, so one index addresses both.
    Builder(const GatherInput& input, const PreparedGeometry& geometry, const HierarchySettings& settings)
        : input_(input), geometry_(geometry), out_(LayoutDepthHierarchy(geometry.extent[0], geometry.extent[1], settings)) {
        for (int i = 0; i < 6; ++i) map_[i] = static_cast<Real>(input.camera.uvToRay[i]);
        planeTolerance_ = static_cast<Real>(settings.planeTolerance);
        normalCosine_ = static_cast<Real>(settings.normalCosine);
        cells_.assign(out_.cells.size(), WorkCell<Real>{});
        sh_.assign(out_.sh.size(), Real(0));
    }

    DepthHierarchy Run(bool singlePrecision) {
        if (!out_.levels.empty()) Level0();
        // Ascending order matters, since each level reads the finished cells and SH values of the
        // one below.
        for (std::uint32_t l = 1; l < out_.levels.size(); ++l) Reduce(l);
        for (std::size_t i = 0; i < cells_.size(); ++i) {
            const WorkCell<Real>& c = cells_[i];
            HierarchyCell& o = out_.cells[i];
            o.flags = c.flags;
            o.count = c.count;
            // A cell with no depth under it ends with +infinity and -infinity here, replacing the
            // zeros of the layout.
            o.minDepth = static_cast<double>(c.minDepth);
            o.maxDepth = static_cast<double>(c.maxDepth);
            // The level-0 kernel keeps a non-planar pixel's radiance; the model zeroes it with the plane.
            if ((c.flags & CELL_PLANAR) == 0) continue;
            o.inverseDepth = static_cast<double>(c.w);
            o.gradientX = static_cast<double>(c.gx);
            o.gradientY = static_cast<double>(c.gy);
            o.normal = {static_cast<double>(c.n[0]), static_cast<double>(c.n[1]), static_cast<double>(c.n[2])};
            o.radiance = {static_cast<double>(c.radiance[0]), static_cast<double>(c.radiance[1]),
                          static_cast<double>(c.radiance[2])};
        }
        for (std::size_t i = 0; i < sh_.size(); ++i) out_.sh[i] = static_cast<double>(sh_[i]);
        out_.singlePrecision = singlePrecision;
        return std::move(out_);
    }

private:
    std::size_t CellIndex(std::uint32_t l, std::uint32_t x, std::uint32_t y) const {
        const HierarchyLevelInfo& info = out_.levels[l];
        return static_cast<std::size_t>(info.firstCell + static_cast<std::uint64_t>(y) * info.width + x);
    }

    // Class 3 is sky, 1 and 2 are geometry with 2 being two-sided, and other values count as
    // unavailable.
    void Level0() {
        const std::uint32_t width = out_.width, height = out_.height;
        const std::uint32_t shn = out_.shCount;
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::size_t t = static_cast<std::size_t>(y) * width + x;
                WorkCell<Real>& cell = cells_[CellIndex(0, x, y)];
                cell.count = 1;
                const std::uint8_t c = geometry_.classes[t];
                Real n[3]{};
                bool hasNormal = false;
                if (c == 3) {
                    cell.flags = CELL_SKY;
                } else if (c != 1 && c != 2) {
                    cell.flags = CELL_UNAVAILABLE;
                } else {
                    const Real z = static_cast<Real>(geometry_.depth[t]);
                    const Vec3 g = geometry_.normals[t];
                    n[0] = static_cast<Real>(g.x);
                    n[1] = static_cast<Real>(g.y);
                    n[2] = static_cast<Real>(g.z);
                    // Set before the normal is tested, so a texel without a usable normal still
                    // widens the depth range of its ancestors.
                    cell.minDepth = cell.maxDepth = z;
                    // Written as a negation so that a NaN normal is rejected along with a zero
                    // one.
                    if (!(n[0] * n[0] + n[1] * n[1] + n[2] * n[2] > Real(0))) {
                        cell.flags = CELL_UNAVAILABLE;
                    } else {
                        cell.flags = CELL_GEOMETRY;
                        hasNormal = true;
                        Radiance(x, y, cell.radiance);
                        const Real fw = static_cast<Real>(width), fh = static_cast<Real>(height);
                        const Real u = (static_cast<Real>(x) + Real(0.5)) / fw;
                        const Real v = (static_cast<Real>(y) + Real(0.5)) / fh;
                        const Real rx = map_[0] * u + map_[1] * v + map_[2];
                        const Real ry = map_[3] * u + map_[4] * v + map_[5];
                        // The view-space point is z * (rx, ry, -1), so d is the plane constant n .
                        // p. On that plane the inverse depth along a ray r is n . r / d, and its
                        // derivative per texel gives gx and gy. For n = (0, 0, 1) and z = 2, d is
                        // -2, both gradients are 0 and the inverse depth is 0.5.
                        const Real d = (n[0] * rx + n[1] * ry - n[2]) * z;
                        const Real gx = (n[0] * map_[0] + n[1] * map_[3]) / (fw * d);
                        const Real gy = (n[0] * map_[1] + n[1] * map_[4]) / (fh * d);
                        // A negative d means that the surface faces the viewer. An edge-on surface
                        // has d = 0 and no usable gradient, so the cell stays geometry without a
                        // plane.
                        if (d < Real(0) && FiniteValue(gx) && FiniteValue(gy) && FiniteValue(cell.radiance[0]) &&
                            FiniteValue(cell.radiance[1]) && FiniteValue(cell.radiance[2])) {
                            cell.flags |= CELL_PLANAR | (c == 2 ? CELL_TWO_SIDED : 0u);
                            cell.w = Real(1) / z;
                            cell.gx = gx;
                            cell.gy = gy;
                            std::copy(n, n + 3, cell.n);
                        }
                    }
                }
                // The test is for a normal, not for a plane: geometry without CELL_PLANAR still
                // adds to the SH sums.
                if (!hasNormal) continue;  // the SH values stay zero
                const std::size_t base = CellIndex(0, x, y) * shn * 4;
                for (std::uint32_t k = 0; k < shn; ++k) {
                    const Real p = ShProjection<Real>(k, n);
                    for (int ch = 0; ch < 3; ++ch) sh_[base + k * 4 + ch] = cell.radiance[ch] * p;
                    // The fourth channel is the projection of radiance 1, so it records the weight
                    // behind the three colour channels.
                    sh_[base + k * 4 + 3] = p;
                }
            }
        }
    }

    // Texel coordinates are relative to the viewport while radiance is stored for the whole
    // buffer. With viewport offset (2, 1) and buffer width 10, texel (3, 0) starts at (10 + 2 + 3)
    // * 3 = 45.
    void Radiance(std::uint32_t x, std::uint32_t y, Real out[3]) const {
        const std::size_t b =
            ((static_cast<std::size_t>(input_.viewportY) + y) * input_.bufferWidth + input_.viewportX + x) * 3;
        for (int ch = 0; ch < 3; ++ch) out[ch] = static_cast<Real>(input_.radiance[b + ch]);
    }

    // Merges in two passes per cell: the first sums the children, the second tests each child
    // against the averaged plane, which must be complete before the test can start.
    void Reduce(std::uint32_t l) {
        const HierarchyLevelInfo& level = out_.levels[l];
        const HierarchyLevelInfo& lower = out_.levels[l - 1];
        const std::uint32_t shn = out_.shCount;
        const Real size = static_cast<Real>(1u << l);
        const Real childSize = static_cast<Real>(1u << (l - 1));
        for (std::uint32_t y = 0; y < level.height; ++y) {
            for (std::uint32_t x = 0; x < level.width; ++x) {
                // Centres are in level-0 texels and use the nominal cell size, even for an edge
                // cell that covers fewer texels. At level 1, cell x = 1 has its centre at 3.
                const Real xc = static_cast<Real>(x) * size + size / Real(2);
                const Real yc = static_cast<Real>(y) * size + size / Real(2);
                WorkCell<Real>& cell = cells_[CellIndex(l, x, y)];
                const std::size_t shBase = CellIndex(l, x, y) * shn * 4;
                bool allGeometry = true, allPlanar = true;
                std::uint32_t twoSided = 0, children = 0, count = 0, flags = 0;
                std::uint32_t childX[4]{}, childY[4]{};
                Real sumW = 0, sumGx = 0, sumGy = 0, sumN[3]{}, sumRadiance[3]{};
                for (std::uint32_t b = 0; b < 2; ++b) {
                    for (std::uint32_t a = 0; a < 2; ++a) {
                        const std::uint32_t cx = 2 * x + a, cy = 2 * y + b;
                        // An odd lower extent leaves edge cells with one or two children, so the
                        // averages below divide by the number found instead of 4.
                        if (cx >= lower.width || cy >= lower.height) continue;
                        const std::size_t ci = CellIndex(l - 1, cx, cy);
                        const WorkCell<Real>& child = cells_[ci];
                        count += child.count;
                        // Sky and unavailable pass upward from a single child, whereas geometry
                        // needs every child to have it.
                        flags |= child.flags & (CELL_SKY | CELL_UNAVAILABLE);
                        allGeometry = allGeometry && (child.flags & CELL_GEOMETRY) != 0;
                        allPlanar = allPlanar && (child.flags & CELL_PLANAR) != 0;
                        if ((child.flags & CELL_TWO_SIDED) != 0) ++twoSided;
                        cell.minDepth = std::min(cell.minDepth, child.minDepth);
                        cell.maxDepth = std::max(cell.maxDepth, child.maxDepth);
                        if ((child.flags & CELL_PLANAR) != 0) {
                            const Real xk = static_cast<Real>(cx) * childSize + childSize / Real(2);
                            const Real yk = static_cast<Real>(cy) * childSize + childSize / Real(2);
                            // Moves the child's plane value to the parent's centre before
                            // averaging. At level 1 the first child is centred at 0.5 and the
                            // parent at 1, so half a texel of gradient is added in each direction.
                            sumW += child.w + child.gx * (xc - xk) + child.gy * (yc - yk);
                            sumGx += child.gx;
                            sumGy += child.gy;
                            for (int k = 0; k < 3; ++k) sumN[k] += child.n[k];
                        }
                        // Weighted by covered texels, so a clipped child counts for less than a
                        // full one.
                        for (int k = 0; k < 3; ++k) sumRadiance[k] += child.radiance[k] * static_cast<Real>(child.count);
                        const std::size_t childSh = ci * shn * 4;
                        // SH values are summed, not averaged, and whatever the child's flags: a
                        // cell holds totals over its texels, with the fourth channel growing in
                        // step.
                        for (std::uint32_t k = 0; k < shn * 4; ++k) sh_[shBase + k] += sh_[childSh + k];
                        childX[children] = cx;
                        childY[children] = cy;
                        ++children;
                    }
                }
                if (allGeometry && children > 0) flags |= CELL_GEOMETRY;
                cell.count = count;
                bool planar = false;
                // Children that mix one-sided and two-sided surfaces are not merged into one
                // plane.
                if (children > 0 && allGeometry && allPlanar && (twoSided == 0 || twoSided == children)) {
                    const Real cw = sumW / static_cast<Real>(children);
                    const Real cgx = sumGx / static_cast<Real>(children);
                    const Real cgy = sumGy / static_cast<Real>(children);
                    const Real length = std::sqrt(sumN[0] * sumN[0] + sumN[1] * sumN[1] + sumN[2] * sumN[2]);
                    // Opposing normals can cancel to zero, which leaves no direction to normalise.
                    if (length > Real(0)) {
                        const Real cn[3] = {sumN[0] / length, sumN[1] / length, sumN[2] / length};
                        planar = true;
                        for (std::uint32_t k = 0; k < children && planar; ++k) {
                            const WorkCell<Real>& child = cells_[CellIndex(l - 1, childX[k], childY[k])];
                            // The negated comparison makes a NaN cosine fail the test.
                            if (!(child.n[0] * cn[0] + child.n[1] * cn[1] + child.n[2] * cn[2] >= normalCosine_)) {
                                planar = false;
                                break;
                            }
                            const Real x0 = static_cast<Real>(childX[k]) * childSize;
                            const Real y0 = static_cast<Real>(childY[k]) * childSize;
                            const Real xk = x0 + childSize / Real(2), yk = y0 + childSize / Real(2);
                            // The child's four corners are enough: both planes are linear in x and
                            // y, so a bound that holds at the corners holds across the whole
                            // square.
                            for (std::uint32_t corner = 0; corner < 4; ++corner) {
                                const Real px = x0 + ((corner & 1u) != 0 ? childSize : Real(0));
                                const Real py = y0 + ((corner & 2u) != 0 ? childSize : Real(0));
                                const Real wc = cw + cgx * (px - xc) + cgy * (py - yc);
                                const Real wk = child.w + child.gx * (px - xk) + child.gy * (py - yk);
                                // The tolerance is relative to the parent's inverse depth: with
                                // 0.01 and wc = 0.5, wk must lie between 0.495 and 0.505. The
                                // break leaves only the corner loop; the cleared planar flag then
                                // ends the loop over children.
                                if (!(wc > Real(0)) || !(std::abs(wk - wc) <= planeTolerance_ * wc)) {
                                    planar = false;
                                    break;
                                }
                            }
                        }
                        if (planar) {
                            cell.w = cw;
                            cell.gx = cgx;
                            cell.gy = cgy;
                            std::copy(cn, cn + 3, cell.n);
                            // The count cannot be 0 here, since each level-0 cell counts 1 and at
                            // least one child was found.
                            for (int k = 0; k < 3; ++k) cell.radiance[k] = sumRadiance[k] / static_cast<Real>(count);
                        }
                    }
                }
                // A nonzero twoSided means all children here, because a mixture has already been
                // refused.
                if (planar) flags |= CELL_PLANAR | (twoSided > 0 ? CELL_TWO_SIDED : 0u);
                cell.flags = flags;
            }
        }
    }

    const GatherInput& input_;
    const PreparedGeometry& geometry_;
    // Its level table serves CellIndex during the build; its cells and SH values are filled only
    // at the end of Run.
    DepthHierarchy out_;
    // Two rows of three: the ray's x from the first, its y from the second, each as a linear
    // function of u and v plus a constant.
    Real map_[6]{};
    Real planeTolerance_ = 0, normalCosine_ = 0;
    std::vector<WorkCell<Real>> cells_;
    std::vector<Real> sh_;
};

}  // namespace

// The size checks come first because Builder indexes the records without bounds tests.
DepthHierarchy BuildDepthHierarchy(const GatherInput& input, const PreparedGeometry& geometry,
                                   const HierarchySettings& settings, bool singlePrecision) {
    const std::size_t texels = static_cast<std::size_t>(geometry.extent[0]) * geometry.extent[1];
    // One past the last texel read from the input buffer. Viewport offset (2, 1), extent 4 x 3 and
    // buffer width 10 give 3 * 10 + 2 + 4 = 36, so 108 radiance values are needed. The zero case
    // is separate because extent - 1 would wrap.
    const std::size_t lastTexel = geometry.extent[0] == 0 || geometry.extent[1] == 0
                                      ? 0
                                      : (static_cast<std::size_t>(input.viewportY) + geometry.extent[1] - 1) *
                                                input.bufferWidth +
                                            input.viewportX + geometry.extent[0];
    // Records that do not cover the extent (they fail validation) build nothing.
    if (geometry.classes.size() < texels || geometry.depth.size() < texels || geometry.normals.size() < texels ||
        input.radiance.size() < lastTexel * 3) {
        // The result still lists its levels, each 0 x 0, but has no cells and no SH values.
        return LayoutDepthHierarchy(0, 0, settings);
    }
    if (singlePrecision) return Builder<float>(input, geometry, settings).Run(true);
    return Builder<double>(input, geometry, settings).Run(false);
}

}  // namespace Fast::Renderer::DiffuseGi
