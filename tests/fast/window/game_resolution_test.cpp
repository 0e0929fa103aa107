/*
 * Checks the arithmetic that turns a drawing area and graphics settings into a render size, an
 * integer scale factor and a placed picture rectangle. The tests share no fixture or state, so
 * they can run in any order. Larger sets of inputs sit in tables of named rows, where the name is
 * streamed into the failure message. The steps are checked apart from each other: the factor given
 * to PlaceGamePicture is a literal, not a result of IntegerScaleFactor.
 */
#include "fast/window/game_resolution.h"

#include <gtest/gtest.h>

#include <ostream>

namespace Fast {

// Has to be in namespace Fast, because gtest finds a printer through the namespace of the printed
// type. Without it a failed EXPECT_EQ would show the raw bytes of a RenderSize.
std::ostream& operator<<(std::ostream& out, const RenderSize& size) {
    return out << size.Width << " x " << size.Height;
}

}  // namespace Fast

namespace {

using Fast::AdvancedResolutionSettings;
using Fast::RenderSize;

TEST(GameResolutionTest, AdvancedResolutionTable) {
    struct Case {
        const char* name;
        RenderSize current;
        float areaWidth, areaHeight;
        AdvancedResolutionSettings settings;
        RenderSize expected;
    };
    const AdvancedResolutionSettings wide{};
    // Fractions are cut, not rounded: 1000 * 9 / 16 = 562.5 gives 562, and 480 * 1280 / 720 =
    // 853.3 gives 853. Limits act on each axis separately and may break the aspect: 1:1 at 200
    // lines is 200 x 200 and ends as 320 x 240, while 9:1 at 1000 lines is 9000 wide and becomes
    // 8096 with the height left at 1000.
    const Case cases[] = {
        {"16:9 in a square area keeps the width", {1000, 1000}, 1000, 1000, wide, {1000, 562}},
        {"16:9 in a tall-enough wide area keeps the height", {1920, 720}, 1920, 720, wide, {1280, 720}},
        {"no valid aspect with fixed lines follows the area", {1280, 720}, 1280, 720, {0.0f, 9.0f, 480, true}, {853, 480}},
        {"fixed lines at an aspect", {1280, 720}, 1280, 720, {4.0f, 3.0f, 480, true}, {640, 480}},
        {"no valid aspect without fixed lines keeps the size", {1000, 700}, 1000, 700, {16.0f, 0.0f, 480, false}, {1000, 700}},
        {"a narrow width is raised to 320", {200, 300}, 200, 300, {16.0f, 9.0f, 200, true}, {355, 240}},
        {"a width of 200 becomes 320", {1000, 1000}, 1000, 1000, {1.0f, 1.0f, 200, true}, {320, 240}},
        {"a height of 5000 becomes 4320", {1000, 1000}, 1000, 1000, {1.0f, 1.0f, 5000, true}, {5000, 4320}},
        {"a width of 9000 becomes 8096", {1000, 1000}, 1000, 1000, {9.0f, 1.0f, 1000, true}, {8096, 1000}},
        {"a zero-sized area gives no size", {1000, 1000}, 0, 1000, wide, {0, 0}},
        {"a zero render size stays zero", {0, 0}, 1000, 1000, wide, {0, 0}},
        {"a zero-sized area with fixed lines and no aspect gives no size", {1280, 720}, 1280, 0, {0.0f, 0.0f, 480, true}, {0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Fast::AdvancedRenderSize(c.current, c.areaWidth, c.areaHeight, c.settings), c.expected) << c.name;
    }
}

TEST(GameResolutionTest, ScaledAndLowResolutionSizes) {
    EXPECT_EQ(Fast::ScaledRenderSize(1280.0f, 720.0f, 1.0f), (RenderSize{1280, 720}));
    // 720.5 * 0.5 = 360.25 is cut to 360.
    EXPECT_EQ(Fast::ScaledRenderSize(1280.0f, 720.5f, 0.5f), (RenderSize{640, 360}));
    EXPECT_EQ(Fast::ScaledRenderSize(1280.0f, 0.0f, 1.0f), (RenderSize{}));
    // Each axis comes to 0.5 and is cut to 0, which has to give the empty size just as an area
    // without height does.
    EXPECT_EQ(Fast::ScaledRenderSize(1.0f, 1.0f, 0.5f), (RenderSize{}));

    const RenderSize current{1280, 720};
    EXPECT_EQ(Fast::LowResolutionRenderSize(0, current, 1280, 720), current);
    EXPECT_EQ(Fast::LowResolutionRenderSize(1, current, 1280, 720), (RenderSize{320, 240}));
    // 240 lines in the shape of the area: 240 * 1280 / 720 = 426.7, cut to 426. Mode 3 does the
    // same with 480 lines, while modes 0 and 4 hand back the current size.
    EXPECT_EQ(Fast::LowResolutionRenderSize(2, current, 1280, 720), (RenderSize{426, 240}));
    EXPECT_EQ(Fast::LowResolutionRenderSize(3, current, 1280, 720), (RenderSize{853, 480}));
    EXPECT_EQ(Fast::LowResolutionRenderSize(4, current, 1280, 720), current);
    EXPECT_EQ(Fast::LowResolutionRenderSize(2, current, 1280, 0), (RenderSize{}));
    // An empty current size wins over the fixed 320 x 240 of mode 1.
    EXPECT_EQ(Fast::LowResolutionRenderSize(1, RenderSize{}, 1280, 720), (RenderSize{}));
}

TEST(GameResolutionTest, IntegerScaleFactors) {
    struct Case {
        const char* name;
        RenderSize current, viewport;
        Fast::IntegerScaleSettings settings;
        int16_t expected;
    };
    // The fit is the smaller whole ratio of the two axes: 1080 / 480 = 2.25 gives 2, and 1000 x
    // 100 in 1920 x 1080 gives 1 by width although the height would allow 10. The second setting
    // is added to an automatic fit, and the last one caps a configured factor at the fit, so 5
    // becomes 2. The zero sizes must still yield a factor of at least 1.
    const Case cases[] = {
        {"automatic fit of 480 lines in 1080", {640, 480}, {1920, 1080}, {true, 0, 1, true}, 2},
        {"automatic fit exceeding the bounds by one", {640, 480}, {1920, 1080}, {true, 1, 1, true}, 3},
        {"a configured factor of 0", {640, 480}, {1920, 1080}, {false, 0, 0, true}, 1},
        {"a configured factor above the fit is capped", {640, 480}, {1920, 1080}, {false, 0, 5, true}, 2},
        {"a configured factor may exceed the bounds when allowed", {640, 480}, {1920, 1080}, {false, 0, 5, false}, 5},
        {"a wide picture fits by width", {1000, 100}, {1920, 1080}, {true, 0, 1, true}, 1},
        {"a zero render size", {0, 0}, {1920, 1080}, {true, 3, 1, true}, 3},
        {"a zero viewport", {640, 480}, {0, 0}, {false, 0, 4, true}, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Fast::IntegerScaleFactor(c.current, c.viewport, c.settings), c.expected) << c.name;
    }
}

TEST(GameResolutionTest, PicturePlacements) {
    struct Case {
        const char* name;
        float areaWidth, areaHeight;
        RenderSize current;
        Fast::PictureSettings settings;
        int16_t factor;
        Fast::PicturePlacement expected;
    };
    const Case cases[] = {
        {"stretched", 1280, 720, {640, 480}, {0, false, false, false}, 1, {true, 0, 0, 1280, 720}},
        {"low resolution is pillar-boxed at 4:3", 1280, 720, {320, 240}, {1, false, false, false}, 1,
         {true, 160, 0, 960, 720}},
        {"pillar-boxed at the render aspect", 1280, 720, {640, 480}, {0, true, false, false}, 1,
         {true, 160, 0, 960, 720}},
        {"letter-boxed at the render aspect", 1000, 1000, {1600, 900}, {0, true, false, false}, 1,
         {true, 0, 218, 1000, 562.5f}},
        {"aspect correction ignored", 1280, 720, {640, 480}, {0, true, false, true}, 1, {true, 0, 0, 1280, 720}},
        {"pixel perfect, cropped when it exceeds", 1920, 1080, {640, 480}, {0, true, true, false}, 3,
         {true, 0, -180, 1920, 1440}},
        {"no picture in a zero-sized area", 0, 720, {640, 480}, {0, true, false, false}, 1, {}},
        {"no picture at a zero render size", 1280, 720, {0, 0}, {0, true, false, false}, 1, {}},
        {"no picture at a zero render size in low resolution", 1280, 720, {0, 0}, {1, false, false, false}, 1, {}},
    };
    for (const Case& c : cases) {
        const Fast::PicturePlacement placement =
            Fast::PlaceGamePicture(c.areaWidth, c.areaHeight, c.current, c.settings, c.factor);
        // The fields are compared even when no picture is expected, so a hidden placement must
        // equal a default one throughout.
        EXPECT_EQ(placement.Visible, c.expected.Visible) << c.name;
        EXPECT_FLOAT_EQ(placement.X, c.expected.X) << c.name;
        EXPECT_FLOAT_EQ(placement.Y, c.expected.Y) << c.name;
        EXPECT_FLOAT_EQ(placement.Width, c.expected.Width) << c.name;
        EXPECT_FLOAT_EQ(placement.Height, c.expected.Height) << c.name;
    }
}

}  // namespace
