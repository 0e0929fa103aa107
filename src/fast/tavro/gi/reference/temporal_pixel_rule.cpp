/*
 * Computes the temporal rule for one pixel and prepares its constants in either precision.
 * AccumulatePixel first estimates the current sample and its variance from a small window, then
 * fetches up to four history records at the reprojected position, and last blends the two with
 * weights that depend on history length and on how strongly the signal changed. The outcome goes
 * into a 16-value record that the next frame reads back by the same slot numbers, so writer and
 * reader must change together. A record with depth 0 in slot 15 counts as no history.
 */
#include "fast/tavro/gi/reference/temporal_pixel_rule.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <type_traits>

#include "fast/tavro/gi/kernels/diffuse_gi_normal_codec.h"
#include "fast/tavro/gi/reference/surface_tests.h"

namespace Fast::Renderer::DiffuseGi {

namespace {

template <typename Real>
Real WindowWeight(std::int32_t d, std::uint32_t tile) {
    // Half weights at both ends make the window cover exactly one tile per axis: tile 4 gives 0.5,
    // 1, 1, 1, 0.5, which sums to 4. Tile 1 has no half, so it takes three equal weights.
    const std::int32_t ad = d < 0 ? -d : d;
    if (tile >= 2) {
        const auto half = static_cast<std::int32_t>(tile / 2);
        return ad < half ? Real(1) : (ad == half ? Real(0.5) : Real(0));
    }
    return ad <= 1 ? Real(1) : Real(0);
}

template <typename Real>
Real MaxZero(Real v) {
    // Removes the small negative values that rounding leaves in a difference of moments; a NaN
    // passes through, since its comparison is false.
    return v < Real(0) ? Real(0) : v;
}

template <typename Real>
RealVec3<Real> Load3(const Real* values, std::uint64_t i) {
    return {values[3 * i], values[3 * i + 1], values[3 * i + 2]};
}

template <typename Real>
RealVec3<Real> Rotate(const TemporalConstants<Real>& k, RealVec3<Real> v) {
    // The matrix is stored row by row. Translation is left out, so the function also serves for
    // normals.
    const Real* r = k.rotation;
    return {r[0] * v.x + r[1] * v.y + r[2] * v.z, r[3] * v.x + r[4] * v.y + r[5] * v.z,
            r[6] * v.x + r[7] * v.y + r[8] * v.z};
}

// The tag of a history record: the identifier or the shading normal's code, stored as the variant does.
template <typename Real>
Real StoreTag(std::uint32_t value) {
    // Converting the number to float would lose bits above 2^24, turning 16777217 into 16777216,
    // so the bits are kept as they are. A double holds every 32-bit value exactly.
    if constexpr (std::is_same_v<Real, float>) {
        return std::bit_cast<float>(value);
    } else {
        return static_cast<double>(value);
    }
}

template <typename Real>
RealVec3<Real> DecodeTag(Real tag) {
    std::uint32_t code = 0;
    if constexpr (std::is_same_v<Real, float>) {
        code = std::bit_cast<std::uint32_t>(tag);
    } else {
        // Converting a NaN or an out-of-range double to an integer is undefined, so such a tag
        // yields a zero normal, which the smoothness test rejects.
        if (!(tag >= 0.0 && tag <= 4294967295.0)) return {};
        code = static_cast<std::uint32_t>(tag);
    }
    const std::array<float, 3> n = DecodeDiffuseGiNormal(code);
    return {static_cast<Real>(n[0]), static_cast<Real>(n[1]), static_cast<Real>(n[2])};
}

template <typename Real>
void WriteNeutral(Real* h) {
    // Depth 0 in slot 15 keeps later frames from using the record. Accessibility, its second
    // moment and both variance factors get 1, their values for an unoccluded pixel with no
    // averaging.
    std::fill(h, h + 16, Real(0));
    h[4] = h[5] = Real(1);
    h[8] = h[9] = Real(1);
}

}  // namespace

TemporalConstants<double> TemporalConstantsF64(const TemporalFrame& f, const TemporalSettings& s,
                                               const TemporalHistoryState::Plan& plan) {
    TemporalConstants<double> k;
    k.width = f.width;
    k.height = f.height;
    k.reset = plan.reset != 0;
    k.shading = s.shadingNormals != 0;
    // Limits the tile to 1, 2, 4 or 8 pixels.
    k.tile = 1u << std::min<std::uint32_t>(s.tileLog2, 3);
    // At least 1, so that even a tile of one pixel has a 3 x 3 window to estimate variance from.
    k.radius = static_cast<std::int32_t>(std::max<std::uint32_t>(k.tile / 2, 1));
    // With a one-pixel tile the window supplies the variance only, and the pixel keeps its own
    // sample.
    k.reconstruct = s.reconstruct != 0 && s.tileLog2 != 0;
    k.flow = f.previousFromTransform == 1;
    k.ids = !f.surfaceIds.empty();
    for (int c = 0; c < 3; ++c) {
        k.viewX[c] = f.uvToRay[c];
        k.viewY[c] = f.uvToRay[3 + c];
        k.prevX[c] = plan.previousUvToRay[c];
        k.prevY[c] = plan.previousUvToRay[3 + c];
        k.translation[c] = f.currentToPrevious.translation[c];
    }
    for (int c = 0; c < 9; ++c) k.rotation[c] = f.currentToPrevious.rotation[c];
    // The rule adds motion to the current position to find the previous one, so vectors of the
    // opposite direction are negated.
    const double sign = f.motionDirection == kMotionCurrentToPrevious ? 1.0 : -1.0;
    const bool fractions = f.motionUnits == kMotionViewportFractions;
    // Brings motion to pixels: a fraction of 0.01 in a viewport 1920 wide becomes 19.2.
    k.motion[0] = sign * (fractions ? static_cast<double>(f.width) : 1.0);
    k.motion[1] = sign * (fractions ? static_cast<double>(f.height) : 1.0);
    // Adds the change of jitter between the two frames. On a reset it is skipped, as the
    // reprojection that would use it does not run.
    if (f.jitterInMotion == kJitterInMotion && plan.reset == 0) {
        k.motion[2] = plan.previousJitter[0] - f.jitter[0];
        k.motion[3] = plan.previousJitter[1] - f.jitter[1];
    }
    k.alphaMin = s.alphaMin;
    k.varianceFrames = s.varianceFrames;
    k.exposure = plan.exposureRatio;
    k.inverseAlphaMin = 1.0 / s.alphaMin;
    k.changeLow = s.changeLow;
    k.changeHigh = s.changeHigh;
    k.floorJ = s.changeFloorJ;
    k.floorA = s.changeFloorA;
    k.sine = s.planeSine;
    k.depth = s.planeDepth;
    k.cosn = s.normalCos;
    k.ratio = k.shading ? s.hardEdgeRatio : 0.0;
    k.movingFlow = s.movingFlow;
    k.movingDepth = s.movingDepth;
    k.movingConfidence = s.movingConfidence;
    return k;
}

// Unpacks the shader parameter block instead of the frame, so this variant computes with the same
// rounded values as the block holds. Bit 0 of extent.z is the reset and bit 1 the shading normals.
TemporalConstants<float> TemporalConstantsF32(const TemporalShaderParams& p) {
    TemporalConstants<float> k;
    k.width = p.extent.x;
    k.height = p.extent.y;
    k.reset = (p.extent.z & 1u) != 0;
    k.shading = (p.extent.z & 2u) != 0;
    k.radius = static_cast<std::int32_t>(p.extent.w);
    k.tile = p.modes.x;
    k.reconstruct = p.modes.y != 0;
    k.flow = p.modes.z != 0;
    k.ids = p.modes.w != 0;
    const auto row = [](float* out, const ShaderVec4& v) {
        out[0] = v.x;
        out[1] = v.y;
        out[2] = v.z;
    };
    row(k.viewX, p.view_x);
    row(k.viewY, p.view_y);
    row(k.prevX, p.prev_x);
    row(k.prevY, p.prev_y);
    row(k.rotation, p.rot0);
    row(k.rotation + 3, p.rot1);
    row(k.rotation + 6, p.rot2);
    // The fourth component of each rotation row carries the translation.
    k.translation[0] = p.rot0.w;
    k.translation[1] = p.rot1.w;
    k.translation[2] = p.rot2.w;
    k.motion[0] = p.motion.x;
    k.motion[1] = p.motion.y;
    k.motion[2] = p.motion.z;
    k.motion[3] = p.motion.w;
    k.alphaMin = p.accumulate.x;
    k.varianceFrames = p.accumulate.y;
    k.exposure = p.accumulate.z;
    k.inverseAlphaMin = p.accumulate.w;
    k.changeLow = p.change.x;
    k.changeHigh = p.change.y;
    k.floorJ = p.change.z;
    k.floorA = p.change.w;
    k.sine = p.geometry.x;
    k.depth = p.geometry.y;
    k.cosn = p.geometry.z;
    k.ratio = p.geometry.w;
    k.movingFlow = p.moving.x;
    k.movingDepth = p.moving.y;
    k.movingConfidence = p.moving.z;
    return k;
}

// Processes pixel (x, y). It reads neighbours from the frame and the old history, but writes only
// entry i of the outputs, which lets pixels run in parallel. The bits of flags are 1 receiver, 2
// written, 4 history accepted, 8 moving, 16 current sample valid and 32 change-driven.
template <typename Real>
void AccumulatePixel(const TemporalConstants<Real>& k, const TemporalBuffers<Real>& b, std::uint32_t x,
                     std::uint32_t y) {
    const std::uint32_t width = k.width, height = k.height;
    const Real fw = static_cast<Real>(width), fh = static_cast<Real>(height);
    const std::uint64_t i = static_cast<std::uint64_t>(y) * width + x;
    TemporalPixel& out = b.pixels[i];
    // Result and identifier are set to their defaults first, so the early returns below leave
    // nothing from an earlier use.
    out = TemporalPixel{};
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    out.reprojected = {nan, nan};
    Real* history = b.historyOut + 16 * i;
    b.idsOut[i] = 0;
    const RealVec3<Real> n = Load3(b.normals, i);
    const Real z = b.depth[i];
    if (!IsReceiver(n, z)) {
        WriteNeutral(history);
        return;
    }
    out.receiver = true;
    std::uint32_t flags = 1;
    // The ray through the pixel centre has z = -1, so scaling it by the positive depth puts the
    // surface at view-space z = -depth.
    const RealVec3<Real> pos = MapRay(k.viewX, k.viewY, static_cast<Real>(x) + Real(0.5),
                                      static_cast<Real>(y) + Real(0.5), fw, fh) * z;
    const bool m8 = k.shading;
    const RealVec3<Real> sn = m8 && b.shading != nullptr ? Load3(b.shading, i) : RealVec3<Real>{};

    // Current sample over the rotation tile's window.
    Real sw = 0, sw2 = 0, srgb[3] = {}, sa = 0, sl = 0, sl2 = 0, sa2 = 0;
    for (std::int32_t dy = -k.radius; dy <= k.radius; ++dy) {
        for (std::int32_t dx = -k.radius; dx <= k.radius; ++dx) {
            const Real w = WindowWeight<Real>(dx, k.tile) * WindowWeight<Real>(dy, k.tile);
            if (!(w > Real(0))) continue;
            // Signed 64-bit coordinates let a window at column 0 reach -1 and be refused, where
            // unsigned arithmetic would wrap.
            const std::int64_t qx = std::int64_t{x} + dx, qy = std::int64_t{y} + dy;
            if (qx < 0 || qy < 0 || qx >= width || qy >= height) continue;
            const std::uint64_t j = static_cast<std::uint64_t>(qy) * width + static_cast<std::uint64_t>(qx);
            const RealVec3<Real> nq = Load3(b.normals, j);
            const Real zq = b.depth[j];
            if (!IsReceiver(nq, zq)) continue;
            // The centre is the reference surface and needs no test against itself.
            if (dx != 0 || dy != 0) {
                const RealVec3<Real> pq = MapRay(k.viewX, k.viewY, static_cast<Real>(qx) + Real(0.5),
                                                 static_cast<Real>(qy) + Real(0.5), fw, fh) * zq;
                bool same = Compatible(pos, n, z, pq, nq, k.sine, k.depth, k.cosn);
                // A neighbour on another face still counts if shading normals say the edge between
                // them is smooth, so that faceted curved surfaces do not split the window.
                if (!same && m8) {
                    const RealVec3<Real> sq = b.shading != nullptr ? Load3(b.shading, j) : RealVec3<Real>{};
                    same = SmoothCrease(pos, n, sn, z, pq, nq, sq, k.sine, k.depth, k.cosn, k.ratio);
                }
                if (!same) continue;
            }
            const Real* rq = b.raw + 4 * j;
            // One non-finite channel drops the whole sample; otherwise it would spoil every sum.
            if (!Finite1(rq[0]) || !Finite1(rq[1]) || !Finite1(rq[2]) || !Finite1(rq[3])) continue;
            const Real l = Luma3(rq[0], rq[1], rq[2]);
            sw += w;
            sw2 += w * w;
            for (int c = 0; c < 3; ++c) srgb[c] += w * rq[c];
            sa += w * rq[3];
            sl += w * l;
            sl2 += w * l * l;
            sa2 += w * rq[3] * rq[3];
        }
    }
    const Real* own = b.raw + 4 * i;
    // The pixel's own sample must be finite even if its neighbours could supply a mean.
    const bool valid = Finite1(own[0]) && Finite1(own[1]) && Finite1(own[2]) && Finite1(own[3]) && sw > Real(0);
    Real cur[3] = {}, curA = 1, vl = 0, vaSpatial = 0;
    if (valid) {
        flags |= 16;
        const Real meanL = sl / sw, meanA = sa / sw;
        // Variance as the mean of squares minus the square of the mean.
        vl = MaxZero(sl2 / sw - meanL * meanL);
        vaSpatial = MaxZero(sa2 / sw - meanA * meanA);
        if (k.reconstruct) {
            for (int c = 0; c < 3; ++c) cur[c] = srgb[c] / sw;
            curA = meanA;
            // Averaging shrinks the variance by the sum of squared weights over the squared sum.
            // For tile 2 with all samples used, the weights sum to 4 and their squares to 2.25, so
            // the factor is 2.25 / 16, about 0.14.
            const Real f = sw2 / (sw * sw);
            vl *= f;
            vaSpatial *= f;
        } else {
            for (int c = 0; c < 3; ++c) cur[c] = own[c];
            curA = own[3];
        }
    }

    // Reprojected history.
    bool accepted = false, moving = false;
    Real hj[3] = {}, hm2 = 0, ha = 0, ha2 = 0, hn = 0, hna = 0, hv = 1, hva = 1, confidence = 1;
    const std::uint32_t id = k.ids ? b.ids[i] : 0u;
    if (!k.reset) {
        const Real mx = b.motion[2 * i], my = b.motion[2 * i + 1];
        // Non-finite motion rules out history for this pixel.
        bool expected = Finite1(mx) && Finite1(my);
        RealVec3<Real> pp;
        if (!k.flow) {
            pp = Load3(b.previous, i);
            expected = expected && Finite1(pp.x) && Finite1(pp.y) && Finite1(pp.z);
        } else {
            // Where a surface that moves only with the rigid transform was in the previous view.
            pp = Rotate(k, pos) + RealVec3<Real>{k.translation[0], k.translation[1], k.translation[2]};
        }
        const RealVec3<Real> np = Rotate(k, n);
        const RealVec3<Real> sp = Rotate(k, sn);
        // With identifiers in use, the tag slot holds an identifier and not a normal, so it must
        // not be decoded as one.
        const bool historyShading = m8 && !k.ids;
        const Real qx = static_cast<Real>(x) + Real(0.5) + mx * k.motion[0] + k.motion[2];
        const Real qy = static_cast<Real>(y) + Real(0.5) + my * k.motion[1] + k.motion[3];
        out.reprojected = {static_cast<double>(qx), static_cast<double>(qy)};
        // The expected point must lie in front of the previous camera, where view z is negative;
        // the depth is then its negated z.
        if (expected && pp.z < Real(0) && Finite1(qx) && Finite1(qy)) {
            const Real zexp = -pp.z;
            if (k.flow) {
                // Projects the expected point through the previous camera by inverting the 2 x 2
                // part of its ray map, giving the pixel where a static surface would have been.
                const Real tx = pp.x / zexp - k.prevX[2];
                const Real ty = pp.y / zexp - k.prevY[2];
                const Real det = k.prevX[0] * k.prevY[1] - k.prevX[1] * k.prevY[0];
                const Real su = (k.prevY[1] * tx - k.prevX[1] * ty) / det * fw;
                const Real sv = (-k.prevY[0] * tx + k.prevX[0] * ty) / det * fh;
                const Real ex = su - qx, ey = sv - qy;
                // The surface counts as moving when its motion vector misses that static position
                // by more than the threshold. Both sides are squared, which avoids a root.
                moving = ex * ex + ey * ey > k.movingFlow * k.movingFlow;
            }
            const Real tapConfidence = moving ? k.movingConfidence : Real(1);
            // Records belong to pixel centres, hence the half-pixel shift: a position of 10.75
            // gives 10.25, so column 10 gets weight 0.75 and column 11 gets 0.25.
            const Real bx = qx - Real(0.5), by = qy - Real(0.5);
            const Real x0 = std::floor(bx), y0 = std::floor(by);
            const Real fx = bx - x0, fy = by - y0;
            // Keeps the conversion to 32-bit integers in range; beyond it the reported base tap
            // stays 0.
            if (std::fabs(x0) < Real(1e9) && std::fabs(y0) < Real(1e9)) {
                out.baseTap = {static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0)};
            }
            Real wsum = 0, suma[4] = {}, sumb[4] = {}, sumc[2] = {};
            for (int row = 0; row < 2; ++row) {
                for (int col = 0; col < 2; ++col) {
                    const Real w = (col == 0 ? Real(1) - fx : fx) * (row == 0 ? Real(1) - fy : fy);
                    if (!(w > Real(0))) continue;
                    const Real tfx = x0 + static_cast<Real>(col), tfy = y0 + static_cast<Real>(row);
                    // The bounds are tested in floating point because converting a negative value
                    // to unsigned is undefined.
                    if (tfx < Real(0) || tfy < Real(0) || tfx >= fw || tfy >= fh) continue;
                    const std::uint64_t t = static_cast<std::uint64_t>(tfy) * width + static_cast<std::uint64_t>(tfx);
                    const Real* h = b.historyIn + 16 * t;
                    const Real zh = h[15];
                    if (!(zh > Real(0)) || !Finite1(zh)) continue;
                    const std::uint32_t stored = b.idsIn[t];
                    // A tap is refused only when both identifiers are known and differ; if either
                    // is 0, geometry alone decides.
                    if (k.ids && id != 0 && stored != 0 && id != stored) continue;
                    const RealVec3<Real> nh{h[12], h[13], h[14]};
                    const RealVec3<Real> xh =
                        MapRay(k.prevX, k.prevY, tfx + Real(0.5), tfy + Real(0.5), fw, fh) * zh;
                    bool pass;
                    // For a moving surface the position from the rigid transform is not where it
                    // was, so the plane test gives way to a comparison of relative depth and
                    // normals.
                    if (moving) {
                        pass = std::fabs(zh - zexp) <= k.movingDepth * zexp && DotR(nh, np) >= k.cosn;
                    } else {
                        // The plane passes through the expected point but uses the stored normal;
                        // the rotated current normal is checked against it.
                        pass = Compatible(pp, nh, zexp, xh, np, k.sine, k.depth, k.cosn);
                    }
                    // Second chance across a smooth edge, using the shading normal that the
                    // previous frame stored in the tag slot.
                    if (!pass && historyShading) {
                        const RealVec3<Real> sh = DecodeTag(h[11]);
                        if (moving) {
                            pass = std::fabs(zh - zexp) <= k.movingDepth * zexp &&
                                   SmoothNormals(np, sp, nh, sh, k.cosn, k.ratio);
                        } else {
                            pass = SmoothCrease(pp, np, sp, zexp, xh, nh, sh, k.sine, k.depth, k.cosn, k.ratio);
                        }
                    }
                    // The ten averaged slots must all be finite, since one bad value would persist
                    // in the history from frame to frame.
                    bool finite = Finite1(h[8]) && Finite1(h[9]);
                    for (int c = 0; c < 8; ++c) finite = finite && Finite1(h[c]);
                    if (!pass || !finite) continue;
                    // Column 1 of row 1 sets bit 3, value 8.
                    out.tapMask |= 1u << (col + 2 * row);
                    wsum += w;
                    for (int c = 0; c < 4; ++c) {
                        suma[c] += w * h[c];
                        sumb[c] += w * h[4 + c];
                    }
                    sumc[0] += w * h[8];
                    sumc[1] += w * h[9];
                }
            }
            // Dividing by the accepted weight keeps the level right when some taps were refused: a
            // lone tap of weight 0.25 counts in full.
            if (wsum > Real(0)) {
                accepted = true;
                flags |= 4;
                if (moving) flags |= 8;
                confidence = tapConfidence;
                const Real exposure = k.exposure;
                // Limits how long a history may claim to be. A minimum weight of 0.05 allows 20
                // frames, and a confidence of 0.5 halves that to 10, so moving surfaces adapt
                // faster.
                const Real cap = confidence * k.inverseAlphaMin;
                for (int c = 0; c < 3; ++c) hj[c] = suma[c] / wsum * exposure;
                // The second moment scales with the square of exposure: at a ratio of 2 the mean
                // doubles and this grows fourfold. Accessibility has no exposure.
                hm2 = suma[3] / wsum * exposure * exposure;
                ha = sumb[0] / wsum;
                ha2 = sumb[1] / wsum;
                hn = std::min(sumb[2] / wsum, cap);
                hna = std::min(sumb[3] / wsum, cap);
                hv = sumc[0] / wsum;
                hva = sumc[1] / wsum;
            }
        }
    }

