/*
 * Integrates cosine-weighted field radiance by nested quadrature, with the weight of open
 * directions carried as a fourth channel. IntegrateContinuous doubles the number of equal section
 * intervals over half a turn until the estimate settles. For each count, Evaluate sums
 * Gauss-Legendre nodes over the intervals, Section cuts one section's polar range at its
 * breakpoints, and Piece applies one rule to one cut. Two refinements are therefore nested: points
 * per piece inside, sections outside, and the outer one reports success only if the inner one did
 * too.
 */
#include "fast/tavro/gi/reference/continuous_integral.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "fast/tavro/gi/reference/gauss_legendre.h"
#include "fast/tavro/gi/reference/sector_weight_quadrature.h"

namespace Fast::Renderer::DiffuseGi {

namespace {

constexpr double kIntegralPi = std::numbers::pi;

// R, G, B and the open weight, carried together.
using Channels = std::array<double, 4>;

// Holds references to the arguments of one IntegrateContinuous call, so it must not outlive them.
// The two result members accumulate over successive Evaluate calls and are not reset between them.
struct Integrator {
    const AngularField& field;
    const SectionFrame& frame;
    const Vec3& normal;
    const Rgb& fallback;
    const ContinuousOptions& options;
    // 64 bits wide so that the doubling test in Section cannot wrap.
    std::uint64_t maxPoints = 0;
    // Cleared by a piece that misses its tolerance, even one in an early coarse evaluation.
    bool allConverged = true;
    std::uint32_t largestRule = 0;

    // Maps the rule's nodes from [-1, 1] to [mid - half, mid + half]. The factor |sin t| is the
    // solid-angle measure of a direction at polar angle t from the view axis.
    Channels Piece(double a, double b, const Vec3& s, double mid, double half, std::uint32_t points) const {
        const GaussLegendreRule& rule = GaussLegendre(points);
        Channels sum{};
        for (std::size_t j = 0; j < rule.nodes.size(); ++j) {
            const double t = rule.nodes[j] * half + mid;
            // a cos t + b sin t is n . w for a direction in the section plane, since the normal's
            // part outside that plane contributes nothing.
            const double weight =
                std::fabs(std::sin(t)) * std::max(0.0, a * std::cos(t) + b * std::sin(t)) / kIntegralPi * rule.weights[j] * half;
            const FieldSample sample = field.Sample(Add(Scale(frame.view, std::cos(t)), Scale(s, std::sin(t))));
            if (sample.kind == kFieldSurface) {
                sum[0] += weight * sample.radiance.r;
                sum[1] += weight * sample.radiance.g;
                sum[2] += weight * sample.radiance.b;
            } else {
                sum[0] += weight * fallback.r;
                sum[1] += weight * fallback.g;
                sum[2] += weight * fallback.b;
                sum[3] += weight;
            }
        }
        return sum;
    }

