#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fast/backends/vulkan/legacy/gfx_vulkan_texture_record.h"
#include "fast/rendering/gfx_rendering_types.h"

namespace Fast {

// The legacy interface's textures and their slots, the two fallback images every path samples, and
// the samplers and records waiting for a frame slot's fence before they go.
class VulkanTextureTables {
public:
    // The texture of a slot, null for a slot above 7, an empty slot or an unknown identifier.
    VulkanTextureRecord* SlotTexture(int slot) {
        if (slot < 0 || slot >= static_cast<int>(mTextureSlots.size())) return nullptr;
        const auto found = mTextures.find(mTextureSlots[static_cast<std::size_t>(slot)]);
        return found != mTextures.end() ? &found->second : nullptr;
    }

    // The ImGui back end went and freed every set it made: each record, parked ones too, forgets its
    // own, so that no later release hands a set of the old back end to a new one.
    void ForgetGuiTextures();
    // Shutdown: every legacy texture, the fallbacks and the retired samplers. Never throws.
    void Destroy(VkDevice device, const std::function<void(VulkanTextureRecord&)>& destroyTexture);

    FilteringMode mTextureFilter{};
    std::uint32_t mNextTextureId = 1;
    std::uint32_t mActiveTextureSlot = 0;
    std::array<std::uint32_t, 8> mTextureSlots{};
    std::unordered_map<std::uint32_t, VulkanTextureRecord> mTextures;
    VulkanTextureRecord mWhiteFallbackTexture;
    VulkanTextureRecord mGeometryGuideFallback;
    // The check AllocateTextureImage's calls go through (null: CheckVk); a test records the names.
    void (*mTextureImageCheck)(VkResult, const char*) = nullptr;
    // Replaced samplers: a descriptor recorded into a frame in flight may still name one.
    std::vector<VkSampler> mRetiredSamplers;
    // Per frame slot, the records destroyed once the slot's fence was next waited.
    std::array<std::vector<VulkanTextureRecord>, 2> mDeferredTextureDestroys;
    // Retired samplers with a bit per slot whose fence was waited since their retirement.
    std::vector<std::pair<VkSampler, std::uint8_t>> mRetiringSamplers;
};

}  // namespace Fast
