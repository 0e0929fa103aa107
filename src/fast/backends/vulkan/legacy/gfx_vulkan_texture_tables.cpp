/*
 * Clears the ImGui descriptor handles held by texture records, and empties the texture map at
 * shutdown through a destroy function the caller supplies.
 */
#include "fast/backends/vulkan/legacy/gfx_vulkan_texture_tables.h"

namespace Fast {

void VulkanTextureTables::ForgetGuiTextures() {
    for (auto& [id, record] : mTextures) record.guiTexture = VK_NULL_HANDLE;
    for (std::vector<VulkanTextureRecord>& parked : mDeferredTextureDestroys) {
        for (VulkanTextureRecord& record : parked) record.guiTexture = VK_NULL_HANDLE;
    }
    mWhiteFallbackTexture.guiTexture = VK_NULL_HANDLE;
    mGeometryGuideFallback.guiTexture = VK_NULL_HANDLE;
}

void VulkanTextureTables::Destroy(VkDevice device, const std::function<void(VulkanTextureRecord&)>& destroyTexture) {
    for (auto& [id, record] : mTextures) destroyTexture(record);
    // The slots keep their ids, but SlotTexture then finds nothing in the emptied map and returns
    // null.
    mTextures.clear();
    destroyTexture(mWhiteFallbackTexture);
    destroyTexture(mGeometryGuideFallback);
    for (const VkSampler sampler : mRetiredSamplers) vkDestroySampler(device, sampler, nullptr);
    mRetiredSamplers.clear();
}

}  // namespace Fast
