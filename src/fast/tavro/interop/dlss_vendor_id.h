#pragma once

#include <cstdint>

#include "fast/tavro/interop/vulkan_handles.h"

namespace Fast::Tavro {

inline constexpr std::uint32_t kNvidiaVendorId = 0x10DE;

// The physical device's PCI vendor id, as DLSS's vendor test reads it. In its own unit so that a test
// program can present another vendor to a stand-in module.
std::uint32_t DlssPhysicalDeviceVendorId(VkPhysicalDevice_T* physicalDevice);

}  // namespace Fast::Tavro
