#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>

#include "fast/backends/vulkan/gfx_vulkan.h"

namespace Fast {

// One 2-D, single-layer, optimal-tiling image in its own device-local memory.
struct GfxRenderingAPIVulkan::NativePicaDeviceImageDesc {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t levels = 1;
    VkFormat format = VK_FORMAT_UNDEFINED;
    VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT;
    VkImageUsageFlags usage = 0;
};

// What `check` is told of the create, allocate and bind calls.
struct GfxRenderingAPIVulkan::NativePicaDeviceImageTexts {
    const char* create;
    const char* allocate;
    const char* bind;
};

}  // namespace Fast
