/*
 * Frees what both frame slots hold at shutdown and returns their fields to an empty state. The GPU
 * must have finished with the slots, since nothing here waits.
 */
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_slots.h"

namespace Fast {

void VulkanFrameSlots::DestroyResources(VkDevice device,
                                        const std::function<void(VulkanBufferAllocation&)>& destroyBuffer) {
    for (VulkanFrameResources& frame : AllResources()) {
        if (frame.descriptorPool != VK_NULL_HANDLE) vkDestroyDescriptorPool(device, frame.descriptorPool, nullptr);
        frame.descriptorPool = VK_NULL_HANDLE;
        // Passed on without a check, so the callback must accept an empty allocation.
        destroyBuffer(frame.vertexBuffer);
        destroyBuffer(frame.uniformBuffer);
        for (VulkanBufferAllocation& buffer : frame.deferredBufferDestroys) destroyBuffer(buffer);
        frame.deferredBufferDestroys.clear();
        frame.textureDescriptors.clear();
        frame.vertexCursor = 0;
        frame.uniformCursor = 0;
    }
}

}  // namespace Fast
