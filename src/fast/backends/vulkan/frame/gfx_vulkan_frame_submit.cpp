/*
 * Builds and sends a frame's queue submissions, and creates the command buffers, semaphores,
 * fences and readback memory that frames use. Waits gather as state on the frame slots: an
 * acquired image or a split leaves one pending, and the next frame submission turns it into a
 * Vulkan wait and clears it. A split ends the current command buffer early, submits it, and puts a
 * second buffer in its place so that recording can go on once outside compute has run. Command
 * buffers and sync objects must therefore exist before a frame is submitted or split.
 */
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_submit.h"

#include <spdlog/spdlog.h>

#include <stdexcept>
#include <utility>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_slots.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device.h"
#include "fast/backends/vulkan/device/tavro_nri_swapchain.h"
#include "fast/backends/vulkan/device/gfx_vulkan_swapchain_steps.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"

namespace Fast {

// Fills the submission in place and leaves pointers in it that refer to its own arrays and fields.
// It must therefore not be copied or moved between this call and the queue submit, and
// commandBuffer must stay valid just as long. A null semaphore means that wait or signal is left
// out.
void BuildFrameSubmission(FrameSubmission& submission, const VkCommandBuffer* commandBuffer,
                          VkSemaphore imageAvailable, VkSemaphore outsideWait, std::uint64_t outsideWaitValue,
                          VkSemaphore signal, std::uint64_t signalValue) {
    FrameSubmission& s = submission;
    s.waitCount = 0;
    const auto addWait = [&s](VkSemaphore semaphore, std::uint64_t value) {
        s.waitSemaphores[s.waitCount] = semaphore;
        s.waitValues[s.waitCount] = value;
        s.waitStages[s.waitCount] = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;
        ++s.waitCount;
    };
    // The 0 is a placeholder: Vulkan ignores the value of a binary semaphore, but the value array
    // must have one entry for each waited semaphore. With an image wait and an outside wait for 8,
    // the values are {0, 8} and waitCount is 2.
    if (imageAvailable != VK_NULL_HANDLE) addWait(imageAvailable, 0);
    if (outsideWait != VK_NULL_HANDLE) addWait(outsideWait, outsideWaitValue);
    s.signalSemaphore = signal;
    s.signalValue = signalValue;
    const std::uint32_t signalCount = signal != VK_NULL_HANDLE ? 1 : 0;

    s.info = {};
    s.info.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    s.info.waitSemaphoreCount = s.waitCount;
    s.info.pWaitSemaphores = s.waitCount != 0 ? s.waitSemaphores.data() : nullptr;
    s.info.pWaitDstStageMask = s.waitCount != 0 ? s.waitStages.data() : nullptr;
    s.info.commandBufferCount = 1;
    s.info.pCommandBuffers = commandBuffer;
    s.info.signalSemaphoreCount = signalCount;
    s.info.pSignalSemaphores = signalCount != 0 ? &s.signalSemaphore : nullptr;

    // Binary semaphores need no values, so the timeline record goes along only when a value matters.
    s.chainsTimeline = outsideWait != VK_NULL_HANDLE || signalValue != 0;
    // Cleared on each build, so that a reused submission keeps no values from an earlier one. When
    // no value matters, info.pNext stays null from the reset above.
    s.timeline = {};
    if (s.chainsTimeline) {
        s.timeline.sType = VK_STRUCTURE_TYPE_TIMELINE_SEMAPHORE_SUBMIT_INFO;
        s.timeline.waitSemaphoreValueCount = s.waitCount;
        s.timeline.pWaitSemaphoreValues = s.waitCount != 0 ? s.waitValues.data() : nullptr;
        s.timeline.signalSemaphoreValueCount = signalCount;
        s.timeline.pSignalSemaphoreValues = signalCount != 0 ? &s.signalValue : nullptr;
        s.info.pNext = &s.timeline;
    }
}

// Returns the lowest index whose bit is set in typeBits and whose flags include all the required
// ones; extra flags do not rule a type out. With typeBits 0b1010 only types 1 and 3 are
// considered, and 1 wins if both qualify. The bound of 32 keeps the shift within the width of the
// mask.
std::optional<std::uint32_t> FindMemoryTypeIndex(const VkPhysicalDeviceMemoryProperties& properties,
                                                 std::uint32_t typeBits, VkMemoryPropertyFlags required) {
    for (std::uint32_t i = 0; i < properties.memoryTypeCount && i < 32; ++i) {
        if ((typeBits & (1u << i)) != 0 && (properties.memoryTypes[i].propertyFlags & required) == required) return i;
    }
    return std::nullopt;
}

// Tries the flag sets in order, and a later set counts only when no allowed type meets an earlier
// one. Cached memory comes first because CPU reads from uncached memory are slow. The second
// choice may yield memory that is not coherent, which needs an invalidate before the CPU reads it.
std::optional<std::uint32_t> FindReadbackMemoryTypeIndex(const VkPhysicalDeviceMemoryProperties& properties,
                                                         std::uint32_t typeBits) {
    constexpr VkMemoryPropertyFlags kPreferences[] = {
        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT | VK_MEMORY_PROPERTY_HOST_CACHED_BIT,
        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_CACHED_BIT,
        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
    };
    for (const VkMemoryPropertyFlags flags : kPreferences) {
        if (const std::optional<std::uint32_t> index = FindMemoryTypeIndex(properties, typeBits, flags)) return index;
    }
    return std::nullopt;
}

void GfxRenderingAPIVulkan::CreateCommandResources() {
    VkCommandPoolCreateInfo pool{};
    pool.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    // Lets buffers be reset one by one; SplitFrameForExternalCompute resets a single continuation
    // buffer while others from this pool may still be executing.
    pool.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    pool.queueFamilyIndex = mCore->mGraphicsQueueFamily;
    CheckVk(vkCreateCommandPool(mCore->mDevice, &pool, nullptr, &mFrameSlots->mCommandPool), "vkCreateCommandPool");

    VkCommandBufferAllocateInfo buffers{};
    buffers.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    buffers.commandPool = mFrameSlots->mCommandPool;
    buffers.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    buffers.commandBufferCount = static_cast<std::uint32_t>(mFrameSlots->mFrameCommandBuffers.size());
    CheckVk(vkAllocateCommandBuffers(mCore->mDevice, &buffers, mFrameSlots->mFrameCommandBuffers.data()),
            "vkAllocateCommandBuffers");
    // Uses the same count as the allocation above, so the continuation array needs at least as
    // many entries as the frame array. Each slot thus owns two buffers, which a split exchanges.
    CheckVk(vkAllocateCommandBuffers(mCore->mDevice, &buffers, mFrameSlots->mContinuationCommandBuffers.data()),
            "vkAllocateCommandBuffers(continuation)");
}

void GfxRenderingAPIVulkan::CreateSyncObjects() {
    VkSemaphoreCreateInfo semaphore{};
    semaphore.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    VkFenceCreateInfo fence{};
    fence.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    // Fences start signaled so that a wait on a slot that has not been submitted yet returns at
    // once instead of blocking forever.
    fence.flags = VK_FENCE_CREATE_SIGNALED_BIT;
    // With the NRI swap chain its acquire semaphores serve as the image-available ones.
    const bool ownSemaphores = !mNriSwapchain->Supported();
    for (std::size_t slot = 0; slot < mFrameSlots->mInFlightFences.size(); ++slot) {
        if (ownSemaphores) {
            CheckVk(
                vkCreateSemaphore(mCore->mDevice, &semaphore, nullptr, &mFrameSlots->mImageAvailableSemaphores[slot]),
                "vkCreateSemaphore(image available)");
        }
        CheckVk(vkCreateFence(mCore->mDevice, &fence, nullptr, &mFrameSlots->mInFlightFences[slot]), "vkCreateFence");
    }
    CheckVk(vkCreateFence(mCore->mDevice, &fence, nullptr, &mFrameSlots->mRawCopyFence), "vkCreateFence(raw copy)");
}

// The GPU must have finished with these objects before they are destroyed. Handles are set to null
// afterwards, so a repeated call does nothing and slots without a semaphore are skipped.
void VulkanSwapchainSteps::DestroySyncObjects(VkDevice device, VulkanFrameSlots& slots) {
    for (VkSemaphore& semaphore : slots.mImageAvailableSemaphores) {
        if (semaphore != VK_NULL_HANDLE) vkDestroySemaphore(device, semaphore, nullptr);
        semaphore = VK_NULL_HANDLE;
    }
    for (VkFence& fence : slots.mInFlightFences) {
        if (fence != VK_NULL_HANDLE) vkDestroyFence(device, fence, nullptr);
        fence = VK_NULL_HANDLE;
    }
    if (slots.mRawCopyFence != VK_NULL_HANDLE) {
        vkDestroyFence(device, slots.mRawCopyFence, nullptr);
    }
    slots.mRawCopyFence = VK_NULL_HANDLE;
}

// Consumes the pending waits of the current slot, so a frame sent in two parts waits for its image
// only in the first. A null signal or fence leaves that part out. The submission points at the
// local commandBuffer parameter, which lives until the queue call returns.
void GfxRenderingAPIVulkan::SubmitFrameCommandBuffer(VkCommandBuffer commandBuffer, VkFence fence, VkSemaphore signal,
                                                     std::uint64_t signalValue) {
    FrameSubmission submission;
    BuildFrameSubmission(submission, &commandBuffer,
                         mFrameSlots->mWaitOnImageAvailable
                             ? mFrameSlots->mImageAvailableSemaphores[mFrameSlots->mFrameSlot]
                             : VK_NULL_HANDLE,
                         mFrameSlots->mPendingOutsideWait, mFrameSlots->mPendingOutsideWaitValue, signal, signalValue);
    CheckVk(SubmitToGraphicsQueue(submission.info, fence), "vkQueueSubmit(frame)");
    // Cleared only after the submit has been checked. A binary semaphore's signal satisfies one
    // wait, so waiting on it again without a new acquire would be invalid.
    mFrameSlots->mWaitOnImageAvailable = false;
    mFrameSlots->mPendingOutsideWait = VK_NULL_HANDLE;
    mFrameSlots->mPendingOutsideWaitValue = 0;
}

// Submits what the frame has recorded so far and returns a fresh buffer for the rest, or null if
// no split was made. With prefixValue 7 and resumeValue 8, the first part signals 7, the outside
// work waits for 7 and signals 8, and the next frame submission waits for 8.
VkCommandBuffer GfxRenderingAPIVulkan::SplitFrameForExternalCompute(VkSemaphore timeline, std::uint64_t prefixValue,
                                                                    std::uint64_t resumeValue) {
    // A frame can be split only once, as its slot has a single spare buffer. An open render pass
    // rules it out because a command buffer cannot be ended inside one. A prefix value of 0 would
    // also make BuildFrameSubmission leave out the timeline record.
    if (!mFrame->mFrameActive || mFrameSlots->mFrameSplit || mFrame->mLegacyRenderPassOpen ||
        mFrame->mNativePicaRenderPassOpen || timeline == VK_NULL_HANDLE || prefixValue == 0 ||
        prefixValue >= resumeValue) {
        return VK_NULL_HANDLE;
    }
    VkCommandBuffer& frame = mFrameSlots->mFrameCommandBuffers[mFrameSlots->mFrameSlot];
    CheckVk(vkEndCommandBuffer(frame), "vkEndCommandBuffer(external compute prefix)");
    // No fence is needed here: a fence on a later submission to the same queue also covers work
    // submitted before it.
    SubmitFrameCommandBuffer(frame, VK_NULL_HANDLE, timeline, prefixValue);

    // Because frame is a reference into the slot array, the slot's entry now names the
    // continuation buffer. The submitted one moves to the spare place and must not be reset until
    // the GPU is done with it.
    std::swap(frame, mFrameSlots->mContinuationCommandBuffers[mFrameSlots->mFrameSlot]);
    CheckVk(vkResetCommandBuffer(frame, 0), "vkResetCommandBuffer(external compute continuation)");
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    CheckVk(vkBeginCommandBuffer(frame, &begin), "vkBeginCommandBuffer(external compute continuation)");

    // The slot now holds a different handle, so NRI has to wrap it anew. A failed wrap is only
    // logged and the split still completes.
    if (mNriInterop.Available() && !mNriInterop.WrapFrameCommandBuffer(mFrameSlots->mFrameSlot, frame)) {
        SPDLOG_WARN("TAVRO Vulkan NRI could not wrap external-compute continuation {}", mFrameSlots->mFrameSlot);
    }
    mFrameSlots->mFrameSplit = true;
    // Set after the prefix submit, which clears these fields; set earlier, the prefix itself would
    // wait for resumeValue and the outside work could not start.
    mFrameSlots->mPendingOutsideWait = timeline;
    mFrameSlots->mPendingOutsideWaitValue = resumeValue;
    return frame;
}

std::uint32_t GfxRenderingAPIVulkan::FindMemoryType(std::uint32_t typeBits, VkMemoryPropertyFlags required) const {
    VkPhysicalDeviceMemoryProperties properties{};
    vkGetPhysicalDeviceMemoryProperties(mCore->mPhysicalDevice, &properties);
    const std::optional<std::uint32_t> index = FindMemoryTypeIndex(properties, typeBits, required);
    if (!index) throw std::runtime_error("Vulkan memory type was not found");
    return *index;
}

std::uint32_t GfxRenderingAPIVulkan::FindReadbackMemoryType(std::uint32_t typeBits) const {
    VkPhysicalDeviceMemoryProperties properties{};
    vkGetPhysicalDeviceMemoryProperties(mCore->mPhysicalDevice, &properties);
    const std::optional<std::uint32_t> index = FindReadbackMemoryTypeIndex(properties, typeBits);
    if (!index) throw std::runtime_error("Vulkan readback memory type was not found");
    return *index;
}

// Returns a transfer destination that stays mapped; the caller owns both buffer and memory. If
// coherent is given, it receives false when the caller must invalidate the mapped range before
// reading.
GfxRenderingAPIVulkan::BufferAllocation GfxRenderingAPIVulkan::CreateReadbackBuffer(VkDeviceSize size,
                                                                                    bool* coherent) {
    BufferAllocation allocation;
    allocation.size = size;
    VkBufferCreateInfo buffer{};
    buffer.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    buffer.size = size;
    buffer.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    buffer.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    CheckVk(vkCreateBuffer(mCore->mDevice, &buffer, nullptr, &allocation.buffer), "vkCreateBuffer(readback)");
    try {
        VkMemoryRequirements requirements{};
        vkGetBufferMemoryRequirements(mCore->mDevice, allocation.buffer, &requirements);
        VkMemoryAllocateInfo memory{};
        memory.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        // The driver may ask for more than size because of alignment, while allocation.size keeps
        // the requested amount.
        memory.allocationSize = requirements.size;
        memory.memoryTypeIndex = FindReadbackMemoryType(requirements.memoryTypeBits);
        CheckVk(vkAllocateMemory(mCore->mDevice, &memory, nullptr, &allocation.memory), "vkAllocateMemory(readback)");
        CheckVk(vkBindBufferMemory(mCore->mDevice, allocation.buffer, allocation.memory, 0),
                "vkBindBufferMemory(readback)");
        CheckVk(vkMapMemory(mCore->mDevice, allocation.memory, 0, size, 0, &allocation.mapped),
                "vkMapMemory(readback)");
        if (coherent != nullptr) {
            VkPhysicalDeviceMemoryProperties properties{};
            vkGetPhysicalDeviceMemoryProperties(mCore->mPhysicalDevice, &properties);
            *coherent = (properties.memoryTypes[memory.memoryTypeIndex].propertyFlags &
                         VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) != 0;
        }
    } catch (...) {
        // A half-made buffer would otherwise outlive the exception unowned.
        if (allocation.memory != VK_NULL_HANDLE) vkFreeMemory(mCore->mDevice, allocation.memory, nullptr);
        // The buffer exists whenever this handler runs, since its creation is checked before the
        // try block. Freeing the memory also ends its mapping.
        vkDestroyBuffer(mCore->mDevice, allocation.buffer, nullptr);
        throw;
    }
    return allocation;
}

}  // namespace Fast
