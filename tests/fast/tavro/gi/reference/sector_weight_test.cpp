/*
 * Checks the closed-form sector weight, the integral of a receiver's lobe over an interval of
 * section angles, together with the tools used to verify it. SectorWeightAnalytic is compared with
 * a high-precision script, with SectorWeightQuadrature and with its own sums over split intervals;
 * SectionMass, IntervalWeight and Cumulative are then tied to it. The quadrature and the
 * Gauss-Legendre rules have tests of their own, and the last test covers the SectionFrame axes.
 * Two tests run Python scripts and fail where these cannot start.
 */
#include "fast/tavro/gi/reference/sector_weight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include "../gi_test_numbers.h"
#include "fast/tavro/gi/reference/gauss_legendre.h"
#include "fast/tavro/gi/reference/section_frame.h"
#include "fast/tavro/gi/reference/sector_weight_quadrature.h"
#include "../gi_test_reference.h"

namespace {

using namespace Fast::Renderer::DiffuseGi;

using gi_test::kPi;

// The tolerances are near the limit of double, so that the error of the quadrature stays well
// under the 1e-12 and 1e-13 allowed below. Splitting at the lobe edges matters because the
// integrand has a kink there, and Gauss rules converge slowly across a kink.
QuadratureOptions Tight() {
    QuadratureOptions options;
    options.relativeTolerance = 1e-14;
    options.absoluteTolerance = 1e-16;
    options.maxPoints = 1024;
    options.splitAtLobeEdges = true;
    return options;
}

TEST(SectorWeight, ClosedFormMatchesArbitraryPrecisionQuadrature) {
    const gi_test::ReferenceOutput reference = gi_test::RunReference("reference/sector_weight_reference.py");
    ASSERT_EQ(reference.status, 0) << reference.text << "\n(the reference needs python3-mpmath)";
    const auto rows = gi_test::NumberRows(reference.text);
    // A script that printed little or nothing would otherwise let the loop below pass without
    // checking anything.
    ASSERT_GE(rows.size(), 170u);
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 5u);
        const double a = row[0], b = row[1], lo = row[2], hi = row[3], expected = row[4];
        EXPECT_NEAR(SectorWeightAnalytic(a, b, lo, hi), expected, 1e-12) << a << " " << b << " " << lo << " " << hi;
        // The inputs are rounded to float as well, so this bound is far wider than the one for
        // double.
        EXPECT_NEAR(SectorWeightAnalyticF32(static_cast<float>(a), static_cast<float>(b), static_cast<float>(lo),
                                            static_cast<float>(hi)),
                    expected, 1e-5)
            << a << " " << b << " " << lo << " " << hi;
        // The quadrature is the numerical check of the closed form and must agree as well.
        const QuadratureResult q = SectorWeightQuadrature(a, b, lo, hi, Tight());
        EXPECT_TRUE(q.converged) << a << " " << b << " " << lo << " " << hi;
        EXPECT_NEAR(q.value, expected, 1e-12) << a << " " << b << " " << lo << " " << hi;
    }
}

TEST(SectorWeight, SplittingAnIntervalAddsUp) {
    const double normals[][2] = {{1.0, 0.0}, {0.3, -0.8}, {-1.0, 0.01}, {-0.2, -0.9}, {0.0, 1.0}};
    const double intervals[][2] = {{-kPi, kPi}, {-2.0, 1.0}, {0.5, 3.0}, {-3.1, -2.9}};
    for (const auto& n : normals)
        for (const auto& range : intervals)
            for (double t = 0.05; t < 1.0; t += 0.1) {
                // t runs from 0.05 to 0.95, so the split point is always strictly inside the
                // interval.
                const double c = range[0] + t * (range[1] - range[0]);
                // Both parts must add up to the whole, or cutting an interval where something else
                // covers it would change the total weight.
                EXPECT_NEAR(SectorWeightAnalytic(n[0], n[1], range[0], c) + SectorWeightAnalytic(n[0], n[1], c, range[1]),
                            SectorWeightAnalytic(n[0], n[1], range[0], range[1]), 1e-14)
                    << n[0] << " " << n[1] << " split at " << c;
            }
}

