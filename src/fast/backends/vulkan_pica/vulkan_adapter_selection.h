#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Fast::Tavro {

// The facts of one enumerated physical device that adapter selection weighs.
struct VulkanAdapterCandidate {
    std::uint32_t index = 0;  // position in the enumeration
    std::string name;
    std::uint8_t device_type = 0;  // VkPhysicalDeviceType; 2 is discrete, 5 and above are stored as 0
    std::uint32_t max_image_dimension_2d = 0;
    bool graphics_queue = false;
    bool present_queue = false;
    bool swapchain_extension = false;
    bool surface_formats = false;
    bool present_modes = false;
    std::uint32_t api_major = 0;
    std::uint32_t api_minor = 0;
};

struct VulkanAdapterIndex {
    std::uint32_t index = 0;
    bool valid = false;
    std::string error;
};

struct VulkanAdapterSelection {
    std::uint64_t position = 0;  // in the candidate list
    bool found = false;
    bool explicit_request = false;
    std::string error;
};

// A whole decimal u32 (leading zeros allowed); anything else is invalid with the override message.
VulkanAdapterIndex ParseVulkanAdapterIndex(std::string_view text);
// Graphics, presentation, swap chain, surface formats and present modes, and Vulkan 1.2 or newer.
bool IsVulkanAdapterSuitable(const VulkanAdapterCandidate& candidate);
// The lowest i64 for an unsuitable candidate, else the 2D image limit plus 100,000 for a discrete GPU.
std::int64_t ScoreVulkanAdapter(const VulkanAdapterCandidate& candidate);
// With a requested index that candidate or the reason it cannot be used; without one the best score,
// the earlier candidate on ties.
VulkanAdapterSelection SelectVulkanAdapter(const std::vector<VulkanAdapterCandidate>& candidates,
                                           std::optional<std::uint32_t> requested);

}  // namespace Fast::Tavro