    // Blend weights.
    constexpr Real inf = std::numeric_limits<Real>::infinity();
    // Weights of 1 take the current sample alone, which is what a pixel without history needs.
    Real alpha = 1, alphaA = 1, zJ = 0, zA = 0;
    const Real cl = Luma3(cur[0], cur[1], cur[2]);
    // Maps a change score to a weight. With limits 2 and 4 a score of 3 gives 0.5, and an infinite
    // score gives 1.
    const auto ramp = [&](Real score) {
        return std::clamp((score - k.changeLow) / (k.changeHigh - k.changeLow), Real(0), Real(1));
    };
    if (accepted && valid) {
        // A weight of 1 / (length + 1) forms a plain running mean, for instance 1/4 after three
        // frames, until the minimum weight takes over.
        const Real base = std::max(k.alphaMin, Real(1) / (hn + Real(1)));
        const Real hl = Luma3(hj[0], hj[1], hj[2]);
        // A short history has no dependable variance over time, so the spatial estimate of the
        // window is used until enough frames are in.
        const Real s2 = hn >= k.varianceFrames ? MaxZero(hm2 - hl * hl) : vl;
        const Real changeFloor = k.floorJ * std::max(cl, hl);
        // The variance of the difference adds that of the current sample to that of the history
        // mean, which is hv times as large. The floor scales with brightness, so tiny differences
        // in a noise-free signal do not score as change.
        const Real den2 = s2 * (Real(1) + hv) + changeFloor * changeFloor;
        const Real diff = std::fabs(cl - hl);
        // With neither variance nor floor, any difference counts as full change, and equal values
        // score 0 instead of dividing zero by zero.
        zJ = den2 > Real(0) ? diff / std::sqrt(den2) : (diff > Real(0) ? inf : Real(0));
        const Real rise = ramp(zJ);
        alpha = std::max(base, rise);
        // Records that the illumination weight came from the change score; accessibility has no
        // such flag.
        if (rise > base) flags |= 32;
        const Real baseA = std::max(k.alphaMin, Real(1) / (hna + Real(1)));
        const Real s2a = hna >= k.varianceFrames ? MaxZero(ha2 - ha * ha) : vaSpatial;
        const Real floorA = k.floorA * std::max(curA, ha);
        const Real den2a = s2a * (Real(1) + hva) + floorA * floorA;
        const Real diffA = std::fabs(curA - ha);
        zA = den2a > Real(0) ? diffA / std::sqrt(den2a) : (diffA > Real(0) ? inf : Real(0));
        alphaA = std::max(baseA, ramp(zA));
    }

