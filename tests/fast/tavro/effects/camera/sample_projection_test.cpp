/*
 * Checks the decoding of x and y scales from a uniform block that holds a clip matrix as four rows
 * of floats. Uniforms builds the bytes, and the tests vary either the matrix or the block size.
 * Upright and quarter-turned layouts must decode to positive scales, and anything else must yield
 * no value.
 */
#include "fast/tavro/effects/camera/sample_projection.h"

#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace Fast::Tavro {
namespace {

// Uniform bytes with the given rows of the clip matrix at byte 80.
std::vector<std::uint8_t> Uniforms(const float (&rows)[4][4], std::size_t size = 144) {
    // The filler is not zero, so reading outside the matrix would not pass for an empty element.
    std::vector<std::uint8_t> bytes(size, 0xAB);
    for (int k = 0; k < 4; ++k) {
        for (int j = 0; j < 4; ++j) {
            const std::size_t offset = 80 + 16 * k + 4 * j;
            // The last element starts at 80 + 48 + 12 = 140, so 144 bytes hold the whole matrix. A
            // size of 143 leaves that element as filler.
            if (offset + 4 <= size) {
                std::memcpy(bytes.data() + offset, &rows[k][j], 4);  // the test host is little-endian
            }
        }
    }
    return bytes;
}

TEST(DecodePicaPerspectiveProjection, UprightAndQuarterTurnLayouts) {
    // The sign of a scale is dropped, and a z term in the x row, here 0.1, is allowed.
    const float upright[4][4] = {{-2.0f, 0, 0.1f, 0}, {0, 1.5f, 0, 0}, {0, 0, 0.5f, -1.0f}, {0, 0, -1.0f, 0}};
    const auto a = DecodePicaPerspectiveProjection(Uniforms(upright));
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->x_scale, 2.0f);
    EXPECT_EQ(a->y_scale, 1.5f);

    // After a quarter turn the x scale is in row 1, column 0 and the y scale in row 0, column 1.
    // Row 3 may have either sign of z.
    const float turned[4][4] = {{0, -1.25f, 0, 0}, {3.0f, 0, 0, 0}, {0, 0, 0.5f, -1.0f}, {0, 0, 1.0f, 0}};
    const auto b = DecodePicaPerspectiveProjection(Uniforms(turned));
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->x_scale, 3.0f);
    EXPECT_EQ(b->y_scale, 1.25f);
}

TEST(DecodePicaPerspectiveProjection, RefusesWhatIsNotAPerspectiveProjection) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float good[4][4] = {{2.0f, 0, 0, 0}, {0, 1.5f, 0, 0}, {0, 0, 0.5f, -1.0f}, {0, 0, -1.0f, 0}};
    EXPECT_FALSE(DecodePicaPerspectiveProjection(Uniforms(good, 143)).has_value());
    EXPECT_TRUE(DecodePicaPerspectiveProjection(Uniforms(good, 144)).has_value());

    const struct {
        const char* name;
        int row, column;
        float value;
    } cases[] = {
        {"orthographic row 3", 3, 3, 1.0f},  {"row 3 without z", 3, 2, 0.0f}, {"row 3 with x", 3, 0, 0.5f},
        {"skewed upright", 0, 1, 0.3f},      {"zero x scale", 0, 0, 0.0f},    {"not finite", 2, 0, nan},
        {"infinite", 1, 3, std::numeric_limits<float>::infinity()},
    };
    // Each case changes one element of a matrix that decodes, so a refusal comes from that element
    // alone. The non-finite ones sit where no scale is read.
    for (const auto& c : cases) {
        float rows[4][4];
        std::memcpy(rows, good, sizeof(rows));
        rows[c.row][c.column] = c.value;
        EXPECT_FALSE(DecodePicaPerspectiveProjection(Uniforms(rows)).has_value()) << c.name;
    }
    // A quarter turn must have both scales.
    const float turned_without_y[4][4] = {{0, 0, 0, 0}, {3.0f, 0, 0, 0}, {0, 0, 0.5f, -1.0f}, {0, 0, 1.0f, 0}};
    EXPECT_FALSE(DecodePicaPerspectiveProjection(Uniforms(turned_without_y)).has_value());
}

}  // namespace
}  // namespace Fast::Tavro
