/*
 * Releases the Vulkan objects the legacy drawing state owns, in separate steps the caller orders:
 * shader modules, the compatibility layouts and the cached vertex buffers. Handles are nulled or
 * entries dropped along the way, so running a step again destroys nothing twice.
 */
#include "fast/backends/vulkan/legacy/gfx_vulkan_legacy_draw_state.h"

namespace Fast {

void VulkanLegacyDrawState::DestroyShaderProgramModules(VkDevice device) {
    if (device == VK_NULL_HANDLE) return;
    for (auto& [ids, program] : mShaderPrograms) {
        if (program.vertexModule != VK_NULL_HANDLE) vkDestroyShaderModule(device, program.vertexModule, nullptr);
        if (program.fragmentModule != VK_NULL_HANDLE) vkDestroyShaderModule(device, program.fragmentModule, nullptr);
        program.vertexModule = VK_NULL_HANDLE;
        program.fragmentModule = VK_NULL_HANDLE;
    }
}

void VulkanLegacyDrawState::DestroyCompatLayouts(VkDevice device) {
    if (mCompatPipelineLayout != VK_NULL_HANDLE) vkDestroyPipelineLayout(device, mCompatPipelineLayout, nullptr);
    if (mCompatDescriptorSetLayout != VK_NULL_HANDLE) {
        vkDestroyDescriptorSetLayout(device, mCompatDescriptorSetLayout, nullptr);
    }
    mCompatPipelineLayout = VK_NULL_HANDLE;
    mCompatDescriptorSetLayout = VK_NULL_HANDLE;
}

// The caller supplies the release. Both slots of an entry go through it, filled or not, so it must
// accept an allocation with null handles.
void VulkanLegacyDrawState::DestroyCachedVertexBuffers(const std::function<void(BufferAllocation&)>& destroyBuffer) {
    for (auto& [key, entry] : mCachedVertexBuffers) {
        for (BufferAllocation& allocation : entry.slots) destroyBuffer(allocation);
    }
    mCachedVertexBuffers.clear();
}

}  // namespace Fast
