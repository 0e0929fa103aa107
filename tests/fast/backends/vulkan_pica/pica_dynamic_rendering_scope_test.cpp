/*
 * Checks the parts of the rendering scope that are decided without a real Vulkan device: which
 * reason a refused initialisation leaves behind, and that a scope never initialised ignores Begin
 * and End. The handles are made-up addresses, so these paths must return before they pass one to
 * Vulkan.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "fast/backends/vulkan_pica/pica_dynamic_rendering_scope.h"

namespace Fast::Tavro {
namespace {

// Any non-null handle: the refusals below are decided before the device is used.
VkDevice FakeDevice() { return reinterpret_cast<VkDevice>(static_cast<std::uintptr_t>(0x1000)); }

TEST(PicaDynamicRenderingScope, RefusedInitialisationsKeepTheScopeUnavailableWithTheirReason) {
    struct Case {
        VkDevice device;
        VkFormat depthFormat;
        bool dynamicRendering;
        const char* reason;
    };
    // The second row breaks two conditions at once, a null device and no extension, and expects
    // the extension's reason, so that check has to come first. An undefined depth format shares
    // the reason of the null device.
    const Case cases[] = {
        {FakeDevice(), VK_FORMAT_D32_SFLOAT, false, "VK_KHR_dynamic_rendering is unavailable"},
        {VK_NULL_HANDLE, VK_FORMAT_D32_SFLOAT, false, "VK_KHR_dynamic_rendering is unavailable"},
        {VK_NULL_HANDLE, VK_FORMAT_D32_SFLOAT, true, "PICA dynamic rendering received an invalid device"},
        {FakeDevice(), VK_FORMAT_UNDEFINED, true, "PICA dynamic rendering received an invalid device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        PicaDynamicRenderingScope scope;
        EXPECT_FALSE(scope.Initialize(c.device, nullptr, c.depthFormat, VK_RESOLVE_MODE_MIN_BIT, c.dynamicRendering));
        EXPECT_EQ(scope.UnavailableReason(), c.reason);
        EXPECT_FALSE(scope.Available());
    }
}

TEST(PicaDynamicRenderingScope, AnUnavailableScopeBeginsNothingAndEndsNothing) {
    PicaDynamicRenderingScope scope;
    EXPECT_EQ(scope.UnavailableReason(), "PICA dynamic rendering is not initialized");
    PicaDynamicRenderingTarget target;
    target.color_count = 1;
    target.width = 4;
    target.height = 4;
    // Another made-up handle. The target has a colour count and a size, yet Begin must refuse it
    // without recording anything.
    const auto commands = reinterpret_cast<VkCommandBuffer>(static_cast<std::uintptr_t>(0x2000));
    EXPECT_FALSE(scope.Begin(0, commands, target));
    scope.End(0, commands);
    EXPECT_FALSE(scope.Active());
    EXPECT_FALSE(scope.ActiveOwnedByNri());
    EXPECT_EQ(scope.LastNriGlobalBarrierCount(), 0u);

    EXPECT_FALSE(scope.Initialize(VK_NULL_HANDLE, nullptr, VK_FORMAT_D32_SFLOAT, VK_RESOLVE_MODE_NONE, false));
    // Shutdown also replaces the reason left by the failed Initialize with the initial one.
    scope.Shutdown();
    EXPECT_EQ(scope.UnavailableReason(), "PICA dynamic rendering is not initialized");
}

}  // namespace
}  // namespace Fast::Tavro
