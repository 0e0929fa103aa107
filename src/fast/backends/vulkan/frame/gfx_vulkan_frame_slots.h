#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"

namespace Fast {

// The two frame slots: command buffers, synchronisation, streaming arenas and what the frame being
// recorded will wait on. Frame start, submission and frame end drive the members; everything else
// records through the VulkanFrameRecording view.
class VulkanFrameSlots : public VulkanFrameRecording {
public:
    // Shutdown: each slot's descriptor pool, arenas and deferred buffers. Never throws.
    void DestroyResources(VkDevice device, const std::function<void(VulkanBufferAllocation&)>& destroyBuffer);

    std::array<VkCommandBuffer, 2> mContinuationCommandBuffers{};
    std::array<VkSemaphore, 2> mImageAvailableSemaphores{};
    VkFence mRawCopyFence = VK_NULL_HANDLE;
    bool mWaitOnImageAvailable = false;
    VkSemaphore mPendingOutsideWait = VK_NULL_HANDLE;
    std::uint64_t mPendingOutsideWaitValue = 0;
    // The frame counter each slot was last submitted with, and the completions it carries.
    std::array<std::uint32_t, 2> mSlotSubmittedFrame{};
    std::array<std::vector<std::uint64_t>, 2> mSlotPicaCompletions;
    // Completions whose slot's fence was waited, until taken.
    std::vector<std::uint64_t> mCompletedPicaCompletions;
};

}  // namespace Fast
