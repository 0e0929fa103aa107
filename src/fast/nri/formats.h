#pragma once

// The layer's texture formats and their Vulkan counterparts.

#include "fast/nri/nri.h"

#include <vulkan/vulkan.h>

namespace nri {

VkFormat ToVkFormat(Format format);        // VK_FORMAT_UNDEFINED for UNKNOWN or an unknown value
Format FromVkFormat(VkFormat format);      // UNKNOWN for a format the layer does not know

// Every aspect of the format (depth and stencil for combined formats).
VkImageAspectFlags FormatAspects(VkFormat format);
// The aspect a view reads or writes: depth for depth formats, else colour.
VkImageAspectFlags ViewAspect(VkFormat format);

}  // namespace nri
