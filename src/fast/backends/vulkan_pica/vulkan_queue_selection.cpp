/*
 * Decides which queue families and queues serve drawing and presenting, and whether presents are
 * dispatched. The family choice comes first, and its two results, once present, can be fed with
 * the parsed dispatch mode into the topology step. The functions keep no state.
 */
#include "fast/backends/vulkan_pica/vulkan_queue_selection.h"

#include <stdexcept>

namespace Fast::Tavro {

VulkanQueueFamilySelection SelectVulkanQueueFamilies(const std::vector<VulkanQueueFamilyCandidate>& families) {
    VulkanQueueFamilySelection selection;
    for (const VulkanQueueFamilyCandidate& family : families) {
        if (family.queue_count == 0) continue;
        // A family with both supports overrides separate picks made earlier: with family 0
        // graphics-only and family 1 doing both, the result is 1 and 1.
        if (family.graphics && family.present) {
            selection.graphics_family = family.family;
            selection.present_family = family.family;
            return selection;
        }
        if (family.graphics && !selection.graphics_family) selection.graphics_family = family.family;
        if (family.present && !selection.present_family) selection.present_family = family.family;
    }
    return selection;
}

VulkanPresentDispatchMode ParseVulkanPresentDispatchMode(std::string_view text) {
    if (text.empty() || text == "auto") return VulkanPresentDispatchMode::Auto;
    if (text == "async") return VulkanPresentDispatchMode::Async;
    if (text == "inline") return VulkanPresentDispatchMode::Inline;
    if (text == "graphics") return VulkanPresentDispatchMode::Graphics;
    throw std::invalid_argument("CORVANE_VULKAN_PRESENT_DISPATCH must be auto, async, inline or graphics");
}

VulkanQueueTopology ResolveVulkanQueueTopology(std::uint32_t graphicsFamily, std::uint32_t presentFamily,
                                               std::uint32_t graphicsFamilyQueueCount, VulkanPresentDispatchMode mode,
                                               std::string_view videoDriver) {
    // On Wayland only Auto turns into Graphics; an explicit async or inline is honoured.
    const VulkanPresentDispatchMode effective = mode == VulkanPresentDispatchMode::Auto && videoDriver == "wayland"
                                                    ? VulkanPresentDispatchMode::Graphics
                                                    : mode;

    VulkanQueueTopology topology;
    topology.graphics_family = graphicsFamily;
    topology.present_family = presentFamily;
    topology.graphics_family_queue_count = graphicsFamilyQueueCount;
    topology.shared_family = graphicsFamily == presentFamily;
    topology.nri_swapchain_allowed = topology.shared_family;
    // A second queue is taken only inside a shared family. With split families the present queue
    // is index 0 of its own family.
    const bool separatePresentQueue =
        graphicsFamilyQueueCount > 1 && topology.shared_family && effective != VulkanPresentDispatchMode::Graphics;
    topology.graphics_queues = separatePresentQueue ? 2 : 1;
    topology.present_queue_index = separatePresentQueue ? 1 : 0;
    // Dispatching needs a present queue distinct from the graphics queue. Inline with two shared
    // queues still presents on queue 1, but without dispatch.
    topology.dispatch_presents =
        (effective == VulkanPresentDispatchMode::Auto || effective == VulkanPresentDispatchMode::Async) &&
        (!topology.shared_family || graphicsFamilyQueueCount > 1);
    return topology;
}

}  // namespace Fast::Tavro
