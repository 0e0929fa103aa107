/*
 * Checks that the registered Vulkan pair builds the expected concrete rendering API and window
 * backend, then tears both down in dependency order.
 */
#include "fast/backends/vulkan/vulkan_window_backend_pair.h"

#include <gtest/gtest.h>

#include <cstring>

#include "fast/backends/gfx_sdl2/gfx_window_backend_sdl2.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/window/window_backend_pairs.h"

namespace Fast {
namespace {

TEST(VulkanWindowBackendPair, IdFourMakesTheVulkanApiOnAnSdlWindowBackend) {
    // Registration comes first so that the lookup by id on the next line can find the pair.
    RegisterVulkanWindowBackendPair();
    WindowBackendPair pair = MakeWindowBackendPair(kWindowBackendTavroVulkan);
    // Fatal checks, because the code below dereferences RenderingApi.
    ASSERT_NE(pair.RenderingApi, nullptr);
    ASSERT_NE(pair.WindowBackend, nullptr);
    EXPECT_NE(dynamic_cast<GfxRenderingAPIVulkan*>(pair.RenderingApi.get()), nullptr);
    EXPECT_NE(dynamic_cast<GfxWindowBackendSDL2*>(pair.WindowBackend.get()), nullptr);
    EXPECT_STREQ(pair.RenderingApi->GetName(), "Vulkan");
    // The API refers to the window backend, so it goes first.
    pair.RenderingApi.reset();
    pair.WindowBackend.reset();
}

}  // namespace
}  // namespace Fast
