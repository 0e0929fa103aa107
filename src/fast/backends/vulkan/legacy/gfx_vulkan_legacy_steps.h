#pragma once

#include "fast/backends/vulkan/gfx_vulkan.h"

namespace Fast {

// The legacy drawing interface's own steps over the backend's state: texture images and the shadow2d
// framebuffer branch.
struct VulkanLegacySteps {
    using BufferAllocation = GfxRenderingAPIVulkan::BufferAllocation;
    using FrameResources = GfxRenderingAPIVulkan::FrameResources;
    using NativePicaDeviceImageTexts = GfxRenderingAPIVulkan::NativePicaDeviceImageTexts;
    using OffscreenFramebufferRecord = GfxRenderingAPIVulkan::OffscreenFramebufferRecord;
    using TextureRecord = GfxRenderingAPIVulkan::TextureRecord;

    // A device-local 2D image of the record's size and levels, its memory bound; `texts` name the calls.
    static void AllocateTextureImage(GfxRenderingAPIVulkan& r, TextureRecord& record, VkFormat format,
                                     const NativePicaDeviceImageTexts& texts);
    // The one-channel branch of the colour-format framebuffer update.
    static bool UpdateTavroShadow2dFramebuffer(GfxRenderingAPIVulkan& r, int framebuffer, std::uint32_t width,
                                               std::uint32_t height, std::uint32_t msaaLevel, bool renderTarget,
                                               bool hasDepth);
};

}  // namespace Fast
