#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <optional>

namespace Fast {

// The waits and the signal of one frame submission, with the submit information pointing into the
// object itself (hence neither copyable nor movable).
struct FrameSubmission {
    FrameSubmission() = default;
    FrameSubmission(const FrameSubmission&) = delete;
    FrameSubmission& operator=(const FrameSubmission&) = delete;

    std::array<VkSemaphore, 2> waitSemaphores{};
    std::array<std::uint64_t, 2> waitValues{};
    std::array<VkPipelineStageFlags, 2> waitStages{};
    std::uint32_t waitCount = 0;
    VkSemaphore signalSemaphore = VK_NULL_HANDLE;
    std::uint64_t signalValue = 0;
    bool chainsTimeline = false;
    VkTimelineSemaphoreSubmitInfo timeline{};
    VkSubmitInfo info{};
};

// `imageAvailable` is null when the frame did not acquire; `outsideWait` is null when no outside step
// must finish first.
void BuildFrameSubmission(FrameSubmission& submission, const VkCommandBuffer* commandBuffer,
                          VkSemaphore imageAvailable, VkSemaphore outsideWait, std::uint64_t outsideWaitValue,
                          VkSemaphore signal, std::uint64_t signalValue);

// The first allowed memory type with every required flag.
std::optional<std::uint32_t> FindMemoryTypeIndex(const VkPhysicalDeviceMemoryProperties& properties,
                                                 std::uint32_t typeBits, VkMemoryPropertyFlags required);
// Host-visible memory for reading back, cached and coherent preferred, then cached, then coherent.
std::optional<std::uint32_t> FindReadbackMemoryTypeIndex(const VkPhysicalDeviceMemoryProperties& properties,
                                                         std::uint32_t typeBits);

}  // namespace Fast
