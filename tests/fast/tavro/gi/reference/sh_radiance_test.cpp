/*
 * Checks the spherical-harmonic radiance code against rows printed by a Python script, closed-form
 * constants and exactly weighted sums. ProjectSourceTexel adds a texel's radiance and normal into
 * an array with four doubles per basis function, and EvaluateShRadiance turns that array back into
 * a colour for a direction. Because projection accumulates, each array has to start at zero and
 * stay with one order from projection to evaluation. The random tests use fixed seeds, and their
 * draws depend on the order of the calls.
 */
#include "fast/tavro/gi/reference/sh_radiance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "../gi_test_numbers.h"
#include "../gi_test_reference.h"

namespace {

using namespace Fast::Renderer::DiffuseGi;

using gi_test::kPi;

// Basis functions up to and including an order: 1 for order 0, 9 for order 2, 25 for order 4.
// Coefficient arrays need four times as many doubles. The cast comes first so that the product is
// formed in size_t.
std::size_t Count(std::uint32_t order) { return static_cast<std::size_t>(order + 1) * (order + 1); }

// Three independent normal deviates have no preferred direction, so normalising them spreads the
// results evenly over the sphere. Braced initialisation draws them left to right, which keeps the
// sequence repeatable.
Vec3 RandomUnit(std::mt19937_64& rng) {
    std::normal_distribution<double> n;
    return Normalize(Vec3{n(rng), n(rng), n(rng)});
}

TEST(ShRadiance, BasisMatchesArbitraryPrecisionHarmonicsToOrderFour) {
    const gi_test::ReferenceOutput reference = gi_test::RunReference("reference/sh_reference.py", "basis 4");
    ASSERT_EQ(reference.status, 0);
    const auto rows = gi_test::NumberRows(reference.text);
    ASSERT_EQ(rows.size(), 48u);
    for (const auto& row : rows) {
        // A row holds the direction's three components and then the 25 basis values, 28 numbers in
        // all.
        ASSERT_EQ(row.size(), 3 + Count(4));
        const Vec3 d{row[0], row[1], row[2]};
        std::vector<double> values(Count(4));
        ShBasis(d, 4, values.data());
        for (std::size_t k = 0; k < values.size(); ++k) {
            EXPECT_NEAR(values[k], row[3 + k], 1e-14) << "k " << k << " at " << d.x << " " << d.y << " " << d.z;
        }
        // A lower order writes the leading values of a higher one, and nothing past them.
        std::vector<double> low(Count(4), 99.0);
        ShBasis(d, 2, low.data());
        for (std::size_t k = 0; k < Count(2); ++k) EXPECT_EQ(low[k], values[k]) << k;
        // Index 9 is the first slot past order 2, so the fill value surviving there shows that a
        // lower order does not overrun a buffer sized for it.
        EXPECT_EQ(low[Count(2)], 99.0);
    }
}

TEST(ShRadiance, OrderTwoBasisHasTheKernelConstants) {
    // The components differ in size and one is negative, so a swapped axis or a lost sign changes
    // at least one expected value.
    const Vec3 n = Normalize(Vec3{0.3, -0.5, 0.8});
    // Band l starts at index l * l: one value, then y, z, x, then the five of band 2. Coefficient
    // arrays rely on the same order.
    const double expected[9] = {0.28209479177387814,
                                0.4886025119029199 * n.y,
                                0.4886025119029199 * n.z,
                                0.4886025119029199 * n.x,
                                1.0925484305920792 * n.x * n.y,
                                1.0925484305920792 * n.y * n.z,
                                0.31539156525252005 * (3.0 * n.z * n.z - 1.0),
                                1.0925484305920792 * n.x * n.z,
                                0.5462742152960396 * (n.x * n.x - n.y * n.y)};
    double values[9];
    ShBasis(n, 2, values);
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(values[k], expected[k], 1e-15) << k;
}

TEST(ShRadiance, ClampedCosineMatchesIntegralsOfTheLegendrePolynomials) {
    const gi_test::ReferenceOutput reference = gi_test::RunReference("reference/sh_reference.py", "cosine 6");
    ASSERT_EQ(reference.status, 0);
    const auto rows = gi_test::NumberRows(reference.text);
    ASSERT_EQ(rows.size(), 7u);
    for (const auto& row : rows) {
        // Column 0 is the band l and column 1 its coefficient, 2 pi times the integral of t P_l(t)
        // over t from 0 to 1. For l = 2 the integral is 1/8, which gives pi / 4.
        const auto l = static_cast<std::uint32_t>(row[0]);
        EXPECT_NEAR(ClampedCosineCoefficient(l), row[1], 1e-15) << l;
    }
    // Bands 0, 3 and 5 are compared without a tolerance: odd bands above 1 have to be exactly
    // zero, not a small rounding residue.
    EXPECT_EQ(ClampedCosineCoefficient(0), kPi);
    EXPECT_EQ(ClampedCosineCoefficient(3), 0.0);
    EXPECT_EQ(ClampedCosineCoefficient(5), 0.0);
    EXPECT_NEAR(ClampedCosineCoefficient(2), kPi / 4.0, 1e-16);
    EXPECT_NEAR(ClampedCosineCoefficient(4), -kPi / 24.0, 1e-16);
}

// One projected texel predicts its own radiance wherever its lobe weight is positive, and in its normal's
// direction in particular.
TEST(ShRadiance, SingleProjectedTexelReturnsItsRadiance) {
    std::mt19937_64 rng(5);
    const Rgb radiance{0.25, 1.5, 3.0};
    for (std::uint32_t order : {0u, 1u, 2u, 4u}) {
        for (int i = 0; i < 20; ++i) {
            const Vec3 normal = RandomUnit(rng);
            std::vector<double> coefficients(4 * Count(order), 0.0);
            ProjectSourceTexel(radiance, normal, order, coefficients.data());
            // The first direction is the normal itself; the random ones can also land where the
            // truncated lobe is zero or negative.
            for (const Vec3& d : {normal, RandomUnit(rng), RandomUnit(rng)}) {
                const Rgb got = EvaluateShRadiance(coefficients.data(), order, d);
                std::vector<double> basis(Count(order));
                ShBasis(d, order, basis.data());
                double w = 0.0;
                // Slot 3 of each group of four carries the lobe weight. Summing it against the
                // basis rebuilds the divisor that the evaluation uses.
                for (std::size_t k = 0; k < basis.size(); ++k) w += coefficients[4 * k + 3] * basis[k];
                // For a single texel the colour sums are its radiance times this weight, so the
                // ratio gives the radiance back. A weight that is not positive has to give black
                // instead of a division.
                const Rgb expected = w > 0.0 ? radiance : Rgb{};
                EXPECT_NEAR(got.r, expected.r, 1e-12) << order;
                EXPECT_NEAR(got.g, expected.g, 1e-12) << order;
                EXPECT_NEAR(got.b, expected.b, 1e-12) << order;
            }
            // The normal's own weight is the lobe's peak: positive at every order.
            EXPECT_NEAR(EvaluateShRadiance(coefficients.data(), order, normal).g, radiance.g, 1e-12);
        }
    }
}

TEST(ShRadiance, ProjectionAddsToTheAccumulators) {
    const Vec3 up{0.0, 0.0, 1.0};
    std::vector<double> once(4 * 9, 0.0), twice(4 * 9, 0.0);
    ProjectSourceTexel({1.0, 2.0, 3.0}, up, 2, once.data());
    ProjectSourceTexel({1.0, 2.0, 3.0}, up, 2, twice.data());
    ProjectSourceTexel({1.0, 2.0, 3.0}, up, 2, twice.data());
    for (std::size_t i = 0; i < once.size(); ++i) EXPECT_DOUBLE_EQ(twice[i], 2.0 * once[i]) << i;
    // Coefficient 0's weight is pi Y00.
    EXPECT_NEAR(once[3], kPi * 0.28209479177387814, 1e-15);
}

TEST(ShRadiance, ExactFootprintRadianceWeighsByFacingCosine) {
    const std::vector<Rgb> radiances{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
    const std::vector<Vec3> normals{{0.0, 0.0, 1.0}, Normalize({0.0, 1.0, 1.0}), {0.0, 0.0, -1.0}};
    const Rgb got = ExactFootprintRadiance(radiances, normals, {0.0, 0.0, 1.0});
    // The cosines with +z are 1, sqrt(0.5) and -1, and the last is clamped to 0. Red is therefore
    // 1 / 1.7071 = 0.586, green 0.414 and blue exactly 0.
    const double w1 = std::sqrt(0.5);
    EXPECT_NEAR(got.r, 1.0 / (1.0 + w1), 1e-15);
    EXPECT_NEAR(got.g, w1 / (1.0 + w1), 1e-15);
    EXPECT_EQ(got.b, 0.0);
    // The cosines here are -1, 0 and -1, so the total weight is zero. The result has to be black,
    // not 0 / 0, and the empty footprint below follows the same rule.
    const Rgb away = ExactFootprintRadiance(radiances, {{0, 0, -1}, {0, -1, 0}, {0, 0, -1}}, {0.0, 0.0, 1.0});
    EXPECT_EQ(away.r, 0.0);
    EXPECT_EQ(away.g, 0.0);
    EXPECT_EQ(away.b, 0.0);
    const Rgb none = ExactFootprintRadiance({}, {}, {0.0, 0.0, 1.0});
    EXPECT_EQ(none.r + none.g + none.b, 0.0);
}

// The order-2 estimate of a footprint of similar normals stays within order-2 error of the exact value,
// and a uniform footprint is reproduced exactly.
TEST(ShRadiance, OrderTwoEstimateAgreesWithTheExactFootprint) {
    std::mt19937_64 rng(9);
    std::uniform_real_distribution<double> u(0.0, 1.0), tilt(-0.3, 0.3);
    double worst = 0.0;
    for (int trial = 0; trial < 50; ++trial) {
        std::vector<Rgb> radiances;
        std::vector<Vec3> normals;
        std::vector<double> coefficients(4 * 9, 0.0);
        for (int i = 0; i < 16; ++i) {
            radiances.push_back({u(rng), u(rng), u(rng)});
            // Tilts of at most 0.3 per axis keep normals and query direction within about 23
            // degrees of +z. Two of them are never more than about 46 degrees apart, so every
            // texel faces the query.
            normals.push_back(Normalize({tilt(rng), tilt(rng), 1.0}));
            ProjectSourceTexel(radiances.back(), normals.back(), 2, coefficients.data());
        }
        const Vec3 d = Normalize({tilt(rng), tilt(rng), 1.0});
        const Rgb exact = ExactFootprintRadiance(radiances, normals, d);
        const Rgb estimate = EvaluateShRadiance(coefficients.data(), 2, d);
        // Keeps the largest absolute error of one channel over all trials.
        worst = std::max({worst, std::abs(exact.r - estimate.r), std::abs(exact.g - estimate.g),
                          std::abs(exact.b - estimate.b)});
    }
    // The truncated lobe's relative error at order 2 is a few percent of the radiance range.
    EXPECT_LT(worst, 0.05);
    EXPECT_GT(worst, 0.0) << "the estimate is an approximation, not a copy of the exact value";

    std::vector<double> uniform(4 * 9, 0.0);
    std::vector<Vec3> normals;
    for (int i = 0; i < 8; ++i) {
        // These normals cover the whole sphere and continue the generator used by the trials, so
        // changing the trial count changes them. Their summed weight towards +z has to stay
        // positive, or the estimate would be black instead of 0.5.
        normals.push_back(RandomUnit(rng));
        ProjectSourceTexel({0.5, 0.5, 0.5}, normals.back(), 2, uniform.data());
    }
    const Rgb flat = EvaluateShRadiance(uniform.data(), 2, {0.0, 0.0, 1.0});
    EXPECT_NEAR(flat.r, 0.5, 1e-12);
}

}  // namespace
