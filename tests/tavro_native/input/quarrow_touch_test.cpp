/*
 * Checks how MapNormalizedTouch turns a touch between 0 and 1 into a pixel on a 320 by 240 area,
 * and which touches it rejects.
 */
#include "tavro_native/input/quarrow_touch.h"

#include <limits>

#include <gtest/gtest.h>

namespace Quarrow::Input {
namespace {

TEST(MapNormalizedTouch, ScalesCapsAndRejects) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        NormalizedTouch touch;
        TouchResult expected;
    };
    // A coordinate outside 0 to 1 gives this default result; it is not moved to the nearest edge.
    const TouchResult none{};
    // 1.0 scales to 320 and is capped at 319, while 0.01 scales to 3.2 and becomes 3.
    const Case cases[] = {
        {{1.0f, 1.0f, true}, {319, 239, true, true}},
        {{0.5f, 0.5f, true}, {160, 120, true, true}},
        {{0.0f, 0.0f, true}, {0, 0, true, true}},
        {{0.999f, 0.999f, true}, {319, 239, true, true}},  // truncated, not rounded
        {{0.01f, 0.99f, true}, {3, 237, true, true}},
        {{1.01f, 0.5f, true}, none},
        {{0.5f, -0.01f, true}, none},
        {{0.5f, 0.5f, false}, none},
        {{kNaN, 0.5f, true}, none},
        {{0.5f, kInf, true}, none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MapNormalizedTouch(c.touch), c.expected) << c.touch.x << ", " << c.touch.y << " down " << c.touch.down;
    }
}

}  // namespace
}  // namespace Quarrow::Input
