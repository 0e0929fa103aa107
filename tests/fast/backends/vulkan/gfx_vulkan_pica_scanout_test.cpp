/*
 * Checks the life of the two scanout pipelines, from a refused build through reuse to their
 * removal with the swap chain, and the state of both NRI passes after start-up. The access struct
 * lets the tests call the build directly and blank the overlay render pass to force the failure.
 */
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>

#include "backend_window_fixture.h"
#include "fast/backends/vulkan/gfx_vulkan.h"

namespace Fast {

struct GfxRenderingAPIVulkanPicaScanoutTestAccess {
    using R = GfxRenderingAPIVulkan;
    static void Create(R& r) { r.CreateNativePicaScanoutPipeline(); }
    static VkDescriptorSet Allocate(R& r) { return r.AllocateNativePicaScanoutDescriptorSet(); }
    // Returned by value, so a test can keep the old handles and compare them after another call.
    static std::array<VkPipeline, 2> Pipelines(R& r) { return r.mNativePicaScanoutPipelines; }
    static VkRenderPass& OverlayPass(R& r) { return r.mOverlayRenderPass; }
    static void RecreateSwapchain(R& r) { r.RecreateSwapchain(); }
    static const Tavro::NriPicaScanoutPass& NriScanout(R& r) { return r.mNriPicaScanout; }
    static const Tavro::NriPicaDisplayCopyPass& NriDisplayCopy(R& r) { return r.mNriPicaDisplayCopy; }
};

namespace {

using Access = GfxRenderingAPIVulkanPicaScanoutTestAccess;

class GfxVulkanPicaScanoutTest : public vulkan_backend_test::BackendRendererTest {};

TEST_F(GfxVulkanPicaScanoutTest, PlainPipelinesAreBuiltOnceAgainstBothSwapchainPassesAndDroppedWithThem) {
    GfxRenderingAPIVulkan& renderer = *renderer_;
    // Kept so that the real handle can be put back; the later build and the swap chain's renewal
    // both work with it.
    const VkRenderPass overlay = Access::OverlayPass(renderer);
    Access::OverlayPass(renderer) = VK_NULL_HANDLE;
    try {
        Access::Create(renderer);
        ADD_FAILURE() << "built without the overlay render pass";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "native PICA scanout requires swapchain base and overlay render passes");
    }
    Access::OverlayPass(renderer) = overlay;
    // The failed call must leave no pipeline behind, or the next one could take the work as done.
    EXPECT_EQ(Access::Pipelines(renderer)[0], VK_NULL_HANDLE);

    Access::Create(renderer);
    const std::array<VkPipeline, 2> built = Access::Pipelines(renderer);
    EXPECT_NE(built[0], VK_NULL_HANDLE);
    EXPECT_NE(built[1], VK_NULL_HANDLE);
    // A repeated call has to keep both handles and not build replacements.
    Access::Create(renderer);
    EXPECT_EQ(Access::Pipelines(renderer), built);
    EXPECT_NE(Access::Allocate(renderer), VK_NULL_HANDLE);

    // A new swap chain may bring new render passes: the pipelines go with the old ones.
    Access::RecreateSwapchain(renderer);
    EXPECT_EQ(Access::Pipelines(renderer)[0], VK_NULL_HANDLE);
    EXPECT_EQ(Access::Pipelines(renderer)[1], VK_NULL_HANDLE);
}

TEST_F(GfxVulkanPicaScanoutTest, StartUpInitialisesBothNriPasses) {
    // The display copy pass is ready; the scanout pass waits for its pipelines.
    EXPECT_TRUE(Access::NriDisplayCopy(*renderer_).Available()) << Access::NriDisplayCopy(*renderer_).UnavailableReason();
    // Descriptors and pipelines are taken over separately: after start-up NRI owns the scanout
    // descriptors but not yet its pipeline.
    EXPECT_TRUE(Access::NriScanout(*renderer_).DescriptorsOwnedByNri())
        << Access::NriScanout(*renderer_).UnavailableReason();
    EXPECT_FALSE(Access::NriScanout(*renderer_).PipelineOwnedByNri());
}

}  // namespace
}  // namespace Fast
