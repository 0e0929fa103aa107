/*
 * Folds Vulkan's many result codes into the layer's few, so that callers can branch on what to do
 * next.
 */
#include "fast/nri/vk_result.h"

namespace nri {

Result ResultFromVk(VkResult result) {
  switch (result) {
    case VK_SUCCESS:
    case VK_SUBOPTIMAL_KHR:
      return Result::SUCCESS;
    case VK_ERROR_OUT_OF_DATE_KHR:
      return Result::OUT_OF_DATE;
    case VK_ERROR_OUT_OF_HOST_MEMORY:
    case VK_ERROR_OUT_OF_DEVICE_MEMORY:
    case VK_ERROR_OUT_OF_POOL_MEMORY:
    case VK_ERROR_FRAGMENTED_POOL:
      return Result::OUT_OF_MEMORY;
    case VK_ERROR_DEVICE_LOST:
      return Result::DEVICE_LOST;
    case VK_ERROR_EXTENSION_NOT_PRESENT:
    case VK_ERROR_FEATURE_NOT_PRESENT:
    case VK_ERROR_FORMAT_NOT_SUPPORTED:
    case VK_ERROR_INCOMPATIBLE_DRIVER:
      return Result::UNSUPPORTED;
    // Positive codes such as VK_TIMEOUT and VK_NOT_READY also end here, so a caller that treats
    // them as normal must test the VkResult itself.
    default:
      return Result::FAILURE;
  }
}

}  // namespace nri
