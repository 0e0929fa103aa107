#pragma once

#include "fast/backends/vulkan/gfx_vulkan.h"

namespace Fast {

// The savestate capture's and restore's own checks over the backend's state.
struct VulkanPicaStateSteps {
    // The device exists, no frame is recording and none was ended without being finished.
    static bool AtIdleFrameBoundary(const GfxRenderingAPIVulkan& r);
    static std::uint32_t MaxNativePicaImageDimension(const GfxRenderingAPIVulkan& r);
};

}  // namespace Fast
