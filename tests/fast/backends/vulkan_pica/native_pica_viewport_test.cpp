#include "fast/backends/vulkan_pica/native_pica_viewport.h"

#include <gtest/gtest.h>

namespace {

using Fast::Renderer3ds::NativePicaVulkanViewport;

// Vulkan's viewport transform of a normalised y.
float Row(const VkViewport& v, float ndcY) { return v.y + v.height * 0.5f + v.height * 0.5f * ndcY; }

// Stored pictures run from the guest's top row down, and the guest counts its viewport's rows from the
// bottom: the guest's top edge (clip y = +1) lands on row targetHeight - y - height and its bottom edge on
// the row past targetHeight - y - 1, as an owned draw's bottom-left origin places them.
TEST(NativePicaVulkanViewport, CountsTheGuestsRowsFromTheTargetsBottom) {
    struct Case {
        VkViewport current;
        std::uint32_t targetHeight;
    };
    const Case cases[] = {
        {{0, 0, 240, 400, 0, 1}, 400},
        {{40, 10, 160, 320, 0, 1}, 400},
        {{0, 300, 240, 100, 0, 1}, 400},
        {{-36, 60, 1920, 1152, 0.25f, 0.75f}, 1200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current.y);
        const VkViewport plain = NativePicaVulkanViewport(c.current, c.targetHeight);
        EXPECT_EQ(plain.x, c.current.x);
        EXPECT_EQ(plain.width, c.current.width);
        EXPECT_EQ(plain.minDepth, c.current.minDepth);
        EXPECT_EQ(plain.maxDepth, c.current.maxDepth);
        const float top = static_cast<float>(c.targetHeight) - c.current.y - c.current.height;
        EXPECT_FLOAT_EQ(Row(plain, 1.0f), top);
        EXPECT_FLOAT_EQ(Row(plain, -1.0f), top + c.current.height);
    }
}

// Scissors count their rows from the target's bottom too; rows above the target's top are cut off.
TEST(NativePicaVulkanScissor, CountsTheGuestsRowsFromTheTargetsBottom) {
    struct Case {
        VkRect2D guest;
        VkRect2D expected;
    };
    const Case cases[] = {
        {{{0, 0}, {240, 400}}, {{0, 0}, {240, 400}}},
        {{{8, 0}, {16, 100}}, {{8, 300}, {16, 100}}},
        {{{0, 300}, {240, 100}}, {{0, 0}, {240, 100}}},
        {{{0, 350}, {240, 100}}, {{0, 0}, {240, 50}}},  // half above the top
        {{{0, 500}, {240, 100}}, {{0, 0}, {240, 0}}},   // wholly above
        {{{0, -20}, {240, 40}}, {{0, 380}, {240, 40}}},  // reaching below the bottom
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.guest.offset.y);
        const VkRect2D rows = Fast::Renderer3ds::NativePicaVulkanScissor(c.guest, 400);
        EXPECT_EQ(rows.offset.x, c.expected.offset.x);
        EXPECT_EQ(rows.offset.y, c.expected.offset.y);
        EXPECT_EQ(rows.extent.width, c.expected.extent.width);
        EXPECT_EQ(rows.extent.height, c.expected.extent.height);
    }
}

}  // namespace
