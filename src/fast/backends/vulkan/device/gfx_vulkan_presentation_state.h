#pragma once

#include <vulkan/vulkan.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "fast/backends/vulkan/gfx_vulkan.h"

namespace Fast {

// The window and swap-chain form the presentation settings last applied.
struct VulkanAppliedPresentation {
    bool known = false;
    std::uint8_t windowMode = 0;  // 0 windowed, 1 borderless, 2 exclusive fullscreen
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool vsync = true;
};

// How frames reach the screen: the presentation path Init chose, the acquire and present calls, the
// swap-chain mutex and the presentation-settings transaction's state.
class VulkanPresentationState {
public:
    bool mAsyncPresent = false;
    // Presentation path as Init recorded it (the diagnostics' reason codes).
    TavroVulkanPresentationFallbackReason mPresentationFallback =
        TavroVulkanPresentationFallbackReason::NriSwapchainInUse;
    std::atomic<bool> mSwapchainSuboptimal{false};
    // Held around every acquire and present, by whichever thread makes the call.
    std::mutex mSwapchainMutex;
    // Each queue's submits, waits and presents hold its mutex, taken after the swap-chain mutex: the
    // worker presents beside the recording thread, and where the present queue is the graphics queue
    // both go through the graphics queue's mutex. A device-wide wait holds both, the graphics one first.
    std::mutex mGraphicsQueueMutex;
    std::mutex mPresentQueueMutex;
    // vkQueuePresentKHR, replaceable so that the worker's protocol can run without a second queue.
    GfxRenderingAPIVulkan::QueuePresentFunction mQueuePresent = vkQueuePresentKHR;
    // vkDeviceWaitIdle, replaceable so that a test can see what runs beside each device-wide wait.
    GfxRenderingAPIVulkan::DeviceWaitIdleFunction mDeviceWaitIdle = vkDeviceWaitIdle;
    // vkAcquireNextImageKHR, replaceable so that every acquire result can be given on purpose.
    GfxRenderingAPIVulkan::AcquireNextImageFunction mAcquireNextImage = vkAcquireNextImageKHR;
    bool mPresentationSettingsHeld = false;
    VulkanAppliedPresentation mAppliedPresentation;
};

}  // namespace Fast
