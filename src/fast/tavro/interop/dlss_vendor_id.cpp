#include "fast/tavro/interop/dlss_vendor_id.h"

#include <vulkan/vulkan.h>

namespace Fast::Tavro {

// Weak: a test program that defines its own takes its place even though this one shares an object
// with the rest of the library.
[[gnu::weak]] std::uint32_t DlssPhysicalDeviceVendorId(VkPhysicalDevice_T* physicalDevice) {
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(physicalDevice, &properties);
    return properties.vendorID;
}

}  // namespace Fast::Tavro