TEST(SectorWeight, SectionMassAndWholeCircle) {
    EXPECT_DOUBLE_EQ(SectionMass(1.0, 0.0), 1.0 / kPi);
    EXPECT_DOUBLE_EQ(SectionMass(-1.0, 0.0), 1.0 / kPi);
    EXPECT_DOUBLE_EQ(SectionMass(0.0, 1.0), 0.5);
    // The mass grows with the length of the normal: (0, 1) gives 0.5, so (0, -2) gives 1. Neither
    // sign matters, as the lobe is only turned around the circle.
    EXPECT_DOUBLE_EQ(SectionMass(0.0, -2.0), 1.0);
    EXPECT_EQ(SectionMass(0.0, 0.0), 0.0);
    // A NaN component gives 0 and does not spread into later sums.
    EXPECT_EQ(SectionMass(std::numeric_limits<double>::quiet_NaN(), 1.0), 0.0);
    const double normals[][2] = {{1.0, 0.0}, {0.6, 0.8}, {-0.6, 0.8}, {-1.0, 0.01}, {-1.0, -0.01}, {3.0, -4.0}};
    for (const auto& n : normals) {
        EXPECT_NEAR(SectorWeightAnalytic(n[0], n[1], -kPi, kPi), SectionMass(n[0], n[1]), 1e-14) << n[0] << " " << n[1];
        EXPECT_NEAR(SectorWeightAnalyticF32(static_cast<float>(n[0]), static_cast<float>(n[1]), -3.1415927f, 3.1415927f),
                    SectionMass(n[0], n[1]), 5e-6)
            << n[0] << " " << n[1];
    }
}

TEST(SectorWeight, DegenerateAndClampedIntervals) {
    EXPECT_EQ(SectorWeightAnalytic(0.0, 0.0, -1.0, 1.0), 0.0);
    EXPECT_EQ(SectorWeightAnalytic(1.0, 0.5, 1.0, 1.0), 0.0);
    EXPECT_EQ(SectorWeightAnalytic(1.0, 0.5, 1.0, 0.5), 0.0);
    EXPECT_EQ(SectorWeightAnalytic(1.0, 0.5, 3.5, 4.0), 0.0);  // empty after clamping
    EXPECT_EQ(SectorWeightAnalyticF32(0.0f, 0.0f, -1.0f, 1.0f), 0.0f);
    EXPECT_EQ(SectorWeightAnalytic(1.0, 0.5, std::numeric_limits<double>::quiet_NaN(), 1.0), 0.0);
    // Angles are clamped here, not wrapped: -10 to 10 is more than three turns long but weighs as
    // one circle.
    EXPECT_EQ(SectorWeightAnalytic(0.6, 0.8, -10.0, 10.0), SectorWeightAnalytic(0.6, 0.8, -kPi, kPi));
}

TEST(SectorWeight, FoldedLobesNearHalfTurnEqualTheUnfoldedValue) {
    // gamma near +-pi splits the lobe across the ends of the circle; the quadrature sees one lobe.
    const double normals[][2] = {{-1.0, 0.01}, {-1.0, -0.01}, {-1.0, 1e-9}, {-0.5, -1e-6}};
    // The last two intervals contain -pi/2 and pi/2, close to where the lobes of these normals
    // begin and end.
    const double intervals[][2] = {{-kPi, kPi}, {-3.0, 3.0}, {2.5, kPi}, {-kPi, -2.0}, {-1.7, -1.4}, {1.4, 1.7}};
    for (const auto& n : normals)
        for (const auto& range : intervals) {
            const QuadratureResult q = SectorWeightQuadrature(n[0], n[1], range[0], range[1], Tight());
            // An estimate that has not converged would be no measure for the closed form.
            ASSERT_TRUE(q.converged);
            EXPECT_NEAR(SectorWeightAnalytic(n[0], n[1], range[0], range[1]), q.value, 1e-13)
                << n[0] << " " << n[1] << " [" << range[0] << ", " << range[1] << "]";
        }
}