    // Negative polar angles cover the side opposite s, so one section spans a full circle.
    Channels Section(double phi) {
        Channels total{};
        const Vec3 s = frame.Tangent(phi);
        const double a = Dot(normal, frame.view);
        const double b = Dot(normal, s);
        // A normal perpendicular to the section plane has zero cosine throughout; the negated test
        // also rejects NaN.
        if (!(a * a + b * b > 0.0)) return total;
        // |sin t| has a kink at 0, which would spoil the convergence of a rule spanning it.
        std::vector<double> breakpoints{0.0};
        AppendLobeEdges(a, b, breakpoints);
        field.SectionBreakpoints(frame.view, s, breakpoints);
        const std::vector<double> bounds = Pieces(-kIntegralPi, kIntegralPi, breakpoints);
        for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
            const double p = bounds[i];
            const double q = bounds[i + 1];
            const double mid = (p + q) / 2.0;
            // With the lobe edges among the breakpoints, the cosine's sign at the midpoint decides
            // for the whole piece.
            if (!(a * std::cos(mid) + b * std::sin(mid) > 0.0)) continue;
            const double half = (q - p) / 2.0;
            std::uint64_t k = 2;
            Channels kept = Piece(a, b, s, mid, half, 2);
            bool accepted = false;
            // A limit of 256 tries 4, 8, ... 256 points, a limit of 100 stops at 64, and a limit
            // below 4 leaves nothing to compare, so the piece counts as not converged.
            while (2 * k <= maxPoints) {
                k *= 2;
                const Channels next = Piece(a, b, s, mid, half, static_cast<std::uint32_t>(k));
                double largest = 0.0;
                double difference = 0.0;
                for (int c = 0; c < 4; ++c) {
                    largest = std::max(largest, std::fabs(next[c]));
                    difference = std::max(difference, std::fabs(next[c] - kept[c]));
                }
                kept = next;
                // The relative bound follows the largest channel, so a tiny channel does not force
                // refinement; the absolute bound settles pieces near zero.
                if (std::max(options.absoluteTolerance, options.relativeTolerance * largest) >= difference) {
                    accepted = true;
                    break;
                }
            }
            if (!accepted) allConverged = false;
            largestRule = std::max(largestRule, static_cast<std::uint32_t>(std::min(maxPoints, k)));
            for (int c = 0; c < 4; ++c) total[c] += kept[c];
        }
        return total;
    }

    // Half a turn of phi is enough because each section covers both sides. With n = 8 and 8 nodes
    // per interval this evaluates 64 sections.
    Channels Evaluate(std::uint64_t n) {
        const GaussLegendreRule& rule = GaussLegendre(options.sectionPoints);
        Channels total{};
        const double width = kIntegralPi / static_cast<double>(n);
        for (std::uint64_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < rule.nodes.size(); ++j) {
                const double phi = rule.nodes[j] * width / 2.0 + (static_cast<double>(i) + 0.5) * width;
                const double factor = rule.weights[j] * 0.5 * width;
                const Channels value = Section(phi);
                for (int c = 0; c < 4; ++c) total[c] += value[c] * factor;
            }
        }
        return total;
    }
};

}  // namespace

ContinuousResult IntegrateContinuous(const AngularField& field, const SectionFrame& frame, const Vec3& normal,
                                     const Rgb& fallbackRadiance, const ContinuousOptions& options) {
    ContinuousResult result;
    Integrator integrator{field, frame, normal, fallbackRadiance, options};
    integrator.maxPoints = std::min<std::uint64_t>(options.maxPoints, kMaxGaussLegendrePoints);
    // The count doubles in 64 bits: a count that never converges cannot wrap to 0 sections.
    std::uint64_t n = 8;
    Channels estimate = integrator.Evaluate(n);
    // With maxSections at 1000 the counts run 8, 16, ... 1024, so the last may pass the limit; at
    // 8 or less there is no refinement and converged stays false.
    while (n < options.maxSections) {
        n *= 2;
        const Channels next = integrator.Evaluate(n);
        bool within = true;
        double change = 0.0;
        for (int c = 0; c < 4; ++c) {
            const double difference = std::fabs(next[c] - estimate[c]);
            // The floor avoids 0 / 0 for a channel that is zero in both estimates.
            change = std::max(change, difference / std::max(std::fabs(next[c]), 1e-300));
            // Every channel must meet its own relative tolerance; a zero channel passes only if it
            // was zero before, and NaN fails.
            if (!(difference <= options.sectionTolerance * std::fabs(next[c]))) within = false;
        }
        result.change = change;
        estimate = next;
        if (within) {
            result.converged = integrator.allConverged;
            break;
        }
    }
    result.radiance = {estimate[0], estimate[1], estimate[2]};
    result.openWeight = estimate[3];
    result.sections = static_cast<std::uint32_t>(std::min<std::uint64_t>(n, std::numeric_limits<std::uint32_t>::max()));
    result.points = integrator.largestRule;
    return result;
}

}  // namespace Fast::Renderer::DiffuseGi
