#pragma once

#include <array>

#include "fast/backends/vulkan/gfx_vulkan.h"

namespace Fast {

// The swap chain's own creation steps and the choice of presentation path, over the backend's device state.
struct VulkanSwapchainSteps {
    using SwapchainSupport = GfxRenderingAPIVulkan::SwapchainSupport;

    static bool CreateNriSwapchain(GfxRenderingAPIVulkan& r, VkExtent2D extent, std::uint32_t imageCount);
    static void CreatePlainSwapchain(const VulkanDeviceCore& core, VulkanFrameSlots& slots,
                                     VulkanSwapchainState& swapchain, const SwapchainSupport& support,
                                     VkSurfaceFormatKHR surfaceFormat, VkPresentModeKHR presentMode, VkExtent2D extent,
                                     std::uint32_t imageCount);
    // The swap chain's render passes; all three share one attachment layout, so they are compatible.
    enum class Pass { Main, Overlay, Scanout };
    static std::array<VkAttachmentDescription, 2> PassAttachments(Pass pass, VkFormat colour, VkFormat depth);
    static void CreateRenderPasses(VkDevice device, VulkanSwapchainState& swapchain);
    static void ChoosePresentationPath(GfxRenderingAPIVulkan& r);
    static void DestroySyncObjects(VkDevice device, VulkanFrameSlots& slots);
};

}  // namespace Fast
