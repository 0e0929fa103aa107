#include "fast/tavro/interop/dlss_vendor_id.h"

#include <vulkan/vulkan.h>

namespace Fast::Tavro {

std::uint32_t DlssPhysicalDeviceVendorId(VkPhysicalDevice_T* physicalDevice) {
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(physicalDevice, &properties);
    return properties.vendorID;
}

}  // namespace Fast::Tavro
