/*
 * Smooths illumination and accessibility with an edge-aware 5x5 kernel whose taps move twice as
 * far apart at each level. FilterImage checks the input and picks the precision; FilterImageT
 * packs it into flat arrays, runs FilterLevel once per level and swaps the input and output
 * buffers in between. FilterPixel averages the taps that lie on a matching surface, weighting them
 * by how far their values differ relative to the expected noise. It filters the variances along
 * with the values, so each level judges differences by the noise left after the one before.
 * MakeFilterInput builds the input from a temporal result.
 */
#include "fast/tavro/gi/reference/spatial_filter.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

#include "fast/tavro/gi/diffuse_gi_shader_params.h"
#include "fast/tavro/gi/diffuse_gi_validation.h"
#include "fast/tavro/gi/reference/parallel_rows.h"
#include "fast/tavro/gi/reference/surface_tests.h"

namespace Fast::Renderer::DiffuseGi {

namespace {

// The level's constants in the filter's precision.
template <typename Real>
struct FilterConstants {
    Real viewX[3] = {}, viewY[3] = {};
    Real sigma = 0, epsilon = 0, sine = 0, depth = 0, cosn = 0, ratio = 0;
    bool shading = false;
};

// The float filter takes its constants from the packed shader parameters, so both work from the
// same rounded values; the double filter reads the settings directly. The tap spacing does not
// come from here but is passed to FilterPixel as step.
template <typename Real>
FilterConstants<Real> ConstantsOf(const FilterInput& input, const FilterSettings& s) {
    FilterConstants<Real> k;
    if constexpr (std::is_same_v<Real, float>) {
        const FilterShaderParams p = MakeFilterShaderParams(input, s, 0);
        k.viewX[0] = p.view_x.x;
        k.viewX[1] = p.view_x.y;
        k.viewX[2] = p.view_x.z;
        k.viewY[0] = p.view_y.x;
        k.viewY[1] = p.view_y.y;
        k.viewY[2] = p.view_y.z;
        k.sigma = p.weights.x;
        k.epsilon = p.weights.y;
        k.sine = p.weights.z;
        k.depth = p.weights.w;
        k.cosn = p.normals.x;
        k.ratio = p.normals.y;
        k.shading = p.normals.z != 0.0f;
    } else {
        // uvToRay holds the three x coefficients of the view ray first, then the three y
        // coefficients.
        for (int c = 0; c < 3; ++c) {
            k.viewX[c] = input.uvToRay[c];
            k.viewY[c] = input.uvToRay[3 + c];
        }
        k.sigma = s.luminanceSigma;
        k.epsilon = s.relativeEpsilon;
        k.sine = s.planeSine;
        k.depth = s.planeDepth;
        k.cosn = s.normalCos;
        k.shading = s.shadingNormals != 0;
        // With shading normals off the ratio is zeroed, and FilterPixel never calls SmoothCrease.
        k.ratio = k.shading ? s.hardEdgeRatio : 0.0;
    }
    return k;
}

// Falls from 1 as exp(-distance / den). Equal values get full weight even when den is 0, so the
// centre tap always counts; any real difference with den = 0 gets weight 0 instead of a division
// by zero.
template <typename Real>
Real EdgeWeight(Real distance, Real den) {
    if (!(distance > Real(0))) return Real(1);
    return den > Real(0) ? std::exp(-distance / den) : Real(0);
}

template <typename Real>
bool Finite4(const Real* c) {
    return Finite1(c[0]) && Finite1(c[1]) && Finite1(c[2]) && Finite1(c[3]);
}

// Views into buffers owned by FilterImageT. The input and output arrays must be distinct, because
// neighbouring pixels still read the input while results are written.
template <typename Real>
struct FilterArrays {
    std::uint32_t width = 0, height = 0;
    const Real* geometry = nullptr;  // normal xyz, depth
    const Real* shading = nullptr;   // 3 per pixel
    const Real* colour = nullptr;    // J rgb, A
    const Real* variance = nullptr;  // J, A
    Real* colourOut = nullptr;
    Real* varianceOut = nullptr;
};

template <typename Real>
void FilterPixel(const FilterConstants<Real>& k, const FilterArrays<Real>& a, std::int64_t step, std::uint32_t x,
                 std::uint32_t y) {
    const std::uint32_t width = a.width, height = a.height;
    const Real fw = static_cast<Real>(width), fh = static_cast<Real>(height);
    const std::uint64_t i = static_cast<std::uint64_t>(y) * width + x;
    const Real* g = a.geometry + 4 * i;
    const Real* c = a.colour + 4 * i;
    const Real* v = a.variance + 2 * i;
    Real* co = a.colourOut + 4 * i;
    Real* vo = a.varianceOut + 2 * i;
    const RealVec3<Real> n{g[0], g[1], g[2]};
    // A pixel without a surface or with a non-finite value gets neutral output: black,
    // accessibility 1, zero variance. Both this path and the normal one write every output
    // component, so stale data in the swapped buffers never survives.
    if (!IsReceiver(n, g[3]) || !Finite4(c) || !Finite1(v[0]) || !Finite1(v[1])) {
        co[0] = co[1] = co[2] = Real(0);
        co[3] = Real(1);
        vo[0] = vo[1] = Real(0);
        return;
    }
    // Position from the ray through the pixel centre, scaled by depth. Neighbours are rebuilt the
    // same way, so the surface tests compare points in one space.
    const RealVec3<Real> pos = MapRay(k.viewX, k.viewY, static_cast<Real>(x) + Real(0.5),
                                      static_cast<Real>(y) + Real(0.5), fw, fh) * g[3];
    const RealVec3<Real> sc = a.shading != nullptr ? RealVec3<Real>{a.shading[3 * i], a.shading[3 * i + 1],
                                                                    a.shading[3 * i + 2]}
                                                   : RealVec3<Real>{};
    // Binomial weights 1/16, 4/16, 6/16, 4/16, 1/16. They sum to 1, but skipped taps and edge
    // weights reduce the total, hence the division by the weight sums at the end.
    constexpr Real kernel[5] = {Real(0.0625), Real(0.25), Real(0.375), Real(0.25), Real(0.0625)};
    Real wjSum = 0, rgbSum[3] = {}, wj2Var = 0, waSum = 0, aSum = 0, wa2Var = 0;
    const Real centreLuma = Luma3(c[0], c[1], c[2]);
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            // Signed 64-bit coordinates let taps left of or above the image go negative and be
            // rejected. At step 4 the offsets are -8, -4, 0, 4 and 8. Taps outside are dropped,
            // not clamped, so border pixels are not counted twice.
            const std::int64_t qx = std::int64_t{x} + dx * step, qy = std::int64_t{y} + dy * step;
            if (qx < 0 || qy < 0 || qx >= width || qy >= height) continue;
            const std::uint64_t j = static_cast<std::uint64_t>(qy) * width + static_cast<std::uint64_t>(qx);
            const Real* gq = a.geometry + 4 * j;
            const RealVec3<Real> nq{gq[0], gq[1], gq[2]};
            if (!IsReceiver(nq, gq[3])) continue;
            // The centre skips the surface tests and so always contributes its kernel weight of
            // 0.375 * 0.375 = 0.140625, which keeps both weight sums above zero.
            if (dx != 0 || dy != 0) {
                const RealVec3<Real> pq = MapRay(k.viewX, k.viewY, static_cast<Real>(qx) + Real(0.5),
                                                 static_cast<Real>(qy) + Real(0.5), fw, fh) * gq[3];
                bool same = Compatible(pos, n, g[3], pq, nq, k.sine, k.depth, k.cosn);
                // Second chance for a neighbour that fails the geometric test: with shading
                // normals on, SmoothCrease decides from both kinds of normal whether the two
                // pixels may still be blended.
                if (!same && k.shading) {
                    const RealVec3<Real> sq = a.shading != nullptr
                                                  ? RealVec3<Real>{a.shading[3 * j], a.shading[3 * j + 1],
                                                                   a.shading[3 * j + 2]}
                                                  : RealVec3<Real>{};
                    same = SmoothCrease(pos, n, sc, g[3], pq, nq, sq, k.sine, k.depth, k.cosn, k.ratio);
                }
                if (!same) continue;
            }
            const Real* cq = a.colour + 4 * j;
            const Real* vq = a.variance + 2 * j;
            // One non-finite tap would spread through the sums to the whole result, so it is left
            // out entirely.
            if (!Finite4(cq) || !Finite1(vq[0]) || !Finite1(vq[1])) continue;
            const Real hk = kernel[dx + 2] * kernel[dy + 2];
            // Absolute differences are taken per channel before weighting, so opposite changes in
            // two channels add up rather than cancel.
            const Real dc = Real(0.2126) * std::fabs(cq[0] - c[0]) + Real(0.7152) * std::fabs(cq[1] - c[1]) +
                            Real(0.0722) * std::fabs(cq[2] - c[2]);
            // The summed variances are the variance of the difference of two independent values,
            // so the root is its expected size. The epsilon term adds a share of the mean
            // brightness, so differences still pass when the variance is zero. With sigma 2,
            // variances 0.02 and 0.02, epsilon 0.1 and both lumas 1, den is 0.4 + 0.1 = 0.5, and a
            // difference of 0.5 gets exp(-1), about 0.37.
            const Real den = k.sigma * std::sqrt(std::max(v[0] + vq[0], Real(0))) +
                             k.epsilon * (centreLuma + Luma3(cq[0], cq[1], cq[2])) / Real(2);
            const Real wj = hk * EdgeWeight(dc, den);
            // Accessibility has its own tolerance and weight, so an edge in illumination alone
            // does not stop it from being smoothed.
            const Real denA = k.sigma * std::sqrt(std::max(v[1] + vq[1], Real(0))) + k.epsilon * (c[3] + cq[3]) / Real(2);
            const Real wa = hk * EdgeWeight(std::fabs(cq[3] - c[3]), denA);
            wjSum += wj;
            for (int ch = 0; ch < 3; ++ch) rgbSum[ch] += wj * cq[ch];
            wj2Var += wj * wj * vq[0];
            waSum += wa;
            aSum += wa * cq[3];
            wa2Var += wa * wa * vq[1];
        }
    }
    for (int ch = 0; ch < 3; ++ch) co[ch] = rgbSum[ch] / wjSum;
    co[3] = aSum / waSum;
    // Variance of a weighted mean of independent values: squared weights over the squared weight
    // sum. Four equal taps of variance 1 give 4 / 16 = 0.25.
    vo[0] = wj2Var / (wjSum * wjSum);
    vo[1] = wa2Var / (waSum * waSum);
}

