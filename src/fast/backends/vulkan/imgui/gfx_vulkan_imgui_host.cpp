#include <spdlog/spdlog.h>

#include <imgui.h>

#include <exception>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/imgui/imgui_vulkan_backend.h"
#include "fast/backends/vulkan/device/gfx_vulkan_swapchain_state.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_texture_tables.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_legacy_draw_state.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"

namespace Fast {

bool GfxRenderingAPIVulkan::InitImGuiBackend() {
    if (mImGuiBackendInitialized) return true;
    if (mCore->mDevice == VK_NULL_HANDLE || mSwapchainState->mOverlayRenderPass == VK_NULL_HANDLE ||
        mSwapchainState->mSwapchainImages.size() < 2)
        return false;
    ImGui_ImplVulkan_InitInfo info;
    info.ApiVersion = VK_API_VERSION_1_2;
    info.Instance = mCore->mInstance;
    info.PhysicalDevice = mCore->mPhysicalDevice;
    info.Device = mCore->mDevice;
    info.QueueFamily = mCore->mGraphicsQueueFamily;
    info.Queue = mCore->mGraphicsQueue;
    info.QueueMutex = &GraphicsQueueMutex();
    info.DescriptorPoolSize = 128;  // the back end's own pool
    info.RenderPass = mSwapchainState->mOverlayRenderPass;
    info.MinImageCount = 2;
    info.ImageCount = static_cast<std::uint32_t>(mSwapchainState->mSwapchainImages.size());
    info.MSAASamples = VK_SAMPLE_COUNT_1_BIT;
    info.PipelineCache = mCore->mPipelineCache;
    mImGuiBackendInitialized = ImGui_ImplVulkan_Init(&info);
    return mImGuiBackendInitialized;
}

void GfxRenderingAPIVulkan::ShutdownImGuiBackend() {
    if (!mImGuiBackendInitialized) return;
    // The GUI shuts its back end down before the renderer (the window closing), when the last frames
    // may still draw with the font set, the draw buffers and the pipeline: those frames finish first.
    // No throw: this runs from the window's destructor, and the objects must go before the device.
    if (const VkResult idle = WaitForDeviceIdle(); idle != VK_SUCCESS) {
        SPDLOG_ERROR("TAVRO Vulkan ImGui shutdown: vkDeviceWaitIdle failed ({})", static_cast<int>(idle));
    }
    // The back end frees every set it made; the records only forget theirs.
    mTextureTables->ForgetGuiTextures();
    ImGui_ImplVulkan_Shutdown();
    mImGuiBackendInitialized = false;
}

void GfxRenderingAPIVulkan::NewImGuiFrame() {
    if (InitImGuiBackend()) ImGui_ImplVulkan_NewFrame();
}

void GfxRenderingAPIVulkan::RenderImGuiDrawData(ImDrawData* drawData) {
    if (drawData == nullptr || !mImGuiBackendInitialized || !mFrame->mFrameActive) return;
    // ImGui leaves empty lists out: with none there is nothing to draw, so no overlay pass is opened. Frame
    // end still shows the last picture and gives the image its pass.
    if (drawData->CmdListsCount <= 0) return;
    // The frame's picture goes under the GUI: preparing the overlay shows it (the last one again when this
    // frame presented none), also when a framebuffer clear has opened the frame's pass. Drawn into that
    // pass instead, the GUI would be covered by the picture frame end shows again.
    if (!mFrame->mLegacyOverlayPassOpen) {
        std::string error;
        const bool prepared = PrepareOverlay(&error);
        if (prepared && !mFrame->mLegacyRenderPassOpen) BeginRenderPassIfNeeded();
        if (!prepared || !mFrame->mLegacyRenderPassOpen) {
            // Once per distinct text, so a refusal every frame neither floods the log nor goes unseen.
            if (!prepared && mLegacy->mOverlayRefusalsLogged.insert(error).second) {
                spdlog::warn("TAVRO Vulkan ImGui overlay not drawn: {}", error);
            }
            return;
        }
    }
    // The back end's pipeline was made for the overlay pass: it records there, over what the frame drew.
    if (!mFrame->mLegacyOverlayPassOpen) {
        try {
            BeginLegacyOverlayRenderPass();
        } catch (const std::exception& failure) {
            if (mLegacy->mOverlayRefusalsLogged.insert(failure.what()).second) {
                spdlog::warn("TAVRO Vulkan ImGui overlay not drawn: {}", failure.what());
            }
            return;
        }
    }
    ImGui_ImplVulkan_RenderDrawData(drawData, mFrame->CommandBuffer());
}

}  // namespace Fast
