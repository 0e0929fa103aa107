#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "fast/backends/vulkan/device/gfx_vulkan_buffer_allocation.h"

namespace Fast {

// The samplers, then the views, of bindings 0 to 3 of a compatibility descriptor set.
struct VulkanTextureDescriptorKey {
    std::array<VkSampler, 4> samplers{};
    std::array<VkImageView, 4> views{};

    friend bool operator<(const VulkanTextureDescriptorKey& left, const VulkanTextureDescriptorKey& right) {
        return std::pair(left.samplers, left.views) < std::pair(right.samplers, right.views);
    }
};

// What one frame slot streams into; the cursors restart with each of the slot's frames.
struct VulkanFrameResources {
    VulkanBufferAllocation vertexBuffer;
    VulkanBufferAllocation uniformBuffer;
    VkDeviceSize vertexCursor = 0;
    VkDeviceSize uniformCursor = 0;
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
    std::map<VulkanTextureDescriptorKey, VkDescriptorSet> textureDescriptors;
    std::vector<VulkanBufferAllocation> deferredBufferDestroys;  // once the slot's fence was next waited
};

// What a command recorder sees of the frame slots: the current slot, its command buffer, fence and
// streaming arena. The synchronisation that frame start, submission and frame end drive lives in
// VulkanFrameSlots (frame/gfx_vulkan_frame_slots.h), so recorders do not rebuild when it changes.
class VulkanFrameRecording {
public:
    std::uint32_t Slot() const { return mFrameSlot; }
    VkCommandBuffer CommandBuffer() const { return mFrameCommandBuffers[mFrameSlot]; }
    VkCommandBuffer CommandBuffer(std::uint32_t slot) const { return mFrameCommandBuffers[slot]; }
    // The slot whose next fence wait covers every frame that may still read what is let go now: the
    // frame being recorded or submitted, else the last one submitted.
    std::uint32_t RetirementSlot() const { return mFrameActive || mFrameSubmitted ? mFrameSlot : mFrameSlot ^ 1u; }
    // The current slot's in-flight fence.
    VkFence Fence() const { return mInFlightFences[mFrameSlot]; }
    VulkanFrameResources& Resources() { return mFrameResources[mFrameSlot]; }
    VulkanFrameResources& Resources(std::uint32_t slot) { return mFrameResources[slot]; }
    std::array<VulkanFrameResources, 2>& AllResources() { return mFrameResources; }
    // Immediate command buffers come from the frame pool too.
    VkCommandPool CommandPool() const { return mCommandPool; }
    // The frame was cut in two for outside compute.
    bool Split() const { return mFrameSplit; }

    VkCommandPool mCommandPool = VK_NULL_HANDLE;
    std::array<VkCommandBuffer, 2> mFrameCommandBuffers{};
    std::uint32_t mFrameSlot = 0;
    std::array<VkFence, 2> mInFlightFences{};
    bool mFrameSplit = false;
    std::array<VulkanFrameResources, 2> mFrameResources{};
    // The frame's work was submitted (it may still be presented).
    bool mFrameSubmitted = false;
    // A native render pass (or dynamic rendering scope) is open in the frame's command buffer.
    bool mNativePicaRenderPassOpen = false;
    // The dynamic viewport and scissor the next draw sets; a pass that replaces them puts them back.
    VkViewport mStoredViewport{};
    bool mStoredViewportValid = false;
    VkRect2D mStoredScissor{};
    bool mStoredScissorValid = false;

    // The frame is open, and which of its passes are; the frame count and the acquired image.
    bool mFrameActive = false;
    bool mLegacyRenderPassOpen = false;
    bool mLegacyOverlayPassOpen = false;
    // A framebuffer clear not yet recorded: the frame render pass clears when something first needs the
    // swap-chain image's contents; a scanout that clears the whole image makes it unneeded. Owed in an
    // open pass while the pass it stands for would still be open (nothing has ended the frame's passes
    // since), owed after the pass end once something has.
    enum class SwapchainClear : std::uint8_t { None, OwedInOpenPass, OwedAfterPassEnd };
    SwapchainClear mSwapchainClear = SwapchainClear::None;
    bool mShadowDepthEncodePassActive = false;
    std::uint32_t mAcquiredImageIndex = 0;
    std::uint32_t mFrameCounter = 0;
    bool mScanoutProducedThisFrame = false;
};

}  // namespace Fast
