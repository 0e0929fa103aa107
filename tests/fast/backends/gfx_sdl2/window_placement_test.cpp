/*
 * Checks where a requested window position ends up, given the display rectangles and an optional
 * usable area. A window that overlaps some display stays put; otherwise it is centred in the
 * usable area, or placed at (100, 100) if there is none. SDL's special position values are passed
 * through untouched. The function works on plain rectangles, so no window or video start-up is
 * needed.
 */
#include "fast/backends/gfx_sdl2/window_placement.h"

#include <gtest/gtest.h>

#include <SDL_video.h>

namespace {

TEST(WindowPlacement, WindowsOffEveryDisplayAreCentredOnTheFirst) {
    const std::vector<SDL_Rect> single{{0, 0, 1920, 1080}};
    // The second display lies to the right and starts 200 pixels higher, so negative y values can
    // be visible there: it covers y from -200 to 823.
    const std::vector<SDL_Rect> two{{0, 0, 1920, 1080}, {1920, -200, 1280, 1024}};
    // 40 pixels shorter than the display, which shows which rectangle is used: (1040 - 720) / 2 =
    // 160, while the full height would give 180.
    const SDL_Rect usable{0, 0, 1920, 1040};
    struct Case {
        const char* what;
        SDL_Point requested;
        uint32_t width, height;
        std::vector<SDL_Rect> displays;
        std::optional<SDL_Rect> fallback;
        SDL_Point expected;
    };
    // Centring adds the area's origin: 100 + (1000 - 800) / 2 = 200. A window larger than the area
    // would get a negative offset and is placed at its corner instead. Overlap needs at least one
    // shared pixel, so x = 1920 on a display 1920 wide is off.
    const Case cases[] = {
        {"far off, usable area below a task bar", {5000, 5000}, 1280, 720, single, usable, {320, 160}},
        {"far off, no usable area reported", {5000, 5000}, 1280, 720, single, single[0], {320, 180}},
        {"window larger than the area", {-9000, 0}, 2560, 1440, single, usable, {0, 0}},
        {"area not at the origin", {5000, 5000}, 800, 600, single, SDL_Rect{100, 50, 1000, 800}, {200, 150}},
        {"no display information", {5000, 5000}, 1280, 720, {}, std::nullopt, {100, 100}},
        {"partly visible stays", {1900, 1000}, 1280, 720, single, usable, {1900, 1000}},
        {"touching the right edge only is off", {1920, 0}, 640, 480, single, usable, {640, 280}},
        {"ending at the left edge is off", {-640, 0}, 640, 480, single, usable, {640, 280}},
        {"on the second display", {2000, -100}, 640, 480, two, usable, {2000, -100}},
        {"above the second display", {2000, -800}, 640, 480, two, usable, {640, 280}},
        {"no 32-bit overflow at the far edge", {0x7FFFFF00, 0}, 0xFFFFFFFF, 480, single, usable, {0, 280}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SDL_Point placed = Fast::PlaceWindowOnDisplays(c.requested, c.width, c.height, c.displays, c.fallback);
        EXPECT_EQ(placed.x, c.expected.x);
        EXPECT_EQ(placed.y, c.expected.y);
    }
}

TEST(WindowPlacement, SpecialPositionsPassUnchanged) {
    const std::vector<SDL_Rect> single{{0, 0, 1920, 1080}};
    const SDL_Rect usable{0, 0, 1920, 1040};
    const int special[] = {static_cast<int>(SDL_WINDOWPOS_UNDEFINED), static_cast<int>(SDL_WINDOWPOS_CENTERED),
                           static_cast<int>(SDL_WINDOWPOS_UNDEFINED_DISPLAY(1)),
                           static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(2))};
    // SDL marks these values in the upper 16 bits and keeps the display index in the lower ones.
    // One special coordinate is enough to keep both: the 5000 on the other axis is not corrected,
    // although it is off the display.
    for (const int position : special) {
        SCOPED_TRACE(position);
        EXPECT_TRUE(Fast::IsSpecialWindowPosition(position));
        const SDL_Point onX = Fast::PlaceWindowOnDisplays({position, 5000}, 640, 480, single, usable);
        EXPECT_EQ(onX.x, position);
        EXPECT_EQ(onX.y, 5000);
        const SDL_Point onY = Fast::PlaceWindowOnDisplays({5000, position}, 640, 480, single, usable);
        EXPECT_EQ(onY.x, 5000);
        EXPECT_EQ(onY.y, position);
    }
    // Differs from SDL's "undefined" marker 0x1FFF0000 in a single bit. The next value, -1, has
    // all bits set, so the upper half must be compared as a whole, not merely tested for set bits.
    EXPECT_FALSE(Fast::IsSpecialWindowPosition(0x1FFE0000));
    EXPECT_FALSE(Fast::IsSpecialWindowPosition(-1));
}

}  // namespace
