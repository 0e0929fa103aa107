#pragma once

// Two frame slots on the headless software device, each with its command buffer and fence, driven as
// the renderer drives the GPU profiler: wait for the slot's fence, BeginFrame, the frame's work,
// EndFrame, submit.

#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

#include "fast/tavro/diagnostics/tavro_vulkan_gpu_profiler.h"
#include "tavro_test/vulkan_test_context.h"

namespace diagnostics_test {

class ProfilerFrameLoop {
public:
    ProfilerFrameLoop() {
        tavro_test::PrepareGpuTestEnvironment();
        setenv("VK_LAYER_ENABLES", "VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT", 0);
        context = std::make_unique<tavro_test::VulkanTestContext>();
        VkCommandBufferAllocateInfo allocate{};
        allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        allocate.commandPool = context->CommandPool();
        allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        allocate.commandBufferCount = 2;
        vkAllocateCommandBuffers(context->Device(), &allocate, commandBuffers);
        VkFenceCreateInfo fenceInfo{};
        fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
        fenceInfo.flags = VK_FENCE_CREATE_SIGNALED_BIT;
        for (VkFence& fence : fences) vkCreateFence(context->Device(), &fenceInfo, nullptr, &fence);
    }

    ~ProfilerFrameLoop() { Finish(); }

    void Initialize(bool enabled) {
        profiler.Initialize(context->PhysicalDevice(), context->Device(), context->QueueFamily(), enabled);
    }

    // One frame of the backend's loop; `work(cmd, slot)` records between BeginFrame and EndFrame.
    template <typename Work>
    std::optional<Fast::TavroVulkanGpuTimings> Frame(std::uint64_t frame, Work&& work, bool waitIdle = false) {
        const std::uint32_t slot = static_cast<std::uint32_t>(frame & 1u);
        const VkDevice device = context->Device();
        vkWaitForFences(device, 1, &fences[slot], VK_TRUE, UINT64_MAX);
        vkResetFences(device, 1, &fences[slot]);
        const VkCommandBuffer cmd = commandBuffers[slot];
        vkResetCommandBuffer(cmd, 0);
        VkCommandBufferBeginInfo begin{};
        begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        vkBeginCommandBuffer(cmd, &begin);
        std::optional<Fast::TavroVulkanGpuTimings> timings = profiler.BeginFrame(slot, frame, cmd);
        work(cmd, slot);
        profiler.EndFrame(slot, cmd);
        vkEndCommandBuffer(cmd);
        VkSubmitInfo submit{};
        submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &cmd;
        vkQueueSubmit(context->Queue(), 1, &submit, fences[slot]);
        if (waitIdle) vkQueueWaitIdle(context->Queue());
        return timings;
    }

    std::optional<Fast::TavroVulkanGpuTimings> Frame(std::uint64_t frame) {
        return Frame(frame, [](VkCommandBuffer, std::uint32_t) {});
    }

    // Idles the device, shuts the profiler down and destroys the device; validation messages of the
    // whole run are then complete.
    void Finish() {
        if (context == nullptr) return;
        vkDeviceWaitIdle(context->Device());
        profiler.Shutdown();
        for (VkFence fence : fences) vkDestroyFence(context->Device(), fence, nullptr);
        vkFreeCommandBuffers(context->Device(), context->CommandPool(), 2, commandBuffers);
        context->Teardown();
        context->ExpectNoValidationMessages();
        context.reset();
    }

    std::unique_ptr<tavro_test::VulkanTestContext> context;
    Fast::TavroVulkanGpuProfiler profiler;
    VkCommandBuffer commandBuffers[2] = {};
    VkFence fences[2] = {};
};

}  // namespace diagnostics_test
