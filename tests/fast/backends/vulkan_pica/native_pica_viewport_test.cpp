#include "fast/backends/vulkan_pica/native_pica_viewport.h"

#include <gtest/gtest.h>

namespace {

using Fast::Renderer3ds::NativePicaVulkanViewport;

// Vulkan's viewport transform of a normalised y.
float Row(const VkViewport& v, float ndcY) { return v.y + v.height * 0.5f + v.height * 0.5f * ndcY; }

// Stored pictures run from the guest's top row down: the guest's top edge (clip y = +1) lands on the
// viewport's first row and its bottom edge on the row past the last, as an owned draw's bottom-left
// origin places them.
TEST(NativePicaVulkanViewport, PutsTheGuestsTopEdgeOnTheFirstRow) {
    const VkViewport cases[] = {
        {0, 0, 240, 400, 0, 1},
        {40, 10, 160, 320, 0, 1},
        {-36, 60, 1920, 1152, 0.25f, 0.75f},
    };
    for (const VkViewport& current : cases) {
        SCOPED_TRACE(current.y);
        const VkViewport plain = NativePicaVulkanViewport(current);
        EXPECT_EQ(plain.x, current.x);
        EXPECT_EQ(plain.width, current.width);
        EXPECT_EQ(plain.minDepth, current.minDepth);
        EXPECT_EQ(plain.maxDepth, current.maxDepth);
        EXPECT_FLOAT_EQ(Row(plain, 1.0f), current.y);
        EXPECT_FLOAT_EQ(Row(plain, -1.0f), current.y + current.height);
    }
}

}  // namespace
