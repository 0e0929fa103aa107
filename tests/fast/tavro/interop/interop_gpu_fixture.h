/*
 * Gives GPU tests a Vulkan device with validation and an interop context over it. SetUp creates
 * both but leaves the context uninitialized, so that a test can call Initialize with its own
 * arguments or watch it fail. Submit wraps a fresh command buffer as slot 0, and the two counters
 * read that slot afterwards. TearDown turns validation messages into test failures.
 */
#pragma once

// A validated lavapipe device (synchronization validation on) with an interop context made over it.

#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <cstdlib>
#include <memory>

#include "fast/nri/commands.h"
#include "fast/tavro/interop/nri_interop_access.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "tavro_test/vulkan_test_context.h"

namespace interop_test {

inline tavro_test::VulkanTestOptions GpuOptions() {
    // Synchronization validation, in the setting names of older and newer validation layers.
    setenv("VK_KHRONOS_VALIDATION_VALIDATE_SYNC", "true", 0);
    // The final 0 keeps a value already set in the environment, so a caller can override the
    // setting. Both must be set before the instance is created.
    setenv("VK_LAYER_ENABLES", "VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT", 0);
    tavro_test::VulkanTestOptions options;
    // Images can be handed to presentation without a surface.
    options.instance_extensions = {VK_KHR_SURFACE_EXTENSION_NAME};
    options.device_extensions = {VK_KHR_SWAPCHAIN_EXTENSION_NAME};
    return options;
}

class InteropGpuTest : public ::testing::Test {
protected:
    void SetUp() override {
        vulkan = std::make_unique<tavro_test::VulkanTestContext>(GpuOptions());
        ASSERT_TRUE(vulkan->ValidationLayerEnabled());
        context = std::make_unique<Fast::Tavro::NriInteropContext>();
    }

    void TearDown() override {
        // The context releases its objects while the device still exists. Messages are checked
        // last, so leaks reported during teardown count as well.
        context.reset();
        vulkan->Teardown();
        vulkan->ExpectNoValidationMessages();
    }

    bool Initialize(Fast::Tavro::RendererValidationTelemetry* telemetry = nullptr) {
        // The first flag states whether synchronization2 is available; with false, Initialize
        // fails.
        return context->Initialize(vulkan->Instance(), vulkan->PhysicalDevice(), vulkan->Device(),
                                   vulkan->QueueFamily(), true, true, true, true, false, telemetry, false);
    }

    // Records into slot 0 of the context, then submits and waits.
    template <typename Record>
    void Submit(Record&& record) {
        VkCommandBuffer commandBuffer = vulkan->BeginOneTimeCommands();
        // On failure this returns before record runs, leaving the caller's result as it was.
        ASSERT_TRUE(context->WrapFrameCommandBuffer(0, commandBuffer));
        record(commandBuffer);
        vulkan->EndOneTimeCommands(commandBuffer);
    }

    // Gives 0 for a slot without a command buffer too, so 0 alone does not prove that one was
    // wrapped.
    std::uint64_t BarrierCommands(std::uint32_t slot = 0) const {
        const nri::CommandBuffer* commandBuffer = Fast::Tavro::NriInteropAccess::CommandBuffer(*context, slot);
        return commandBuffer != nullptr ? commandBuffer->barrierCommands : 0;
    }

    std::uint64_t DispatchCommands(std::uint32_t slot = 0) const {
        const nri::CommandBuffer* commandBuffer = Fast::Tavro::NriInteropAccess::CommandBuffer(*context, slot);
        return commandBuffer != nullptr ? commandBuffer->dispatchCommands : 0;
    }

    std::unique_ptr<tavro_test::VulkanTestContext> vulkan;
    std::unique_ptr<Fast::Tavro::NriInteropContext> context;
};

}  // namespace interop_test
