#pragma once

#include <cstdint>

#include "fast/tavro/interop/vulkan_handles.h"

namespace Fast::Renderer3ds {

// Whether the device can create an optimally tiled 2D image (cube-compatible when asked) of that format,
// usage, size, mip count, layer count and sample count. Zero sizes or counts are never supported.
bool VulkanImage2DSupported(VkPhysicalDevice_T* physicalDevice, std::uint32_t format, std::uint32_t usage,
                            std::uint32_t width, std::uint32_t height, std::uint32_t mips, std::uint32_t layers,
                            std::uint32_t samples, bool cube);

}  // namespace Fast::Renderer3ds
