/*
 * Turns the scheduled positions of one section into candidates, each with the angular pieces it
 * covers around the receiver and the radiance it sends. BuildCandidates has SchedulePositions fill
 * scratch.merged, then hands each position in that order to an Evaluator, which appends at most
 * one candidate for it. Level 0 positions go through the texel path and higher levels through the
 * hierarchy cell path. Both paths drop points that are hidden, beyond the radius or too close to
 * the receiver, counting these in the shared GatherCounters. What survives is measured as angles,
 * split at the +-pi seam and given its light. The hidden tests at the end are also built as
 * standalone templates.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "fast/tavro/gi/reference/candidate_stage.h"
#include "fast/tavro/gi/reference/depth_hierarchy.h"
#include "fast/tavro/gi/reference/sh_radiance.h"

namespace Fast::Renderer::DiffuseGi {

namespace {

template <typename Real>
constexpr Real kPi = std::numbers::pi_v<Real>;

template <typename Real>
class Evaluator {
public:
    // The view, section, settings, counters and output vector are held by reference and must
    // outlive the evaluator. shading_ needs both the setting and a non-empty array, and the calls
    // to ShadingNormal are made under it, so an empty array is not indexed.
    Evaluator(const GatherView& view, const WorkingSection<Real>& section, const GatherSettings& settings,
              GatherCounters& counters, std::vector<WorkingCandidate<Real>>& out)
        : view_(view), s_(section), settings_(settings), counters_(counters), out_(out) {
        const auto& c = view.input.camera.uvToRay;
        for (int i = 0; i < 6; ++i) map_[i] = static_cast<Real>(c[i]);
        w_ = view.geometry.extent[0];
        h_ = view.geometry.extent[1];
        radius_ = static_cast<Real>(settings.radius);
        shading_ = settings.shadingNormals != 0 && !view.geometry.shadingNormals.empty();
    }

    // A position with a level above 0 still takes the texel path when there is no hierarchy; its
    // texel offset is enough for that.
    void Evaluate(const WorkingPosition<Real>& p) {
        if (p.level > 0 && view_.hierarchy != nullptr) {
            Coarse(p);
        } else {
            Texel(p);
        }
    }

private:
    // Maps a pixel position through the 2x3 uvToRay matrix to a ray with z = -1. Multiplying the
    // ray by a depth zq therefore gives the view-space point with z = -zq.
    RealVec3<Real> Ray(Real px, Real py) const {
        const Real u = px / static_cast<Real>(w_), v = py / static_cast<Real>(h_);
        return {map_[0] * u + map_[1] * v + map_[2], map_[3] * u + map_[4] * v + map_[5], Real(-1)};
    }
    bool Inside(std::int64_t x, std::int64_t y) const { return x >= 0 && y >= 0 && x < w_ && y < h_; }
    std::size_t Index(std::int64_t x, std::int64_t y) const { return static_cast<std::size_t>(y) * w_ + static_cast<std::size_t>(x); }
    // The radiance buffer is addressed in buffer coordinates, unlike the geometry arrays, which
    // start at the viewport corner. With viewport (10, 2), buffer width 100 and texel (3, 1) the
    // index is ((2 + 1) * 100 + 10 + 3) * 3 = 939. Callers check Inside first; an index past the
    // end gives black.
    std::array<Real, 3> TexelRadiance(std::int64_t x, std::int64_t y) const {
        const GatherInput& in = view_.input;
        const std::size_t b = ((static_cast<std::size_t>(in.viewportY) + static_cast<std::size_t>(y)) * in.bufferWidth +
                               in.viewportX + static_cast<std::size_t>(x)) * 3;
        if (b + 2 >= in.radiance.size()) return {};
        return {static_cast<Real>(in.radiance[b]), static_cast<Real>(in.radiance[b + 1]),
                static_cast<Real>(in.radiance[b + 2])};
    }
    // Outside the viewport the zero normal makes OwnSmoothSurfaceT answer false, so such a texel
    // cannot be taken for the receiver's own surface.
    RealVec3<Real> ShadingNormal(std::int64_t x, std::int64_t y) const {
        return Inside(x, y) ? NarrowR<Real>(view_.geometry.shadingNormals[Index(x, y)]) : RealVec3<Real>{};
    }
    // The plane test: e at or below the receiver's face plane.
    bool BelowPlane(RealVec3<Real> e) const {
        // The allowed height above the plane grows with the distance to e and with the receiver's
        // depth, as both tolerances are relative.
        const RealVec3<Real> d = e - s_.position;
        return DotR(d, s_.normal) <= static_cast<Real>(settings_.selfTolerance) * LengthR(d) +
                                          static_cast<Real>(settings_.depthTolerance) * s_.depth;
    }
    // The back end of q's thickness segment; false when the segment passes next to the receiver.
    bool Thickness(RealVec3<Real> q, RealVec3<Real>& back) const {
        // The thickness runs away from the eye along the view ray through q.
        const RealVec3<Real> dq = NormalizeR(q);
        const RealVec3<Real> rel = q - s_.position;
        const Real along = DotR(rel, dq);
        // Distance along dq to where the segment leaves the sphere of radius_ around the receiver,
        // from the far root of |rel + s dq| = radius_. With rel of length 3 at right angles to dq
        // and a radius of 5 it is sqrt(16) - 0 = 4, so a thickness of 10 is cut to 4.
        const Real clip = std::sqrt(std::max(along * along - (DotR(rel, rel) - radius_ * radius_), Real(0))) - along;
        const Real seg = std::max(std::min(static_cast<Real>(settings_.thickness), clip), Real(0));
        // Parameter of the segment's point nearest the receiver, held to the segment's ends.
        const Real closest = std::clamp(-along, Real(0), seg);
        back = q + dq * seg;
        return LengthR(rel + dq * closest) > static_cast<Real>(1e-6) * s_.depth;
    }
    bool SegmentNearReceiver(RealVec3<Real> a, RealVec3<Real> b) const {
        const RealVec3<Real> ab = b - a;
        const Real len2 = DotR(ab, ab);
        // A segment of zero length is judged by its start point, which avoids dividing by zero.
        // The negated comparison below makes a NaN distance count as near.
        const Real u = len2 > Real(0) ? std::clamp(DotR(s_.position - a, ab) / len2, Real(0), Real(1)) : Real(0);
        return !(LengthR(a + ab * u - s_.position) > static_cast<Real>(1e-6) * s_.depth);
    }
    // Angle of e within the section as seen from the receiver: 0 along s_.view, positive towards
    // s_.tangent.
    Real Angle(RealVec3<Real> e) const {
        const RealVec3<Real> d = e - s_.position;
        return std::atan2(DotR(d, s_.tangent), DotR(d, s_.view));
    }
    // Brings the difference of two atan2 angles into (-pi, pi]. One turn is enough because such a
    // difference lies within +-2 pi; 3.0 - (-3.0) = 6.0 becomes about -0.283.
    static Real Wrap(Real d) {
        if (d > kPi<Real>) return d - Real(2) * kPi<Real>;
        if (d <= -kPi<Real>) return d + Real(2) * kPi<Real>;
        return d;
    }
    // Stores [lo, hi] as one piece, or as two when it crosses the seam at +-pi. For lo = 3.0 and
    // hi = 3.5 the pieces are [3.0, pi] and [-pi, -2.783]. Callers pass a range that contains an
    // angle from atan2 and is at most half a turn wide, so just one end can cross. An empty or NaN
    // range leaves no pieces, yet the callers still append the candidate.
    void Pieces(Real lo, Real hi, WorkingCandidate<Real>& c) const {
        c.pieceCount = 0;
        if (!(lo < hi)) return;
        ++counters_.withInterval;
        const Real pi = kPi<Real>, turn = Real(2) * kPi<Real>;
        if (lo < -pi) {
            c.pieceCount = 2;
            c.pieceLow = {lo + turn, -pi};
            c.pieceHigh = {pi, hi};
        } else if (hi > pi) {
            c.pieceCount = 2;
            c.pieceLow = {lo, -pi};
            c.pieceHigh = {pi, hi - turn};
        } else {
            c.pieceCount = 1;
            c.pieceLow[0] = lo;
            c.pieceHigh[0] = hi;
        }
    }
    // The one-sided rule: a surface turned away still occludes but sends no light.
    void OneSided(RealVec3<Real> orient, RealVec3<Real> q, std::array<Real, 3>& radiance) const {
        // A zero normal cannot tell which way the surface faces, so the radiance is kept and just
        // counted as missing a normal.
        if (!(DotR(orient, orient) > Real(0))) {
            ++counters_.missingNormal;
            return;
        }
        if (!(DotR(orient, s_.position - q) > Real(0))) {
            radiance = {};
            ++counters_.backFacing;
        }
    }
    WorkingCandidate<Real> Start(const WorkingPosition<Real>& p) const {
        WorkingCandidate<Real> c;
        c.distance = p.distance;
        c.side = p.side;
        c.offsetX = p.offsetX;
        c.offsetY = p.offsetY;
        c.level = p.level;
        c.cellX = p.cellX;
        c.cellY = p.cellY;
        return c;
    }
    // Hidden test of a texel's centre point.
    bool TexelHidden(std::int64_t tx, std::int64_t ty, Real zq) const {
        if (settings_.hiddenTest == 0) return false;
        // The test uses the texel's centre, not the point Walked gives on the section line, so the
        // verdict does not depend on where along the texel the position fell.
        const RealVec3<Real> e = Ray(static_cast<Real>(tx) + Real(0.5), static_cast<Real>(ty) + Real(0.5)) * zq;
        if (shading_) {
            return HiddenM8T(s_, settings_, e, NarrowR<Real>(view_.geometry.normals[Index(tx, ty)]), ShadingNormal(tx, ty));
        }
        return BelowPlane(e);
    }
    // The point at distance lambda along the position's side, at depth zq.
    RealVec3<Real> Walked(const WorkingPosition<Real>& p, Real zq) const {
        // Steps p.distance pixels from the centre of the receiver's texel. The depth is that of
        // the hit texel, unchanged, so the texel acts as a patch of constant depth.
        const Real sign = p.side > 0 ? Real(1) : Real(-1);
        return Ray(static_cast<Real>(s_.x) + Real(0.5) + p.distance * sign * s_.direction[0],
                   static_cast<Real>(s_.y) + Real(0.5) + p.distance * sign * s_.direction[1]) * zq;
    }

    // Evaluates one texel. The tests return at the first failure, so a position adds to at most
    // one of the hidden, outsideRadius and nearReceiver counters.
    void Texel(const WorkingPosition<Real>& p) {
        ++counters_.scheduled;
        const std::int64_t tx = static_cast<std::int64_t>(s_.x) + p.offsetX;
        const std::int64_t ty = static_cast<std::int64_t>(s_.y) + p.offsetY;
        if (!Inside(tx, ty)) return;
        const std::size_t t = Index(tx, ty);
        const std::uint8_t cls = view_.geometry.classes[t];
        // Class 0 and off-screen positions count as scheduled but not as valid. Class 3 counts as
        // valid sky and yields no candidate.
        if (cls == 0) return;
        ++counters_.valid;
        if (cls == 3) {
            ++counters_.sky;
            return;
        }
        const Real zq = static_cast<Real>(view_.geometry.depth[t]);
        if (TexelHidden(tx, ty, zq)) {
            ++counters_.hidden;
            return;
        }
        const RealVec3<Real> q = Walked(p, zq);
        if (LengthR(q - s_.position) > radius_) {
            ++counters_.outsideRadius;
            return;
        }
        WorkingCandidate<Real> c = Start(p);
        if (!Thickness(q, c.back)) {
            ++counters_.nearReceiver;
            return;
        }
        const Real front = Angle(q);
        // The shorter signed turn from front to back, so the interval keeps its true width across
        // the seam. A front at 3.1 and a back at -3.1 differ by -6.2, which wraps to 0.083 and
        // gives [3.1, 3.183] for Pieces to split.
        const Real delta = Wrap(Angle(c.back) - front);
        Pieces(front + std::min(delta, Real(0)), front + std::max(delta, Real(0)), c);
        c.radiance = TexelRadiance(tx, ty);
        // Class 2 skips the facing test and keeps its radiance whichever way its normal points.
        if (cls == 1) OneSided(NarrowR<Real>(view_.geometry.normals[t]), q, c.radiance);
        c.front = q;
        out_.push_back(c);
    }

    // Evaluates a position on a hierarchy cell. With hierarchyFootprint the occluder is the
    // stretch of the cell's plane under the section line; without it the occluder is the single
    // texel and the cell can still supply the radiance. Both branches fill corners, sample and
    // orient, and the shared tail turns them into angles and light.
    void Coarse(const WorkingPosition<Real>& p) {
        ++counters_.scheduled;
        ++counters_.valid;
        ++counters_.coarse;
        const DepthHierarchy& h = *view_.hierarchy;
        if (p.level >= h.levels.size()) return;
        const HierarchyLevelInfo& info = h.levels[p.level];
        // The index is built straight from cellX and cellY, which must lie inside the level.
        // EnumerateRadialM4 gets them by shifting the coordinates of a texel in the viewport.
        const std::size_t ci = static_cast<std::size_t>(info.firstCell + static_cast<std::uint64_t>(p.cellY) * info.width + p.cellX);
        const HierarchyCell& cell = h.cells[ci];
        // The cell is a plane stored as inverse depth at the cell centre plus its gradient per
        // pixel; inverse depth is linear across the screen for a plane.
        const Real cw = static_cast<Real>(cell.inverseDepth), cgx = static_cast<Real>(cell.gradientX),
                   cgy = static_cast<Real>(cell.gradientY);
        const std::int64_t tx = static_cast<std::int64_t>(s_.x) + p.offsetX;
        const std::int64_t ty = static_cast<std::int64_t>(s_.y) + p.offsetY;
        const bool inside = Inside(tx, ty);
        WorkingCandidate<Real> c = Start(p);
        RealVec3<Real> corners[4];
        int cornerCount = 0;
        RealVec3<Real> sample, orient;
        bool oneSided = false;
        if (settings_.hierarchyFootprint != 0) {
            const Real size = static_cast<Real>(1u << p.level);
            const Real x0 = static_cast<Real>(p.cellX) * size, y0 = static_cast<Real>(p.cellY) * size;
            const Real x1 = std::min(x0 + size, static_cast<Real>(w_)), y1 = std::min(y0 + size, static_cast<Real>(h_));
            // The centre is that of the full square even when the viewport cuts it, because the
            // gradients are anchored there. Level 3 with cellX = 2 spans 16 to 24 with xc = 20; a
            // viewport 20 wide moves x1 to 20 but leaves xc.
            const Real xc = x0 + size / Real(2), yc = y0 + size / Real(2);
            const RealVec3<Real> nq = NarrowR<Real>(cell.normal);
            const Real ox = static_cast<Real>(s_.x) + Real(0.5), oy = static_cast<Real>(s_.y) + Real(0.5);
            // Drops a cell on the receiver's own plane: the normals agree and the cell's plane,
            // extended to the receiver's pixel, gives the same inverse depth. At depth 4 with a
            // planeTolerance of 0.01 that means 0.2475 to 0.2525.
            if (settings_.hiddenTest != 0 && DotR(nq, s_.normal) >= static_cast<Real>(h.settings.normalCosine)) {
                const Real wp = cw + cgx * (ox - xc) + cgy * (oy - yc);
                const Real inverse = Real(1) / s_.depth;
                if (std::abs(wp - inverse) <= static_cast<Real>(h.settings.planeTolerance) * inverse) {
                    ++counters_.hidden;
                    return;
                }
            }
            const Real sign = p.side > 0 ? Real(1) : Real(-1);
            const Real o[2] = {ox, oy};
            const Real d[2] = {sign * s_.direction[0], sign * s_.direction[1]};
            const Real lo[2] = {x0, y0}, hi[2] = {x1, y1};
            // Clips the walk to the cell's square, one axis at a time, in the same pixel units as
            // p.distance. Starting t0 at 0 keeps the part behind the receiver out. From x = 0.5
            // along (1, 0), a cell from 8 to 16 gives t0 = 7.5 and t1 = 15.5.
            Real t0 = Real(0), t1 = std::numeric_limits<Real>::infinity();
            bool empty = false;
            for (int a = 0; a < 2; ++a) {
                // A line parallel to this axis has no crossings to divide for; it either lies
                // between the two borders or misses the cell.
                if (d[a] == Real(0)) {
                    if (o[a] < lo[a] || o[a] > hi[a]) empty = true;
                } else {
                    const Real ta = (lo[a] - o[a]) / d[a], tb = (hi[a] - o[a]) / d[a];
                    t0 = std::max(t0, std::min(ta, tb));
                    t1 = std::min(t1, std::max(ta, tb));
                }
            }
            // With no usable span the footprint shrinks to the scheduled point, which the qA = 0
            // case below handles.
            if (empty || !(t1 >= t0)) t0 = t1 = p.distance;
            bool okA = false, okB = false, okS = false;
            const RealVec3<Real> qa = Lift(cw, cgx, cgy, xc, yc, o[0] + t0 * d[0], o[1] + t0 * d[1], okA);
            const RealVec3<Real> qb = Lift(cw, cgx, cgy, xc, yc, o[0] + t1 * d[0], o[1] + t1 * d[1], okB);
            // A plane that does not reach the ray in front of the camera has no footprint there.
            if (!okA || !okB) return;
            const RealVec3<Real> ab = qb - qa, f = qa - s_.position;
            // Coefficients of |f + u ab|^2 = radius_^2, whose roots bound the part of the stretch
            // within reach. For f = (-10, 0, 0), ab = (12, 0, 0) and radius 5 the roots are 0.417
            // and 1.25; clamped to [0, 1] they keep x from -5 to 2.
            const Real qA = DotR(ab, ab), qB = Real(2) * DotR(f, ab), qC = DotR(f, f) - radius_ * radius_;
            RealVec3<Real> fa = qa, fb = qa;
            if (!(qA > Real(0))) {
                if (qC > Real(0)) {
                    ++counters_.outsideRadius;
                    return;
                }
            } else {
                const Real disc = qB * qB - Real(4) * qA * qC;
                if (disc < Real(0)) {
                    ++counters_.outsideRadius;
                    return;
                }
                const Real root = std::sqrt(disc);
                const Real u0 = std::max((-qB - root) / (Real(2) * qA), Real(0));
                const Real u1 = std::min((-qB + root) / (Real(2) * qA), Real(1));
                if (u1 < u0) {
                    ++counters_.outsideRadius;
                    return;
                }
                fa = qa + ab * u0;
                fb = qa + ab * u1;
            }
            if (settings_.hiddenTest != 0) {
                bool hidden;
                if (shading_) {
                    const RealVec3<Real> sq = ShadingNormal(tx, ty);
                    // Both ends must be hidden; if one end shows, the whole stretch is kept. The
                    // face normal is the cell's, but the shading normal is that of the position's
                    // texel.
                    hidden = HiddenM8T(s_, settings_, fa, nq, sq) && HiddenM8T(s_, settings_, fb, nq, sq);
                } else {
                    hidden = BelowPlane(fa) && BelowPlane(fb);
                }
                if (hidden) {
                    ++counters_.hidden;
                    return;
                }
            }
            RealVec3<Real> ba, bb;
            // At the receiver itself an angle has no meaning, so the position is dropped if the
            // front edge or either thickness segment passes within 1e-6 of the receiver's depth.
            if (!Thickness(fa, ba) || !Thickness(fb, bb) || SegmentNearReceiver(fa, fb)) {
                ++counters_.nearReceiver;
                return;
            }
            corners[0] = fa;
            corners[1] = fb;
            corners[2] = ba;
            corners[3] = bb;
            cornerCount = 4;
            // Light is judged at the scheduled distance, while the occlusion uses the whole
            // stretch.
            sample = Lift(cw, cgx, cgy, xc, yc, o[0] + p.distance * d[0], o[1] + p.distance * d[1], okS);
            orient = nq;
            oneSided = (cell.flags & CELL_TWO_SIDED) == 0;
            // The recorded pair is diagonal: the front of the near end and the pushed-back point
            // of the far end.
            c.front = fa;
            c.back = bb;
        } else {
            if (!inside) return;
            const std::size_t t = Index(tx, ty);
            const std::uint8_t cls = view_.geometry.classes[t];
            // Without a footprint the texel itself must be a surface; classes 0 and 3 give
            // nothing.
            if (cls != 1 && cls != 2) return;
            const Real zq = static_cast<Real>(view_.geometry.depth[t]);
            if (TexelHidden(tx, ty, zq)) {
                ++counters_.hidden;
                return;
            }
            const RealVec3<Real> q = Walked(p, zq);
            if (LengthR(q - s_.position) > radius_) {
                ++counters_.outsideRadius;
                return;
            }
            RealVec3<Real> back;
            if (!Thickness(q, back)) {
                ++counters_.nearReceiver;
                return;
            }
            corners[0] = q;
            corners[1] = back;
            cornerCount = 2;
            sample = q;
            orient = NarrowR<Real>(view_.geometry.normals[t]);
            oneSided = cls == 1;
            c.front = q;
            c.back = back;
        }
        // Angles are taken relative to the first corner, so a shape across the seam keeps its true
        // width. Offsets of -0.2 and 0.5 give [reference - 0.2, reference + 0.5].
        const Real reference = Angle(corners[0]);
        Real low = 0, high = 0;
        for (int k = 1; k < cornerCount; ++k) {
            const Real r = Wrap(Angle(corners[k]) - reference);
            low = std::min(low, r);
            high = std::max(high, r);
        }
        // At half a turn or more the wrapped offsets no longer tell which side the shape covers,
        // so it is treated as surrounding the receiver.
        if (high - low >= kPi<Real>) {
            ++counters_.nearReceiver;
            return;
        }
        Pieces(reference + low, reference + high, c);
        // Mode 2 evaluates the cell's directional radiance towards the receiver, mode 1 takes the
        // cell's single colour, and otherwise the texel's own radiance is read, which needs the
        // texel to be on screen.
        if (settings_.cache == 2) {
            c.radiance = ShRadiance(h, ci, NormalizeR(s_.position - sample));
        } else if (settings_.cache == 1) {
            c.radiance = {static_cast<Real>(cell.radiance.r), static_cast<Real>(cell.radiance.g),
                          static_cast<Real>(cell.radiance.b)};
        } else if (inside) {
            c.radiance = TexelRadiance(tx, ty);
        }
        // Must come after the radiance is chosen, because OneSided clears it for a surface that
        // faces away.
        if (oneSided) OneSided(orient, sample, c.radiance);
        out_.push_back(c);
    }

    // Point of the cell's plane at pixel (px, py). With cw = 0.25, cgx = 0.01 and px 5 pixels
    // right of the centre, w is 0.30 and the depth 3.33. ok is false where w is zero, negative,
    // NaN or infinite, since the plane is not in front of the camera there.
    RealVec3<Real> Lift(Real cw, Real cgx, Real cgy, Real xc, Real yc, Real px, Real py, bool& ok) const {
        const Real w = cw + cgx * (px - xc) + cgy * (py - yc);
        ok = w > Real(0) && !std::isinf(w);
        return ok ? Ray(px, py) * (Real(1) / w) : RealVec3<Real>{};
    }

    // The weight-normalised SH radiance of a cell in direction omega.
    static std::array<Real, 3> ShRadiance(const DepthHierarchy& h, std::size_t ci, RealVec3<Real> omega) {
        const std::uint32_t count = h.shCount;
        // Each cell holds count groups of four values: three colour channels and a weight. Missing
        // or short data gives black.
        if (count == 0 || h.sh.size() < (ci + 1) * count * 4) return {};
        // Finds the smallest order whose (order + 1)^2 functions cover count: 4 gives 1 and 9
        // gives 2, the largest that basis can hold.
        std::uint32_t order = 0;
        while ((order + 1) * (order + 1) < count) ++order;
        double basis[9] = {};
        if (count > 9) return {};
        ShBasis(WidenR(omega), order, basis);
        Real num[3] = {}, den = 0;
        for (std::uint32_t k = 0; k < count; ++k) {
            const double* value = &h.sh[(ci * count + k) * 4];
            const Real y = static_cast<Real>(basis[k]);
            for (int ch = 0; ch < 3; ++ch) num[ch] += static_cast<Real>(value[ch]) * y;
            den += static_cast<Real>(value[3]) * y;
        }
        // The reconstructed weight can reach zero or go negative in some directions; black is
        // returned there instead of dividing by it.
        if (!(den > Real(0))) return {};
        return {num[0] / den, num[1] / den, num[2] / den};
    }

    const GatherView& view_;
    const WorkingSection<Real>& s_;
    const GatherSettings& settings_;
    GatherCounters& counters_;
    std::vector<WorkingCandidate<Real>>& out_;
    Real map_[6]{};
    std::uint32_t w_ = 0, h_ = 0;
    Real radius_ = 0;
    bool shading_ = false;
};

}  // namespace

// Tells whether d, the offset to a point with face normal nq and shading normal sq, stays on the
// receiver's own smoothly shaded surface. A zero normal answers false, as nothing can then be
// compared.
template <typename Real>
bool OwnSmoothSurfaceT(const WorkingSection<Real>& s, const GatherSettings& settings, RealVec3<Real> d, Real len,
                       RealVec3<Real> nq, RealVec3<Real> sq) {
    if (!(DotR(sq, sq) > Real(0)) || !(DotR(nq, nq) > Real(0))) return false;
    const Real cs = DotR(s.lobe, sq);
    const Real cf = DotR(s.normal, nq);
    // The shading normals must agree, and differ far less than the faces do. With a hardEdgeRatio
    // of 0.5, cf = 0.9 and cs = 0.99 pass because 0.01 < 0.05, while at a hard edge cs falls along
    // with cf. Parallel faces, cf = 1, make the right side 0 and do not pass for cs up to 1.
    if (!(cs >= static_cast<Real>(settings.ownSurfaceCosine)) ||
        !(Real(1) - cs < static_cast<Real>(settings.hardEdgeRatio) * (Real(1) - cf))) {
        return false;
    }
    // Sine of the angle between the faces, 0.6 for cf = 0.8. It widens the tolerance in step with
    // the bend, and the point must then lie close to both face planes.
    const Real sf = std::sqrt(std::max(Real(1) - cf * cf, Real(0)));
    const Real tol = (static_cast<Real>(settings.selfTolerance) + sf) * len +
                     static_cast<Real>(settings.depthTolerance) * s.depth;
    return std::abs(DotR(d, s.normal)) <= tol && std::abs(DotR(d, nq)) <= tol;
}

template <typename Real>
bool HiddenM8T(const WorkingSection<Real>& s, const GatherSettings& settings, RealVec3<Real> e, RealVec3<Real> nq,
               RealVec3<Real> sq) {
    const RealVec3<Real> d = e - s.position;
    const Real len = LengthR(d);
    const Real tol = static_cast<Real>(settings.selfTolerance) * len + static_cast<Real>(settings.depthTolerance) * s.depth;
    // Unlike BelowPlane this takes the distance on either side, so a point well beneath the face
    // plane is not hidden by this line alone; the lobe test below decides it.
    if (std::abs(DotR(d, s.normal)) <= tol) return true;
    if (DotR(d, s.lobe) <= tol) return true;
    return OwnSmoothSurfaceT(s, settings, d, len, nq, sq);
}

template <typename Real>
void BuildCandidates(const GatherView& view, const WorkingSection<Real>& section, const GatherSettings& settings,
                     Real jitter, CandidateScratch<Real>& scratch, GatherCounters& counters) {
    // Clearing comes before the validity check so that an invalid section leaves no candidates or
    // intervals from the previous use of the scratch.
    scratch.candidates.clear();
    scratch.intervals.clear();
    if (!section.valid) return;
    SchedulePositions(view, section, settings, jitter, scratch, counters);
    // The evaluator appends to scratch.candidates while the loop reads scratch.merged, so the
    // candidates keep the merged order.
    Evaluator<Real> evaluator(view, section, settings, counters, scratch.candidates);
    for (const WorkingPosition<Real>& p : scratch.merged) evaluator.Evaluate(p);
}

// The templates are defined in a source file, so callers elsewhere can link just the instances
// listed here, for double and float.
#define TAVRO_CANDIDATE_INSTANCES(Real)                                                                              \
    template bool OwnSmoothSurfaceT<Real>(const WorkingSection<Real>&, const GatherSettings&, RealVec3<Real>, Real, \
                                          RealVec3<Real>, RealVec3<Real>);                                          \
    template bool HiddenM8T<Real>(const WorkingSection<Real>&, const GatherSettings&, RealVec3<Real>,              \
                                  RealVec3<Real>, RealVec3<Real>);                                                  \
    template void BuildCandidates<Real>(const GatherView&, const WorkingSection<Real>&, const GatherSettings&,      \
                                        Real, CandidateScratch<Real>&, GatherCounters&);
TAVRO_CANDIDATE_INSTANCES(double)
TAVRO_CANDIDATE_INSTANCES(float)
#undef TAVRO_CANDIDATE_INSTANCES

}  // namespace Fast::Renderer::DiffuseGi
