/*
 * Picks a Vulkan adapter from a list of described candidates, without calling Vulkan itself. A
 * requested index, which ParseVulkanAdapterIndex can read from text, is either honoured or
 * answered with an error, never replaced by another adapter. With no request, the highest-scoring
 * suitable candidate wins.
 */
#include "fast/backends/vulkan_pica/vulkan_adapter_selection.h"

#include <limits>

namespace Fast::Tavro {

namespace {

constexpr const char* kAdapterIndexError = "TAVRO_GRAPHICS_VULKAN_ADAPTER must be an enumerated numeric adapter index";
constexpr std::uint8_t kDiscreteGpu = 2;
// Outweighs ordinary differences in image size: a discrete GPU with a limit of 16384 scores 116384
// and beats another type with 32768.
constexpr std::int64_t kDiscreteBonus = 100000;

bool PresentationCapable(const VulkanAdapterCandidate& c) {
    return c.graphics_queue && c.present_queue && c.swapchain_extension && c.surface_formats && c.present_modes;
}

bool SupportsVulkan12(const VulkanAdapterCandidate& c) {
    return c.api_major > 1 || (c.api_major == 1 && c.api_minor >= 2);
}

std::string OutdatedVulkanReason(const VulkanAdapterCandidate& c) {
    return "the graphics driver of " + c.name + " supports Vulkan " + std::to_string(c.api_major) + "." +
           std::to_string(c.api_minor) +
           "; Corvane needs Vulkan 1.2 or newer: update the graphics driver from the GPU maker's site";
}

}  // namespace

VulkanAdapterIndex ParseVulkanAdapterIndex(std::string_view text) {
    VulkanAdapterIndex result;
    std::uint64_t value = 0;
    for (const char ch : text) {
        if (ch < '0' || ch > '9') {
            result.error = kAdapterIndexError;
            return result;
        }
        value = value * 10 + std::uint64_t(ch - '0');
        // Checked after every digit, so the value never exceeds 32 bits before the next
        // multiplication and the 64-bit product cannot wrap. 4294967295 passes, 4294967296 fails
        // at its last digit.
        if (value > std::numeric_limits<std::uint32_t>::max()) {
            result.error = kAdapterIndexError;
            return result;
        }
    }
    // Empty text skips the loop with value 0 and would otherwise pass as a request for adapter 0.
    if (text.empty()) {
        result.error = kAdapterIndexError;
        return result;
    }
    result.index = std::uint32_t(value);
    result.valid = true;
    return result;
}

bool IsVulkanAdapterSuitable(const VulkanAdapterCandidate& candidate) {
    return PresentationCapable(candidate) && SupportsVulkan12(candidate);
}

std::int64_t ScoreVulkanAdapter(const VulkanAdapterCandidate& candidate) {
    if (!IsVulkanAdapterSuitable(candidate)) return std::numeric_limits<std::int64_t>::min();
    std::int64_t score = candidate.max_image_dimension_2d;
    if (candidate.device_type == kDiscreteGpu) score += kDiscreteBonus;
    return score;
}

VulkanAdapterSelection SelectVulkanAdapter(const std::vector<VulkanAdapterCandidate>& candidates,
                                           std::optional<std::uint32_t> requested) {
    VulkanAdapterSelection selection;
    selection.explicit_request = requested.has_value();
    if (requested) {
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const VulkanAdapterCandidate& candidate = candidates[i];
            if (candidate.index != *requested) continue;
            if (!PresentationCapable(candidate)) {
                selection.error = "requested Vulkan adapter is not presentation-capable";
            } else if (!SupportsVulkan12(candidate)) {
                selection.error = OutdatedVulkanReason(candidate);
            } else {
                // This is the place in the candidate vector, which may differ from the candidate's
                // own index.
                selection.position = i;
                selection.found = true;
            }
            return selection;
        }
        selection.error = "requested Vulkan adapter index was not enumerated";
        return selection;
    }

    std::int64_t best = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (!IsVulkanAdapterSuitable(candidates[i])) continue;
        const std::int64_t score = ScoreVulkanAdapter(candidates[i]);
        // The found flag admits the first suitable candidate even when its score is 0, the
        // starting best. The strict comparison keeps the earlier of two equal scores.
        if (!selection.found || score > best) {
            selection.position = i;
            selection.found = true;
            best = score;
        }
    }
    if (selection.found) return selection;
    selection.error = "no Vulkan adapter supports graphics, presentation and swapchain";
    // No candidate was suitable, so one that can present must have failed on its Vulkan version.
    // The first such adapter replaces the general error with one the user can act on.
    for (const VulkanAdapterCandidate& candidate : candidates) {
        if (PresentationCapable(candidate)) {
            selection.error = OutdatedVulkanReason(candidate);
            break;
        }
    }
    return selection;
}

}  // namespace Fast::Tavro
