#include "fast/tavro/diagnostics/vulkan_scanout_probe.h"

namespace Fast {

bool VulkanScanoutProbe::Initialize(VkPhysicalDevice, VkDevice, std::uint32_t) { return false; }

void VulkanScanoutProbe::Record(VkCommandBuffer, VkImage, VkFormat, VkExtent2D, std::uint32_t, std::uint32_t,
                                std::uint64_t, bool) {}

void VulkanScanoutProbe::Consume(std::uint32_t) {}

void VulkanScanoutProbe::Shutdown() {}

}  // namespace Fast
