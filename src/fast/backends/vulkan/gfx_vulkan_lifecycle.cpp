#include <SDL_error.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fast/backends/gfx_sdl2/gfx_window_backend_sdl2.h"
#include "fast/backends/vulkan/gfx_vulkan.h"

namespace Fast {

namespace {

GfxRenderingAPIVulkan::ShaderPreparationMode ShaderPreparationModeFromEnvironment() {
    using Mode = GfxRenderingAPIVulkan::ShaderPreparationMode;
    const char* value = std::getenv("CORVANE_SHADER_PREPARATION");
    if (value == nullptr) return Mode::Hybrid;
    const std::string_view text = value;
    if (text == "uber") return Mode::Uber;
    if (text == "hybrid") return Mode::Hybrid;
    if (text == "complete") return Mode::Complete;
    return Mode::Sync;
}

}  // namespace

// The plain Vulkan swap chain presents whenever the NRI one cannot.
void GfxRenderingAPIVulkan::ChoosePresentationPath() {
    using Reason = TavroVulkanPresentationFallbackReason;
    if (!mSurfaceCapabilities2) {
        const char* text = "VK_KHR_get_surface_capabilities2 is unavailable";
        mDiagnostics.SetVulkanPresentationFallback(Reason::SurfaceCapabilities2Missing, text);
        SPDLOG_INFO("TAVRO Vulkan NRI swapchain unavailable: {}", text);
    } else if (mGraphicsQueueFamily != mPresentQueueFamily) {
        const char* text = "graphics and presentation use separate queue families";
        mDiagnostics.SetVulkanPresentationFallback(Reason::SeparateQueueFamilies, text);
        SPDLOG_INFO("TAVRO Vulkan NRI swapchain unavailable: {}", text);
    } else if (mNriSwapchain.Initialize(mNriInterop)) {
        mDiagnostics.SetVulkanPresentationFallback(Reason::NriSwapchainInUse, "");
    } else {
        mDiagnostics.SetVulkanPresentationFallback(Reason::NriSwapchainInitializeFailed,
                                                   mNriSwapchain.UnavailableReason());
        SPDLOG_INFO("TAVRO Vulkan NRI swapchain unavailable: {}", mNriSwapchain.UnavailableReason());
    }
}

void GfxRenderingAPIVulkan::Init() {
    if (mInitialized) return;
    if (mWindow == nullptr || !mWindow->UsesVulkan()) {
        throw std::runtime_error("Vulkan renderer was paired with a non-Vulkan SDL backend");
    }
    if (mWindow->GetNativeWindow() == nullptr) {
        throw std::runtime_error(std::string("SDL Vulkan window creation failed: ") + SDL_GetError());
    }

    mDiagnostics.ReloadFromEnvironment();
    mValidationTelemetry.Reset();

    // Decided before the device: the logical device's pipeline-library policy reads it.
    mShaderPreparationMode = ShaderPreparationModeFromEnvironment();

    CreateInstance();
    CreateSurface();
    PickPhysicalDevice();
    CreateLogicalDevice();
    CreateCommandResources();

    ChoosePresentationPath();

    CreateSyncObjects();
    CreateSwapchainResources();

    StartPresentWorker();

    mInitialized = true;
    mDiagnostics.Flush();
}

void GfxRenderingAPIVulkan::Shutdown() {
    if (mInstance == VK_NULL_HANDLE) return;
    if (mDevice != VK_NULL_HANDLE) {
        WaitForAllPresents();
        StopPresentWorker();
        vkDeviceWaitIdle(mDevice);

        DestroySwapchainResources();
        mNriSwapchain.Shutdown();
        mNriInterop.Shutdown();

        DestroySyncObjects();

        // The pool frees the frame and continuation command buffers with it.
        if (mCommandPool != VK_NULL_HANDLE) vkDestroyCommandPool(mDevice, mCommandPool, nullptr);
        vkDestroyDevice(mDevice, nullptr);
    }
    mDiagnostics.EndFrame();
    mDiagnostics.Flush();
    if (mSurface != VK_NULL_HANDLE) vkDestroySurfaceKHR(mInstance, mSurface, nullptr);
    mValidation.Shutdown();
    vkDestroyInstance(mInstance, nullptr);

    mCommandPool = VK_NULL_HANDLE;
    // Nothing of a frame of the old device may reach the first submission of a later Init.
    mWaitOnImageAvailable = false;
    mFrameSplit = false;
    mPendingOutsideWait = VK_NULL_HANDLE;
    mPendingOutsideWaitValue = 0;
    mFrameCommandBuffers.fill(VK_NULL_HANDLE);
    mContinuationCommandBuffers.fill(VK_NULL_HANDLE);
    mInitialized = false;
    mFrameActive = false;
    mLegacyRenderPassOpen = false;
    mLegacyOverlayPassOpen = false;
    mShadowDepthEncodePassActive = false;
    mInstance = VK_NULL_HANDLE;
    mSurface = VK_NULL_HANDLE;
    mPhysicalDevice = VK_NULL_HANDLE;
    mDevice = VK_NULL_HANDLE;
    mGraphicsQueue = VK_NULL_HANDLE;
    mPresentQueue = VK_NULL_HANDLE;
}

}  // namespace Fast
