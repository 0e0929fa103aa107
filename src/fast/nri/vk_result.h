#pragma once

// How Vulkan results become the layer's results.

#include "fast/nri/nri.h"

#include <vulkan/vulkan.h>

namespace nri {

// VK_SUBOPTIMAL_KHR counts as success (the image was acquired or presented); VK_ERROR_OUT_OF_DATE_KHR
// is OUT_OF_DATE; everything else that is not VK_SUCCESS is a failure value.
Result ResultFromVk(VkResult result);

}  // namespace nri