    Real jNew[3], m2New, vNew, nNew, aNew, a2New, vaNew, naNew;
    if (valid) {
        for (int c = 0; c < 3; ++c) jNew[c] = hj[c] + alpha * (cur[c] - hj[c]);
        m2New = hm2 + alpha * (cl * cl - hm2);
        // Tracks the variance of the mean relative to one sample: a factor of 1 blended with
        // weight 0.5 gives 0.25 + 0.25 = 0.5.
        vNew = (Real(1) - alpha) * (Real(1) - alpha) * hv + alpha * alpha;
        // The length follows from the weight actually used. Length 3 blended at 1/4 becomes 4,
        // while a full change with weight 1 sets it back to 1 and averaging starts over.
        nNew = Real(1) / alpha;
        aNew = ha + alphaA * (curA - ha);
        a2New = ha2 + alphaA * (curA * curA - ha2);
        vaNew = (Real(1) - alphaA) * (Real(1) - alphaA) * hva + alphaA * alphaA;
        naNew = Real(1) / alphaA;
    } else if (accepted) {
        // Without a valid current sample, the accepted history is carried on unchanged and
        // reported with weight 0.
        alpha = 0;
        alphaA = 0;
        for (int c = 0; c < 3; ++c) jNew[c] = hj[c];
        m2New = hm2;
        vNew = hv;
        nNew = hn;
        aNew = ha;
        a2New = ha2;
        vaNew = hva;
        naNew = hna;
    } else {
        // Neither source is usable: the pixel stays a receiver, but it is not marked as written
        // and leaves no history.
        WriteNeutral(history);
        return;
    }
    const Real lNew = Luma3(jNew[0], jNew[1], jNew[2]);
    // The output variance switches to the temporal moments once the new length suffices, by the
    // same threshold as the blend.
    const Real s2Out = nNew >= k.varianceFrames ? MaxZero(m2New - lNew * lNew) : vl;
    const Real s2aOut = naNew >= k.varianceFrames ? MaxZero(a2New - aNew * aNew) : vaSpatial;

