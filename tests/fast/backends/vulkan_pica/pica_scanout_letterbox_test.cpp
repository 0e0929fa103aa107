/*
 * Checks how a guest image is fitted into a swap chain with its proportions kept and bars on two
 * sides. A table compares the float viewport and the integer scissor, and a second test uses
 * extents at the 32-bit limit. An extent of zero gives an all-zero box.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "fast/backends/vulkan_pica/pica_scanout_letterbox.h"

namespace Fast::Renderer3ds {
namespace {

struct LetterboxCase {
    std::uint32_t sw, sh, iw, ih;
    float x, y, width, height;
    std::int32_t sx, sy;
    std::uint32_t swidth, sheight;
};

// The display image is stored a quarter turn: its height (400) runs across the screen.
constexpr LetterboxCase kCases[] = {
    {1920, 1080, 240, 400, 60.0f, 0.0f, 1800.0f, 1080.0f, 60, 0, 1800, 1080},
    {1280, 720, 240, 400, 40.0f, 0.0f, 1200.0f, 720.0f, 40, 0, 1200, 720},
    // A tall swap chain: full width, bars above and below.
    {600, 1000, 240, 400, 0.0f, 320.0f, 600.0f, 360.0f, 0, 320, 600, 360},
    // Fractional placement: the scissor covers every touched pixel.
    {1001, 600, 240, 400, 0.5f, 0.0f, 1000.0f, 600.0f, 0, 0, 1001, 600},
    {0, 720, 240, 400, 0, 0, 0, 0, 0, 0, 0, 0},
    {1280, 0, 240, 400, 0, 0, 0, 0, 0, 0, 0, 0},
    {1280, 720, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0},
    {1280, 720, 240, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

// With the turn, 240 x 400 is shown at 5:3. At 1280 x 720 the full height gives a width of 1200,
// and the other 80 pixels become bars of 40. At 1001 x 600 the viewport runs from 0.5 to 1000.5,
// so the scissor has to span 0 to 1001.
TEST(PicaScanoutLetterbox, ViewportAndScissorFollowTheTable) {
    for (const LetterboxCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " image " << c.iw << "x" << c.ih);
        const PicaScanoutLetterbox box = ComputePicaScanoutLetterbox(c.sw, c.sh, c.iw, c.ih);
        EXPECT_FLOAT_EQ(box.x, c.x);
        EXPECT_FLOAT_EQ(box.y, c.y);
        EXPECT_FLOAT_EQ(box.width, c.width);
        EXPECT_FLOAT_EQ(box.height, c.height);
        EXPECT_EQ(box.scissor_x, c.sx);
        EXPECT_EQ(box.scissor_y, c.sy);
        EXPECT_EQ(box.scissor_width, c.swidth);
        EXPECT_EQ(box.scissor_height, c.sheight);
    }
}

TEST(PicaScanoutLetterbox, LargeExtentsDoNotOverflow) {
    // This image is shown extremely narrow and tall, so the height fills the screen and the width
    // must still stay above zero.
    const PicaScanoutLetterbox box = ComputePicaScanoutLetterbox(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 1);
    EXPECT_GT(box.width, 0.0f);
    EXPECT_GE(box.scissor_x, 0);
    // Added in 64 bits, so that a right edge past the limit can't wrap round and pass.
    EXPECT_LE(static_cast<std::uint64_t>(box.scissor_x) + box.scissor_width, 0xFFFFFFFFull);
    EXPECT_EQ(box.scissor_y, 0);
    EXPECT_EQ(box.scissor_height, 0xFFFFFFFFu);
}

}  // namespace
}  // namespace Fast::Renderer3ds
