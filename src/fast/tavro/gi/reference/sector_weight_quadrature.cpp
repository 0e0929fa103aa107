/*
 * Integrates the section weight numerically, independently of the closed form. The interval is cut
 * by Pieces at t = 0 and at the lobe edges, and each piece is integrated with Gauss-Legendre rules
 * of 1, 2, 4, ... points until two successive estimates agree or the point limit is passed. The
 * result sums the pieces but keeps the worst point count and difference, and one failing piece
 * clears converged for the whole interval.
 */
#include "fast/tavro/gi/reference/sector_weight_quadrature.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "fast/tavro/gi/reference/gauss_legendre.h"

namespace Fast::Renderer::DiffuseGi {

namespace {

constexpr double kQuadraturePi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

double FoldQuadratureAngle(double t) {
    const double r = std::remainder(t, kTwoPi);
    // std::remainder can return either end of [-pi, pi]; -pi is moved to pi so that each angle has
    // one representative. 3pi/2 becomes -pi/2.
    return r <= -kQuadraturePi ? r + kTwoPi : r;
}

double Estimate(double a, double b, double mid, double half, std::uint32_t points) {
    const GaussLegendreRule& rule = GaussLegendre(points);
    double sum = 0.0;
    for (std::size_t j = 0; j < rule.nodes.size(); ++j) {
        // Maps a node from [-1, 1] to the piece; the factor half on the returned sum is the
        // Jacobian of that map.
        const double t = rule.nodes[j] * half + mid;
        const double f = std::fabs(std::sin(t)) * std::max(0.0, a * std::cos(t) + b * std::sin(t)) / kQuadraturePi;
        sum += rule.weights[j] * f;
    }
    return half * sum;
}

}  // namespace

void AppendLobeEdges(double a, double b, std::vector<double>& out) {
    if (!(a * a + b * b > 0.0)) return;
    const double gamma = std::atan2(b, a);
    out.push_back(FoldQuadratureAngle(gamma - kQuadraturePi / 2.0));
    out.push_back(FoldQuadratureAngle(gamma + kQuadraturePi / 2.0));
}

std::vector<double> Pieces(double lo, double hi, const std::vector<double>& breakpoints) {
    std::vector<double> pieces{lo, hi};
    for (double c : breakpoints)
        if (lo < c && c < hi) pieces.push_back(c);
    std::sort(pieces.begin(), pieces.end());
    // Breakpoints can coincide: for a = 0, b = 1 a lobe edge falls on the 0 that is already
    // listed. Without the merge it would add an empty piece to the count.
    pieces.erase(std::unique(pieces.begin(), pieces.end()), pieces.end());
    return pieces;
}

QuadratureResult SectorWeightQuadrature(double a, double b, double lo, double hi, const QuadratureOptions& options) {
    QuadratureResult result;
    hi = std::min(hi, kQuadraturePi);
    lo = std::max(lo, -kQuadraturePi);
    if (!(hi > lo)) return result;
    std::vector<double> breakpoints;
    if (options.splitAtLobeEdges) {
        // |sin t| has a kink at 0 and max(0, ...) one at each lobe edge. A kink inside a piece
        // would slow convergence badly.
        breakpoints.push_back(0.0);
        AppendLobeEdges(a, b, breakpoints);
    }
    const std::vector<double> bounds = Pieces(lo, hi, breakpoints);
    // Sizes double in 64 bits so that a huge limit neither wraps to 0 nor asks for an enormous rule.
    const std::uint64_t maxPoints = std::min<std::uint64_t>(options.maxPoints, kMaxGaussLegendrePoints);
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        const double p = bounds[i];
        const double q = bounds[i + 1];
        const double mid = (p + q) / 2.0;
        const double half = (q - p) / 2.0;
        double kept = Estimate(a, b, mid, half, 1);
        double difference = 0.0;
        std::uint64_t k = 1;
        if (maxPoints < 2) {
            result.converged = false;
        } else {
            double previous = kept;
            k = 2;
            for (;;) {
                const double estimate = Estimate(a, b, mid, half, static_cast<std::uint32_t>(k));
                difference = std::fabs(estimate - previous);
                kept = estimate;
                // The absolute tolerance takes over when the estimate is near zero, where a purely
                // relative test would demand ever smaller differences.
                if (std::max(options.absoluteTolerance, std::fabs(estimate) * options.relativeTolerance) >= difference)
                    break;
                k *= 2;
                if (k > maxPoints) {
                    result.converged = false;
                    break;
                }
                previous = estimate;
            }
        }
        result.value += kept;
        ++result.pieces;
        // On failure k has already doubled past the limit: with 1024 points allowed it is 2048,
        // and the minimum reports 1024.
        result.points = std::max(result.points, static_cast<std::uint32_t>(std::min(maxPoints, k)));
        result.difference = std::max(result.difference, difference);
    }
    return result;
}

}  // namespace Fast::Renderer::DiffuseGi