// Every row of one level, from a function of this file so the closure over its types stays internal.
template <typename Real>
void FilterLevel(const FilterConstants<Real>& k, const FilterArrays<Real>& a, std::int64_t step,
                 std::uint32_t threads) {
    // Each row writes only its own output pixels and reads only the input buffers, so rows can run
    // in any order.
    ParallelRows(a.height, threads, [&](std::uint32_t, std::uint32_t y) {
        for (std::uint32_t x = 0; x < a.width; ++x) FilterPixel(k, a, step, x, y);
    });
}

bool InputFits(const FilterInput& input, const FilterSettings& settings) {
    const std::uint64_t n = static_cast<std::uint64_t>(input.width) * input.height;
    if (n == 0) return false;
    // The validator returns a message, empty when the settings are valid. The size of
    // shadingNormals is not checked here because FilterImageT replaces a missing or mis-sized
    // array with zeros.
    if (*ValidateFilterSettings(settings) != '\0') return false;
    return input.depth.size() == n && input.accessibility.size() == n && input.varianceJ.size() == n &&
           input.varianceA.size() == n && input.normals.size() == 3 * n && input.illumination.size() == 3 * n;
}

}  // namespace

FilterInput MakeFilterInput(const TemporalFrame& frame, const TemporalResult& result) {
    FilterInput in;
    in.width = frame.width;
    in.height = frame.height;
    in.uvToRay = frame.uvToRay;
    const std::uint64_t n = static_cast<std::uint64_t>(frame.width) * frame.height;
    // Pixels the temporal pass did not write keep these defaults: zero depth, normal and variance,
    // black illumination and accessibility 1.
    in.depth.assign(n, 0.0);
    in.normals.assign(3 * n, 0.0);
    in.illumination.assign(3 * n, 0.0);
    in.accessibility.assign(n, 1.0);
    in.varianceJ.assign(n, 0.0);
    in.varianceA.assign(n, 0.0);
    // Shading normals are taken over only when the array covers the whole frame; otherwise the
    // input's array stays empty.
    const bool shading = frame.shadingNormals.size() == 3 * n;
    if (shading) in.shadingNormals.assign(3 * n, 0.0);
    const std::uint64_t count = std::min<std::uint64_t>(n, result.pixels.size());
    for (std::uint64_t i = 0; i < count; ++i) {
        const TemporalPixel& p = result.pixels[i];
        if (!p.written) continue;
        // Depth and normals may be shorter than the frame; entries past their end keep the
        // default.
        if (i < frame.depth.size()) in.depth[i] = frame.depth[i];
        for (int c = 0; c < 3; ++c) {
            if (3 * i + c < frame.normals.size()) in.normals[3 * i + c] = frame.normals[3 * i + c];
            if (shading) in.shadingNormals[3 * i + c] = frame.shadingNormals[3 * i + c];
            in.illumination[3 * i + c] = p.illumination[c];
        }
        in.accessibility[i] = p.accessibility;
        in.varianceJ[i] = p.varianceJ;
        in.varianceA[i] = p.varianceA;
    }
    return in;
}

