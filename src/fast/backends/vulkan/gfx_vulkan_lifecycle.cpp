#include <SDL_error.h>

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

    mInitialized = true;
    mDiagnostics.Flush();
}

void GfxRenderingAPIVulkan::Shutdown() {
    if (mInstance == VK_NULL_HANDLE) return;
    if (mDevice != VK_NULL_HANDLE) {
        vkDeviceWaitIdle(mDevice);
        vkDestroyDevice(mDevice, nullptr);
    }
    mDiagnostics.EndFrame();
    mDiagnostics.Flush();
    if (mSurface != VK_NULL_HANDLE) vkDestroySurfaceKHR(mInstance, mSurface, nullptr);
    mValidation.Shutdown();
    vkDestroyInstance(mInstance, nullptr);

    mInitialized = false;
    mFrameActive = false;
    mInstance = VK_NULL_HANDLE;
    mSurface = VK_NULL_HANDLE;
    mPhysicalDevice = VK_NULL_HANDLE;
    mDevice = VK_NULL_HANDLE;
    mGraphicsQueue = VK_NULL_HANDLE;
    mPresentQueue = VK_NULL_HANDLE;
}

}  // namespace Fast
