#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace Fast::Tavro {

// One queue family of a device, with its support for graphics and for the window surface.
struct VulkanQueueFamilyCandidate {
    std::uint32_t family = 0;
    std::uint32_t queue_count = 0;
    bool graphics = false;
    bool present = false;
};

struct VulkanQueueFamilySelection {
    std::optional<std::uint32_t> graphics_family;
    std::optional<std::uint32_t> present_family;
};

enum class VulkanPresentDispatchMode : std::uint8_t {
    Auto = 0,
    Async = 1,
    Inline = 2,
    Graphics = 3,
};

struct VulkanQueueTopology {
    std::uint32_t graphics_family = 0;
    std::uint32_t present_family = 0;
    std::uint32_t graphics_family_queue_count = 0;  // what the graphics family offers
    std::uint32_t graphics_queues = 1;              // to create in the graphics family: 1 or 2
    std::uint32_t present_queue_index = 0;          // in the present family: 0 or 1
    bool shared_family = false;
    bool dispatch_presents = false;  // presents go through the present worker
    bool nri_swapchain_allowed = false;
};

// Skips families without queues; the first family with both supports wins for both.
VulkanQueueFamilySelection SelectVulkanQueueFamilies(const std::vector<VulkanQueueFamilyCandidate>& families);
// Exact and case-sensitive; throws std::invalid_argument on any other text.
VulkanPresentDispatchMode ParseVulkanPresentDispatchMode(std::string_view text);
VulkanQueueTopology ResolveVulkanQueueTopology(std::uint32_t graphicsFamily, std::uint32_t presentFamily,
                                               std::uint32_t graphicsFamilyQueueCount, VulkanPresentDispatchMode mode,
                                               std::string_view videoDriver);

}  // namespace Fast::Tavro
