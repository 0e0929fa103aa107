// Cost of one frame of the Vulkan backend with nothing drawn, on the software device under a private X
// display, validation off: wait for the frame slot's fence, record an empty command buffer and submit
// it through SubmitFrameCommandBuffer. In presenting mode the frame also acquires a swap-chain image
// (its command buffer then holds only the move to the presentable layout) and presents it, vsync off;
// in no-present mode ("CORVANE_BENCHMARK_NO_PRESENT" "1") it renders into the off-screen targets.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <memory>

#include "fast/backends/gfx_sdl2/gfx_window_backend_sdl2.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_slots.h"
#include "tavro_test/virtual_display.h"
#include "tavro_test/vulkan_test_context.h"
#include "fast/backends/vulkan/device/gfx_vulkan_swapchain_state.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"

namespace Fast {

// The backend's frame state, which frame start and end (not part of this benchmark) drive otherwise.
struct GfxRenderingAPIVulkanTestAccess {
    using R = GfxRenderingAPIVulkan;
    static bool& Vsync(R& r) { return r.mVsyncRequested; }
    static bool HasSwapchain(R& r) { return r.mSwapchainState->mSwapchain != VK_NULL_HANDLE; }

    // One frame; `present` acquires and presents a swap-chain image.
    static void Frame(R& r, bool present) {
        const std::uint32_t slot = r.mFrameSlots->mFrameSlot;
        VkFence fence = r.mFrameSlots->mInFlightFences[slot];
        vkWaitForFences(r.mCore->mDevice, 1, &fence, VK_TRUE, UINT64_MAX);
        vkResetFences(r.mCore->mDevice, 1, &fence);
        std::uint32_t image = 0;
        if (present) {
            vkAcquireNextImageKHR(r.mCore->mDevice, r.mSwapchainState->mSwapchain, UINT64_MAX,
                                  r.mFrameSlots->mImageAvailableSemaphores[slot], VK_NULL_HANDLE, &image);
            r.mFrameSlots->mWaitOnImageAvailable = true;
        }
        const VkCommandBuffer commandBuffer = r.mFrameSlots->mFrameCommandBuffers[slot];
        vkResetCommandBuffer(commandBuffer, 0);
        VkCommandBufferBeginInfo begin{};
        begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        vkBeginCommandBuffer(commandBuffer, &begin);
        if (present) {
            VkImageMemoryBarrier barrier{};
            barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
            barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
            barrier.newLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
            barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.image = r.mSwapchainState->mSwapchainImages[image];
            barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                                 0, 0, nullptr, 0, nullptr, 1, &barrier);
        }
        vkEndCommandBuffer(commandBuffer);
        const VkSemaphore finished = present ? r.mSwapchainState->mRenderFinishedSemaphores[image] : VK_NULL_HANDLE;
        r.SubmitFrameCommandBuffer(commandBuffer, fence, finished, 0);
        if (present) {
            VkPresentInfoKHR info{};
            info.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
            info.waitSemaphoreCount = 1;
            info.pWaitSemaphores = &finished;
            info.swapchainCount = 1;
            info.pSwapchains = &r.mSwapchainState->mSwapchain;
            info.pImageIndices = &image;
            vkQueuePresentKHR(r.mCore->mPresentQueue, &info);
        }
        r.mFrameSlots->mFrameSlot = 1 - slot;
    }
};

}  // namespace Fast

namespace {

using Access = Fast::GfxRenderingAPIVulkanTestAccess;

void RunFrames(benchmark::State& state, bool present) {
    tavro_test::PrepareGpuTestEnvironment();
    unsetenv("TAVRO_VULKAN_VALIDATION");
    setenv("CORVANE_BENCHMARK_NO_PRESENT", present ? "0" : "1", 1);
    // The presenting run times the backend's own swap chain, which the NRI swap chain would replace.
    setenv("TAVRO_GRAPHICS_NRI_SWAPCHAIN", "0", 1);
    tavro_test::VirtualDisplay display;
    auto window = std::make_unique<Fast::GfxWindowBackendSDL2>();
    window->Init("frame submit bench", "Vulkan", false, 320, 240, 0, 0);
    {
        Fast::GfxRenderingAPIVulkan renderer(window.get());
        Access::Vsync(renderer) = false;
        renderer.Init();
        // With the NRI swap chain presenting, the backend's own swap chain is never made.
        if (present && !Access::HasSwapchain(renderer)) {
            state.SkipWithError("the backend presents through the NRI swap chain: no swap chain of its own to acquire from");
            renderer.Shutdown();
            window->Destroy();
            return;
        }
        for (auto _ : state) Access::Frame(renderer, present);
        state.SetItemsProcessed(state.iterations());
        renderer.Shutdown();
    }
    window->Destroy();
}

void BM_EmptyFrameNoPresent(benchmark::State& state) { RunFrames(state, false); }
void BM_EmptyFramePresented(benchmark::State& state) { RunFrames(state, true); }

BENCHMARK(BM_EmptyFrameNoPresent)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmptyFramePresented)->Unit(benchmark::kMicrosecond);

}  // namespace