TEST(SectorWeight, IntervalWeightUnwrapsTheAngleLine) {
    const double a = 0.3, b = -0.7;
    // The interval crosses pi. The part up to pi is used as it is, and the rest moves down one
    // turn to [-pi, -pi/2]; SectorWeightAnalytic alone would clamp it away.
    EXPECT_NEAR(IntervalWeight(a, b, kPi / 2, 3 * kPi / 2),
                SectorWeightAnalytic(a, b, kPi / 2, kPi) + SectorWeightAnalytic(a, b, -kPi, -kPi / 2), 1e-15);
    // Taking off whole turns loses a few digits of the angles, hence the wider tolerance.
    EXPECT_NEAR(IntervalWeight(a, b, 0.5 + 4 * kPi, 1.5 + 4 * kPi), SectorWeightAnalytic(a, b, 0.5, 1.5), 1e-13);
    EXPECT_NEAR(IntervalWeight(a, b, -0.5 - 6 * kPi, 0.25 - 6 * kPi), SectorWeightAnalytic(a, b, -0.5, 0.25), 1e-13);
    EXPECT_EQ(IntervalWeight(a, b, -1.0, -1.0 + 2 * kPi), SectionMass(a, b));
    // From 5 to 20 is about 2.4 turns, yet the result is one full mass: directions are not counted
    // again on later turns.
    EXPECT_EQ(IntervalWeight(a, b, 5.0, 20.0), SectionMass(a, b));
    EXPECT_EQ(IntervalWeight(a, b, 1.0, 1.0), 0.0);
    EXPECT_EQ(IntervalWeight(a, b, 1.0, 0.0), 0.0);
}

TEST(SectorWeight, CumulativeRunsFromZeroToOne) {
    const double normals[][2] = {{1.0, 0.0}, {0.2, 0.9}, {-1.0, 0.01}, {0.0, -1.0}};
    for (const auto& n : normals) {
        // The value is the share of the section mass between -pi and the angle, so it ends at 1
        // whatever the length of the normal. Angles past pi, such as 10 below, stay at 1.
        EXPECT_NEAR(Cumulative(n[0], n[1], kPi), 1.0, 1e-14);
        EXPECT_EQ(Cumulative(n[0], n[1], -kPi), 0.0);
        EXPECT_NEAR(Cumulative(n[0], n[1], 10.0), 1.0, 1e-14);
        double previous = 0.0;
        for (double t = -kPi; t <= kPi; t += 0.05) {
            const double c = Cumulative(n[0], n[1], t);
            // The weight is nowhere negative, so the share can only rise; the small allowance is
            // for rounding.
            EXPECT_GE(c, previous - 1e-15);
            previous = c;
        }
    }
    // The lobe of a facing receiver is symmetric, which puts half of its weight below angle 0.
    EXPECT_NEAR(Cumulative(1.0, 0.0, 0.0), 0.5, 1e-15);
    // A zero normal has no mass to divide by, and the result is 0 instead of 0 / 0.
    EXPECT_EQ(Cumulative(0.0, 0.0, 1.0), 0.0);
}

