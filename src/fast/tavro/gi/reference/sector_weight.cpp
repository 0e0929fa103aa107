/*
 * Evaluates the section weight in closed form. AnalyticWeight cuts the interval at the edges of
 * the positive lobe and at t = 0, so that neither max(0, ...) nor |sin t| has a kink inside a
 * piece, and sums SliceIntegral over the pieces. The double and float entry points share that
 * template. IntervalWeight first brings an unwrapped interval into [-pi, pi], and Cumulative
 * divides a partial weight by SectionMass.
 */
#include "fast/tavro/gi/reference/sector_weight.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Fast::Renderer::DiffuseGi {

namespace {

template <typename T>
struct Constants;

template <>
struct Constants<double> {
    static constexpr double pi = std::numbers::pi;
    static constexpr double halfPi = std::numbers::pi / 2.0;
    static constexpr double twoPi = 2.0 * std::numbers::pi;
    // Below this the series keeps d - sin d accurate; the double form switches earlier than the kernels.
    static constexpr double seriesLimit = 0.1;
};

template <>
struct Constants<float> {
    static constexpr float pi = 3.1415927f;
    static constexpr float halfPi = 1.5707964f;
    static constexpr float twoPi = 6.2831855f;
    static constexpr float seriesLimit = 0.5f;
};

// d - sin d; `sinD` is sin d, which the caller has already computed.
template <typename T>
T DeltaMinusSin(T d, T sinD) {
    // For small d the subtraction cancels most digits: at d = 0.01 it leaves about 1.67e-7 from
    // two numbers near 0.01. The test needs d >= 0, which the q > p pieces give.
    if (d < Constants<T>::seriesLimit) {
        const T d2 = d * d;
        return d * d2 *
               (T(1) / T(6) -
                d2 * (T(1) / T(120) - d2 * (T(1) / T(5040) - d2 * (T(1) / T(362880) - d2 / T(39916800)))));
    }
    return d - sinD;
}

// Integral of (a cos t + b sin t) sin t over [p, q], on a piece where sin t keeps its sign.
template <typename T>
T SliceIntegral(T a, T b, T p, T q) {
    const T delta = q - p;
    const T sigma = q + p;
    const T sinDelta = std::sin(delta);
    const T halfSigmaSin = std::sin(sigma / T(2));
    // The b term is delta - sin delta cos sigma, with cos sigma written as 1 - 2 sin^2(sigma / 2)
    // so that the cancelling part stays inside DeltaMinusSin.
    return T(0.5) * (b * (DeltaMinusSin(delta, sinDelta) + T(2) * sinDelta * halfSigmaSin * halfSigmaSin) +
                     a * sinDelta * std::sin(sigma));
}

template <typename T>
T AnalyticWeight(T a, T b, T lo, T hi) {
    using C = Constants<T>;
    lo = std::max(lo, -C::pi);
    hi = std::min(hi, C::pi);
    if (!(hi > lo) || !(a * a + b * b > T(0))) return T(0);
    const T gamma = std::atan2(b, a);
    T lobeLow[2];
    T lobeHigh[2];
    int lobes = 0;
    const T low = gamma - C::halfPi;
    const T high = gamma + C::halfPi;
    // The lobe reaches pi/2 to each side of gamma and splits where it crosses +-pi. For a = b =
    // -1, gamma = -3pi/4 and low = -5pi/4, giving [-pi, -pi/4] and [3pi/4, pi].
    if (low < -C::pi) {
        lobeLow[0] = -C::pi;
        lobeHigh[0] = high;
        lobeLow[1] = low + C::twoPi;
        lobeHigh[1] = C::pi;
        lobes = 2;
    } else if (high > C::pi) {
        lobeLow[0] = low;
        lobeHigh[0] = C::pi;
        lobeLow[1] = -C::pi;
        lobeHigh[1] = high - C::twoPi;
        lobes = 2;
    } else {
        lobeLow[0] = low;
        lobeHigh[0] = high;
        lobes = 1;
    }
    T total = T(0);
    for (int l = 0; l < lobes; ++l) {
        // Negative half circle first: sin t < 0 there, so the piece is subtracted.
        for (int side = 0; side < 2; ++side) {
            const T sideLow = side == 0 ? -C::pi : T(0);
            const T sideHigh = side == 0 ? T(0) : C::pi;
            const T p = std::max(std::max(lo, lobeLow[l]), sideLow);
            const T q = std::min(std::min(hi, lobeHigh[l]), sideHigh);
            if (!(q > p)) continue;
            const T piece = SliceIntegral(a, b, p, q);
            total += side == 0 ? -piece : piece;
        }
    }
    return total / C::pi;
}

}  // namespace

double SectorWeightAnalytic(double a, double b, double lo, double hi) { return AnalyticWeight<double>(a, b, lo, hi); }

float SectorWeightAnalyticF32(float a, float b, float lo, float hi) { return AnalyticWeight<float>(a, b, lo, hi); }

double SectionMass(double a, double b) {
    const double r = std::hypot(a, b);
    if (!(r > 0.0)) return 0.0;
    const double gamma = std::fabs(std::atan2(b, a));
    // Folds gamma into [0, pi/2], as the mass is the same for either sign of a or b. (1, 0) gives
    // 1/pi and (0, 1) gives 1/2.
    const double alpha = std::min(std::numbers::pi - gamma, gamma);
    return r / std::numbers::pi * (alpha * std::sin(alpha) + std::cos(alpha));
}

double IntervalWeight(double a, double b, double lo, double hi) {
    constexpr double pi = std::numbers::pi;
    constexpr double twoPi = 2.0 * std::numbers::pi;
    if (!(lo < hi)) return 0.0;
    if (hi - lo >= twoPi) return SectionMass(a, b);
    // Whole turns bring lo into [-pi, pi); hi may still pass pi. For [3, 4], k = 0 and the parts
    // are [3, pi] and [-pi, 4 - 2pi].
    const double k = -twoPi * std::floor((lo + pi) / twoPi);
    if (hi + k <= pi) return SectorWeightAnalytic(a, b, lo + k, hi + k);
    return SectorWeightAnalytic(a, b, lo + k, pi) + SectorWeightAnalytic(a, b, -pi, hi + k - twoPi);
}

double Cumulative(double a, double b, double t) {
    constexpr double pi = std::numbers::pi;
    const double mass = SectionMass(a, b);
    if (!(mass > 0.0)) return 0.0;
    // Numerator and mass come from different formulas, so rounding can push the ratio slightly
    // past 1.
    return std::clamp(SectorWeightAnalytic(a, b, -pi, std::clamp(t, -pi, pi)) / mass, 0.0, 1.0);
}

}  // namespace Fast::Renderer::DiffuseGi