    Real tag = 0;
    if (k.ids) {
        tag = StoreTag<Real>(id);
    } else if (m8) {
        // With no identifiers in use, the tag keeps the shading normal for the next frame's
        // smooth-edge test.
        tag = StoreTag<Real>(EncodeDiffuseGiNormal(static_cast<float>(sn.x), static_cast<float>(sn.y),
                                                   static_cast<float>(sn.z)));
    }
    flags |= 2;
    b.idsOut[i] = id;
    // Normal and depth are those of the current surface, not blended ones, because the next frame
    // tests its reprojection against this surface.
    const Real record[16] = {jNew[0], jNew[1], jNew[2], m2New, aNew, a2New, nNew, naNew,
                             vNew,    vaNew,   confidence, tag, n.x,  n.y,   n.z,  z};
    std::copy(record, record + 16, history);

    out.written = true;
    out.historyAccepted = (flags & 4) != 0;
    out.moving = (flags & 8) != 0;
    out.currentValid = (flags & 16) != 0;
    out.changeDriven = (flags & 32) != 0;
    for (int c = 0; c < 3; ++c) {
        out.illumination[c] = static_cast<double>(jNew[c]);
        out.currentIllumination[c] = static_cast<double>(cur[c]);
    }
    out.accessibility = static_cast<double>(aNew);
    out.currentAccessibility = static_cast<double>(curA);
    // Per-sample variance times the averaging factor gives the variance of the accumulated value.
    out.varianceJ = static_cast<double>(s2Out * vNew);
    out.varianceA = static_cast<double>(s2aOut * vaNew);
    out.alpha = static_cast<double>(alpha);
    out.alphaA = static_cast<double>(alphaA);
    out.historyLength = static_cast<double>(nNew);
    out.historyLengthA = static_cast<double>(naNew);
    out.changeScoreJ = static_cast<double>(zJ);
    out.changeScoreA = static_cast<double>(zA);
    out.confidence = static_cast<double>(confidence);
}

// The template body is visible in this file alone, so both precisions must be instantiated here
// for other files to link.
template void AccumulatePixel<double>(const TemporalConstants<double>&, const TemporalBuffers<double>&, std::uint32_t,
                                      std::uint32_t);
template void AccumulatePixel<float>(const TemporalConstants<float>&, const TemporalBuffers<float>&, std::uint32_t,
                                     std::uint32_t);

}  // namespace Fast::Renderer::DiffuseGi
