/*
 * Wraps submits, idle waits and presents so that each runs under the mutex of the queue it uses,
 * because Vulkan leaves it to the caller to keep two threads off one VkQueue.
 */
#include <mutex>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/device/gfx_vulkan_presentation_state.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"

namespace Fast {

std::mutex& GfxRenderingAPIVulkan::GraphicsQueueMutex() { return mPresentation->mGraphicsQueueMutex; }

VkResult GfxRenderingAPIVulkan::SubmitToGraphicsQueue(const VkSubmitInfo& submit, VkFence fence) {
    std::lock_guard lock(GraphicsQueueMutex());
    return vkQueueSubmit(mCore->mGraphicsQueue, 1, &submit, fence);
}

VkResult GfxRenderingAPIVulkan::WaitForGraphicsQueue() {
    std::lock_guard lock(GraphicsQueueMutex());
    return vkQueueWaitIdle(mCore->mGraphicsQueue);
}

VkResult GfxRenderingAPIVulkan::PresentOnPresentQueue(const VkPresentInfoKHR& info) {
    // Two different mutexes would let a present overlap a submit on one shared VkQueue, so equal
    // handles pick the graphics mutex. Both locks last until mQueuePresent returns.
    std::lock_guard swapchainLock(mPresentation->mSwapchainMutex);
    // One queue serves both where the device has no second one.
    std::lock_guard queueLock(mCore->mPresentQueue == mCore->mGraphicsQueue ? GraphicsQueueMutex()
                                                                           : mPresentation->mPresentQueueMutex);
    return mPresentation->mQueuePresent(mCore->mPresentQueue, &info);
}

}  // namespace Fast
