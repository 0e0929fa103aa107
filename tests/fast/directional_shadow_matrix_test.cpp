/*
 * Checks the product and the inverse of 4x4 float matrices. Random matrices are printed as text,
 * sent to a numpy script and compared within a tolerance, while hand-made ones are compared
 * exactly or must be refused. ParseLine reads the script's answer, which has the product on its
 * first line and the inverse on its second, so the two calls must keep that order.
 */
#include "fast/directional_shadow_matrix.h"

#include <cmath>
#include <limits>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "fast_test_support.h"

namespace Fast::Tavro {
namespace {

std::vector<double> ParseLine(std::istream& stream) {
    std::string line;
    // A missing line gives an empty vector, which the callers' size checks then catch.
    std::getline(stream, line);
    std::istringstream numbers(line);
    std::vector<double> values;
    double value = 0.0;
    while (numbers >> value) values.push_back(value);
    return values;
}

TEST(DirectionalShadowMatrix, IdentityIsNeutralForTheProduct) {
    const ShadowMatrix identity = IdentityDirectionalShadowMatrix();
    EXPECT_EQ(identity, (ShadowMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    ShadowMatrix m{};
    // Multiples of one half are exact in float, so the products can be compared with ==. The
    // matrix is not symmetric (m[1] is -1.5, m[4] is -0.5), so a transposed result would fail.
    for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(i * i % 7) - 2.5f;
    EXPECT_EQ(MultiplyDirectionalShadowMatrices(identity, m), m);
    EXPECT_EQ(MultiplyDirectionalShadowMatrices(m, identity), m);
}

TEST(DirectionalShadowMatrix, ProductsAndInversesAgreeWithNumpyOnSeededMatrices) {
    std::mt19937 random(26105);
    std::uniform_real_distribution<float> element(-4.0f, 4.0f);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        ShadowMatrix a{};
        ShadowMatrix b{};
        for (float& v : a) v = element(random);
        for (float& v : b) v = element(random);
        std::ostringstream arguments;
        // Nine significant digits bring a float back unchanged, so the script works on the same
        // inputs.
        arguments.precision(9);
        for (float v : a) arguments << v << " ";
        for (float v : b) arguments << v << " ";
        const fast_test::CommandResult result =
            fast_test::RunReference("directional_shadow_matrix_reference.py", arguments.str());
        ASSERT_EQ(result.status, 0) << result.output;
        std::istringstream lines(result.output);
        const std::vector<double> product = ParseLine(lines);
        const std::vector<double> inverse = ParseLine(lines);
        ASSERT_EQ(product.size(), 16u);
        ASSERT_EQ(inverse.size(), 16u);

        const ShadowMatrix ab = MultiplyDirectionalShadowMatrices(a, b);
        ShadowMatrix inv{};
        ASSERT_TRUE(InvertDirectionalShadowMatrix(a, inv));
        for (int k = 0; k < 16; ++k) {
            // The margin is absolute up to 1 and relative above it: a product of 40 may be off by
            // 4e-4.
            EXPECT_NEAR(ab[k], product[k], 1e-5 * std::max(1.0, std::fabs(product[k])));
            EXPECT_NEAR(inv[k], inverse[k], 1e-4 * std::max(1.0, std::fabs(inverse[k])));
        }
    }
}

TEST(DirectionalShadowMatrix, InverseRefusesPivotsAtMostTwoToTheMinus52AndNaN) {
    ShadowMatrix m = IdentityDirectionalShadowMatrix();
    ShadowMatrix out;
    // The 3s are a marker: a refused inversion must leave the output as it was.
    out.fill(3.0f);
    m[10] = static_cast<float>(std::ldexp(1.0, -52));
    EXPECT_FALSE(InvertDirectionalShadowMatrix(m, out));
    EXPECT_EQ(out[0], 3.0f);
    // Comparisons with NaN are false, so a plain "pivot <= bound" test would let it through.
    m[10] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(InvertDirectionalShadowMatrix(m, out));
    m[10] = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(InvertDirectionalShadowMatrix(m, out));
    EXPECT_EQ(out[15], 3.0f);

    // Just above the bound still inverts, where the temporal inverse (1e-8) would refuse.
    m[10] = static_cast<float>(std::ldexp(1.0, -50));
    ASSERT_TRUE(InvertDirectionalShadowMatrix(m, out));
    EXPECT_FLOAT_EQ(out[10], static_cast<float>(std::ldexp(1.0, 50)));

    // Partial pivoting: a zero leading element is swapped away rather than refused.
    const ShadowMatrix swap{0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    ASSERT_TRUE(InvertDirectionalShadowMatrix(swap, out));
    // The exact inverse has whole-number entries, with -6, -5, -7, 1 as its last row, so no
    // tolerance is given.
    EXPECT_EQ(MultiplyDirectionalShadowMatrices(swap, out), IdentityDirectionalShadowMatrix());
}

}  // namespace
}  // namespace Fast::Tavro
