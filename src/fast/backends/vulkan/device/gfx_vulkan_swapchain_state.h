#pragma once

#include <vulkan/vulkan.h>

#include <vector>

namespace Fast {

// The swap chain and what is made per image: views, depth buffers, framebuffers of the main render
// pass, render-finished semaphores and the fence each image was last submitted under. Swap-chain
// creation and teardown drive the members; the rest of the backend reads the extent and formats.
class VulkanSwapchainState {
public:
    VkExtent2D Extent() const { return mSwapchainExtent; }
    VkFormat Format() const { return mSwapchainFormat; }
    VkFormat DepthFormat() const { return mDepthFormat; }
    // Built without a surface to present to: the images are the backend's own.
    bool NoPresentMode() const { return mNoPresentMode; }

    VkSwapchainKHR mSwapchain = VK_NULL_HANDLE;
    // The images, views and semaphores were lent by the NRI swap chain; decided when built, so that
    // teardown never destroys what the NRI swap chain owns, whatever its state by then.
    bool mSwapchainFromNri = false;
    VkFormat mSwapchainFormat = VK_FORMAT_UNDEFINED;
    VkExtent2D mSwapchainExtent{0, 0};
    VkSurfaceCapabilitiesKHR mSurfaceCapabilities{};
    VkSurfaceFormatKHR mSurfaceFormat{};
    std::vector<VkImage> mSwapchainImages;
    std::vector<VkImageView> mSwapchainImageViews;
    bool mNoPresentMode = false;
    std::vector<VkDeviceMemory> mNoPresentMemories;
    VkFormat mDepthFormat = VK_FORMAT_UNDEFINED;
    std::vector<VkImage> mDepthImages;
    std::vector<VkDeviceMemory> mDepthImageMemories;
    std::vector<VkImageView> mDepthImageViews;
    VkRenderPass mMainRenderPass = VK_NULL_HANDLE;
    VkRenderPass mOverlayRenderPass = VK_NULL_HANDLE;
    // The main pass's twin for a full-screen scanout: the colour is cleared the same way, the depth
    // buffer (which the scanout never tests) is neither cleared nor loaded. Same framebuffers and pipelines.
    VkRenderPass mScanoutRenderPass = VK_NULL_HANDLE;
    std::vector<VkFramebuffer> mFramebuffers;
    std::vector<VkSemaphore> mRenderFinishedSemaphores;
    std::vector<VkFence> mImagesInFlight;
    bool mRecreatePending = false;
    bool mSurfaceRebuildRequested = false;
};

}  // namespace Fast