TEST(GaussLegendre, RulesMatchNumpyAndAreCached) {
    const gi_test::ReferenceOutput reference = gi_test::RunReference("reference/gauss_legendre_reference.py", "64");
    ASSERT_EQ(reference.status, 0) << reference.text;
    const auto rows = gi_test::NumberRows(reference.text);
    // Two rows, nodes and then weights, for each of the 64 rules: rule n is found at rows 2 (n -
    // 1) and 2 (n - 1) + 1.
    ASSERT_EQ(rows.size(), 128u);
    for (std::size_t n = 1; n <= 64; ++n) {
        const auto& nodes = rows[2 * (n - 1)];
        const auto& weights = rows[2 * (n - 1) + 1];
        const GaussLegendreRule& rule = GaussLegendre(static_cast<std::uint32_t>(n));
        ASSERT_EQ(rule.nodes.size(), n);
        ASSERT_EQ(rule.weights.size(), n);
        for (std::size_t i = 0; i < n; ++i) {
            // The values of a row start at its second number, hence i + 1.
            EXPECT_NEAR(rule.nodes[i], nodes[i + 1], 1e-13) << n << " node " << i;
            EXPECT_NEAR(rule.weights[i], weights[i + 1], 1e-13) << n << " weight " << i;
        }
        // The same address means that a second request returns the stored rule and does not build
        // another.
        EXPECT_EQ(&GaussLegendre(static_cast<std::uint32_t>(n)), &rule);
    }
    // Zero points are treated as one. That rule is the midpoint rule, with its node at 0 and a
    // weight of 2, the length of [-1, 1].
    const GaussLegendreRule& one = GaussLegendre(0);
    EXPECT_EQ(&one, &GaussLegendre(1));
    ASSERT_EQ(one.nodes.size(), 1u);
    EXPECT_EQ(one.nodes[0], 0.0);
    EXPECT_EQ(one.weights[0], 2.0);
    const GaussLegendreRule& two = GaussLegendre(2);
    EXPECT_NEAR(two.nodes[0], -1.0 / std::sqrt(3.0), 1e-15);
    EXPECT_NEAR(two.nodes[1], 1.0 / std::sqrt(3.0), 1e-15);
    EXPECT_NEAR(two.weights[0], 1.0, 1e-15);
    EXPECT_NEAR(two.weights[1], 1.0, 1e-15);
}

TEST(GaussLegendre, RulesAboveTheCapThrowAndLeaveTheCacheUsable) {
    // The cap itself is still allowed; the first count above it throws.
    EXPECT_THROW(GaussLegendre(kMaxGaussLegendrePoints + 1), std::length_error);
    EXPECT_THROW(GaussLegendre(0xFFFFFFFFu), std::length_error);
    const GaussLegendreRule& largest = GaussLegendre(kMaxGaussLegendrePoints);
    ASSERT_EQ(largest.nodes.size(), kMaxGaussLegendrePoints);
    double sum = 0.0;
    for (double w : largest.weights) sum += w;
    // Weights of a rule on [-1, 1] add up to 2, because the constant 1 is integrated exactly.
    EXPECT_NEAR(sum, 2.0, 1e-12);
    EXPECT_EQ(&GaussLegendre(kMaxGaussLegendrePoints), &largest);
}

TEST(SectorWeightQuadrature, MidpointRuleAndPieces) {
    QuadratureOptions options = Tight();
    // A single point leaves no second estimate to compare with, so the result cannot count as
    // converged and the difference stays 0.
    options.maxPoints = 1;
    options.splitAtLobeEdges = false;
    QuadratureResult q = SectorWeightQuadrature(1.0, 0.0, 0.2, 1.0, options);
    EXPECT_FALSE(q.converged);
    EXPECT_EQ(q.points, 1u);
    EXPECT_EQ(q.pieces, 1u);
    EXPECT_EQ(q.difference, 0.0);
    // The interval is 0.8 wide with its middle at 0.6, where the integrand for a = 1 and b = 0 is
    // sin(0.6) cos(0.6) / pi.
    EXPECT_DOUBLE_EQ(q.value, 0.8 * std::sin(0.6) * std::cos(0.6) / kPi);  // 2 h f(midpoint)

    options = Tight();
    options.splitAtLobeEdges = true;
    q = SectorWeightQuadrature(1.0, 0.0, -1.0, 1.0, options);
    EXPECT_EQ(q.pieces, 2u);  // split at 0; the lobe edges lie outside
    EXPECT_TRUE(q.converged);
    options.splitAtLobeEdges = false;
    EXPECT_EQ(SectorWeightQuadrature(1.0, 0.0, -1.0, 1.0, options).pieces, 1u);
    options.splitAtLobeEdges = true;
    EXPECT_EQ(SectorWeightQuadrature(1.0, 0.0, -kPi, kPi, options).pieces, 4u);  // 0 and +-pi/2

    // Clamped or empty intervals keep the starting result.
    q = SectorWeightQuadrature(1.0, 0.0, 4.0, 5.0, options);
    EXPECT_EQ(q.value, 0.0);
    EXPECT_EQ(q.pieces, 0u);
    EXPECT_TRUE(q.converged);
}