template <typename Real>
std::vector<FilteredPixel> FilterImageT(const FilterInput& input, const FilterSettings& settings) {
    const std::uint64_t n = static_cast<std::uint64_t>(input.width) * input.height;
    // Everything is converted to Real up front, so the float run works in single precision from
    // its inputs onwards.
    std::vector<Real> geometry(4 * n), colour(4 * n), variance(2 * n);
    std::vector<Real> colourOut(4 * n, Real(0)), varianceOut(2 * n, Real(0));
    std::vector<Real> shading(3 * n, Real(0));
    if (input.shadingNormals.size() == 3 * n) {
        std::copy(input.shadingNormals.begin(), input.shadingNormals.end(), shading.begin());
    }
    for (std::uint64_t i = 0; i < n; ++i) {
        for (int c = 0; c < 3; ++c) {
            geometry[4 * i + c] = static_cast<Real>(input.normals[3 * i + c]);
            colour[4 * i + c] = static_cast<Real>(input.illumination[3 * i + c]);
        }
        geometry[4 * i + 3] = static_cast<Real>(input.depth[i]);
        colour[4 * i + 3] = static_cast<Real>(input.accessibility[i]);
        variance[2 * i] = static_cast<Real>(input.varianceJ[i]);
        variance[2 * i + 1] = static_cast<Real>(input.varianceA[i]);
    }
    const FilterConstants<Real> k = ConstantsOf<Real>(input, settings);
    for (std::uint32_t level = 0; level < settings.levels; ++level) {
        FilterArrays<Real> a;
        a.width = input.width;
        a.height = input.height;
        a.geometry = geometry.data();
        a.shading = shading.data();
        a.colour = colour.data();
        a.variance = variance.data();
        a.colourOut = colourOut.data();
        a.varianceOut = varianceOut.data();
        // Spacing 1, 2, 4, ... per level; the cap at 2^20 keeps the shift within range for large
        // level counts.
        const std::int64_t step = std::int64_t{1} << std::min<std::uint32_t>(level, 20);
        FilterLevel(k, a, step, settings.threads);
        // After the swap, colour and variance hold the newest result, as the next level and the
        // output loop expect. With zero levels they still hold the input.
        std::swap(colour, colourOut);
        std::swap(variance, varianceOut);
    }
    std::vector<FilteredPixel> out(n);
    for (std::uint64_t i = 0; i < n; ++i) {
        const RealVec3<Real> nn{geometry[4 * i], geometry[4 * i + 1], geometry[4 * i + 2]};
        // Pixels without a surface keep the default FilteredPixel, whatever the filter wrote for
        // them.
        if (!IsReceiver(nn, geometry[4 * i + 3])) continue;
        FilteredPixel& p = out[i];
        p.receiver = true;
        for (int c = 0; c < 3; ++c) p.illumination[c] = static_cast<double>(colour[4 * i + c]);
        p.accessibility = static_cast<double>(colour[4 * i + 3]);
        // The raw value stays in accessibility; only this copy is limited to [0, 1].
        p.clampedAccessibility = std::clamp(p.accessibility, 0.0, 1.0);
        p.varianceJ = static_cast<double>(variance[2 * i]);
        p.varianceA = static_cast<double>(variance[2 * i + 1]);
    }
    return out;
}

std::vector<FilteredPixel> FilterImage(const FilterInput& input, const FilterSettings& settings, Precision precision) {
    // An empty vector signals rejected input, while a successful run returns one entry per pixel.
    if (!InputFits(input, settings)) return {};
    if (precision == Precision::F64) return FilterImageT<double>(input, settings);
    return FilterImageT<float>(input, settings);
}

// The template body is defined in this source file, so these instantiations let other translation
// units link to both precisions.
template std::vector<FilteredPixel> FilterImageT<double>(const FilterInput&, const FilterSettings&);
template std::vector<FilteredPixel> FilterImageT<float>(const FilterInput&, const FilterSettings&);

}  // namespace Fast::Renderer::DiffuseGi
