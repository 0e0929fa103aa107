/*
 * Plain results of querying an adapter and surface: the queue families found, and what the surface
 * offers a swap chain.
 */
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <vector>

#include "fast/backends/vulkan/gfx_vulkan.h"

namespace Fast {

struct GfxRenderingAPIVulkan::QueueFamilies {
    std::uint32_t graphicsFamily = 0;
    // Family index 0 is valid, so this flag, not the index, tells whether a family was found.
    bool graphicsFound = false;
    std::uint32_t presentFamily = 0;
    bool presentFound = false;

    bool Complete() const { return graphicsFound && presentFound; }
};

struct GfxRenderingAPIVulkan::SwapchainSupport {
    VkSurfaceCapabilitiesKHR capabilities{};
    std::vector<VkSurfaceFormatKHR> formats;
    std::vector<VkPresentModeKHR> presentModes;
};

}  // namespace Fast
