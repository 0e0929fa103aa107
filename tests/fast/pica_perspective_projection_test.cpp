/*
 * Checks that a projection counts as perspective when its W row depends on z alone.
 */
#include "fast/pica_perspective_projection.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <vector>

namespace {

TEST(UsesPicaPerspectiveProjection, ReadsTheWRowAtRegister8) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::array<float, 4> row;
        bool perspective;
    };
    const Case cases[] = {
        {{0.0f, 0.0f, -1.0f, 0.0f}, true},   {{0.0f, 0.0f, 1.0f, 0.0f}, true},
        {{0.0f, 0.0f, -1.0f, 1.0f}, false},  {{0.0f, 0.0f, 0.0f, 1.0f}, false},
        {{1e-5f, -1e-5f, -1.0f, 1e-5f}, true}, {{2e-5f, 0.0f, -1.0f, 0.0f}, false},
        {{0.0f, 0.0f, 1e-5f, 0.0f}, false},  {{0.0f, 0.0f, kNaN, 0.0f}, false},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes(144, 0);
        // Registers are 16 bytes, so register 8 starts at byte 128 and ends at 144. The x, y and
        // constant terms may be off zero by up to 1e-5, while z must exceed that in size; NaN
        // fails.
        std::memcpy(bytes.data() + 128, c.row.data(), 16);
        EXPECT_EQ(Fast::Tavro::UsesPicaPerspectiveProjection(bytes), c.perspective)
            << c.row[0] << " " << c.row[1] << " " << c.row[2] << " " << c.row[3];
        if (c.perspective) {
            // One byte short of the whole row must give false, not a partial read.
            bytes.resize(143);
            EXPECT_FALSE(Fast::Tavro::UsesPicaPerspectiveProjection(bytes));
        }
    }
}

}  // namespace