TEST(SectorWeightQuadrature, HugeRuleLimitsStopAt4096Points) {
    // Tolerances no estimate can meet drive every piece to its limit.
    QuadratureOptions options;
    // An error estimate is never below 0, so it cannot meet a limit of -1.
    options.relativeTolerance = -1.0;
    options.absoluteTolerance = -1.0;
    options.splitAtLobeEdges = true;
    // The large values test the limit itself: doubling a 32-bit count of 0x80000000 would wrap to
    // 0, and a rule of that size could not be built.
    for (std::uint32_t maxPoints : {4096u, 4097u, 0x80000000u, 0xFFFFFFFFu}) {
        options.maxPoints = maxPoints;
        const QuadratureResult q = SectorWeightQuadrature(0.6, 0.8, -0.5, 0.5, options);
        EXPECT_FALSE(q.converged) << maxPoints;
        EXPECT_EQ(q.points, 4096u) << maxPoints;
        // The flag only reports that the tolerance was missed; the value at the limit is still
        // accurate.
        EXPECT_NEAR(q.value, SectorWeightAnalytic(0.6, 0.8, -0.5, 0.5), 1e-12) << maxPoints;
    }
    options.maxPoints = 16;
    const QuadratureResult q = SectorWeightQuadrature(0.6, 0.8, -0.5, 0.5, options);
    EXPECT_EQ(q.points, 16u);
    EXPECT_FALSE(q.converged);
}

TEST(SectionFrame, AuxiliaryAxesAndDirections) {
    // The view is normalised, so a length of 2 does not matter. It points along x, where a cross
    // product with the x axis would vanish, so the y axis is used.
    SectionFrame f = SectionFrame::FromView({2.0, 0.0, 0.0});
    EXPECT_EQ(f.view.x, 1.0);
    EXPECT_EQ(f.tangent.x, 0.0);
    EXPECT_EQ(f.tangent.y, 0.0);
    EXPECT_EQ(f.tangent.z, -1.0);  // (0, 1, 0) x view
    f = SectionFrame::FromView({0.0, 0.0, 1.0});
    EXPECT_EQ(f.tangent.x, 0.0);
    EXPECT_EQ(f.tangent.y, -1.0);  // (1, 0, 0) x view
    EXPECT_EQ(f.tangent.z, 0.0);
    EXPECT_EQ(f.bitangent.x, 1.0);  // view x tangent
    // A zero view gives a frame of zeros, not the NaN that dividing by its length would produce.
    f = SectionFrame::FromView({0.0, 0.0, 0.0});
    EXPECT_EQ(f.view.x, 0.0);
    EXPECT_EQ(f.view.y, 0.0);
    EXPECT_EQ(f.view.z, 0.0);
    EXPECT_EQ(Dot(f.tangent, f.tangent), 0.0);

    f = SectionFrame::FromView({0.3, -0.5, 0.8});
    EXPECT_NEAR(Dot(f.view, f.tangent), 0.0, 1e-15);
    EXPECT_NEAR(Dot(f.view, f.bitangent), 0.0, 1e-15);
    EXPECT_NEAR(Dot(f.tangent, f.bitangent), 0.0, 1e-15);
    EXPECT_NEAR(Dot(f.tangent, f.tangent), 1.0, 1e-15);
    // The first angle picks the section and the second is measured from the view inside it. At 0
    // the result is the view for any section; at pi/2 it is the tangent of that section.
    const Vec3 d = f.Direction(0.7, 0.0);
    EXPECT_NEAR(Dot(d, f.view), 1.0, 1e-15);
    const Vec3 side = f.Direction(0.7, kPi / 2);
    EXPECT_NEAR(Dot(side, f.Tangent(0.7)), 1.0, 1e-15);
    // Turning the section by a quarter carries the tangent onto the bitangent.
    EXPECT_NEAR(Dot(f.Tangent(kPi / 2), f.bitangent), 1.0, 1e-15);
}

}  // namespace
