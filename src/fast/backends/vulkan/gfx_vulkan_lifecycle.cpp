/*
 * Brings the Vulkan renderer up and takes it down again. Start-up runs from the instance and
 * device through the NRI interop, the presentation path, the effect passes and the swap chain to
 * the per-frame resources, because later stages read the handles and capability flags that earlier
 * ones left in mCore and mAdapter. Teardown waits for presents and for the device, then releases
 * users before the objects they use, and nulls the handles so that a later start begins from
 * nothing. The shader preparation mode is requested through the environment, may be lowered once
 * the device is known, and decides whether a preparation queue exists.
 */
#include <SDL_error.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "fast/backends/gfx_sdl2/gfx_window_backend_sdl2.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/device/gfx_vulkan_presentation_state.h"
#include "fast/backends/vulkan/display/gfx_vulkan_display_path_state.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_slots.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_texture_tables.h"
#include "fast/backends/vulkan/passes/gfx_vulkan_effect_passes.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_legacy_draw_state.h"
#include "fast/backends/vulkan/shadow2d/gfx_vulkan_shadow2d_state.h"
#include "fast/backends/vulkan/gfx_vulkan_resident_counts.h"
#include "fast/tavro/grass/grass_texture_source_cache.h"
#include "fast/tavro/settings/graphics_settings.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "fast/backends/vulkan/device/tavro_nri_swapchain.h"
#include "fast/backends/vulkan/device/tavro_vulkan_validation.h"
#include "fast/backends/vulkan/device/gfx_vulkan_adapter_facts.h"
#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"
#include "fast/tavro/diagnostics/vulkan_scanout_probe.h"
#include "fast/tavro/grass/grass_stage_profile.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_pica_pipeline_tables.h"
#include "fast/tavro/interop/scene_surface_registry.h"
#include "fast/tavro/interop/resource_state.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_preparation_state.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_steps.h"
#include "fast/backends/vulkan/device/gfx_vulkan_swapchain_steps.h"
#include "fast/backends/vulkan/passes/gfx_vulkan_effect_pass_steps.h"
#include "fast/backends/vulkan/pica_targets/gfx_vulkan_pica_target_steps.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_legacy_steps.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_pica_pipeline_steps.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"

namespace Fast {

// An unset variable means Hybrid, while a set one that matches no name means Sync, so an empty
// value or "Hybrid" with a capital both give Sync. The result is only a request: Init lowers
// Hybrid and Uber to Complete when draws cannot go through pipeline libraries.
GfxRenderingAPIVulkan::ShaderPreparationMode GfxRenderingAPIVulkan::ParseShaderPreparationMode(const char* value) {
    using Mode = ShaderPreparationMode;
    // Tested before the string_view is made, since building one from a null pointer is undefined.
    if (value == nullptr) return Mode::Hybrid;
    const std::string_view text = value;
    if (text == "uber") return Mode::Uber;
    if (text == "hybrid") return Mode::Hybrid;
    if (text == "complete") return Mode::Complete;
    // "sync" has no test of its own; it lands here together with unknown text.
    return Mode::Sync;
}

// Gives back the spellings ParseShaderPreparationMode accepts, so a mode printed in the log can be
// put into the variable unchanged. The strings are literals and need no freeing.
const char* GfxRenderingAPIVulkan::ShaderPreparationModeName(ShaderPreparationMode mode) {
    switch (mode) {
        case ShaderPreparationMode::Sync:
            return "sync";
        case ShaderPreparationMode::Complete:
            return "complete";
        case ShaderPreparationMode::Hybrid:
            return "hybrid";
        case ShaderPreparationMode::Uber:
            return "uber";
    }
    // Reached by a value that matches no case, so that the caller still gets a printable string.
    return "sync";
}

// The plain Vulkan swap chain presents whenever the NRI one cannot.
void VulkanSwapchainSteps::ChoosePresentationPath(GfxRenderingAPIVulkan& r) {
    using Reason = TavroVulkanPresentationFallbackReason;
    // Stays empty when the NRI swap chain is in use; the other outcomes put the reason here for
    // the log and the diagnostics.
    std::string text;
    // The first test that fails names the reason. Initialize stands last because it does real
    // work: it is tried only once the surface extension is there and one queue family serves both
    // graphics and presentation.
    if (!r.mAdapter->mSurfaceCapabilities2) {
        r.mPresentation->mPresentationFallback = Reason::SurfaceCapabilities2Missing;
        text = "VK_KHR_get_surface_capabilities2 is unavailable";
    } else if (r.mCore->mGraphicsQueueFamily != r.mCore->mPresentQueueFamily) {
        r.mPresentation->mPresentationFallback = Reason::SeparateQueueFamilies;
        text = "graphics and presentation use separate queue families";
    } else if (r.mNriSwapchain->Initialize(r.mNriInterop)) {
        r.mPresentation->mPresentationFallback = Reason::NriSwapchainInUse;
    } else {
        r.mPresentation->mPresentationFallback = Reason::NriSwapchainInitializeFailed;
        text = r.mNriSwapchain->UnavailableReason();
    }
    // Recorded on success too, with an empty text, so that the reason of an earlier start does not
    // linger in the diagnostics.
    r.mDiagnostics->SetVulkanPresentationFallback(r.mPresentation->mPresentationFallback, text);
    if (r.mPresentation->mPresentationFallback != Reason::NriSwapchainInUse) {
        SPDLOG_INFO("TAVRO Vulkan NRI swapchain unavailable: {}", text);
    }
}

// Gives the interop context two callbacks that report success as a bool. Both hold the renderer by
// reference, so it must outlive them; Shutdown closes the interop while the renderer still exists.
// Init installs them only after the interop has initialized.
void VulkanEffectPassSteps::InstallRecordedWorkBoundary(GfxRenderingAPIVulkan& r) {
    // Recorded work must finish before the context destroys what it may use: the frame recorded so
    // far is submitted first, so that the wait covers it.
    r.mNriInterop.SetRecordedWorkBoundary([&r] {
        // A failed flush becomes a logged false instead of an exception passing through the
        // interop context. The wait is then skipped, since it could not cover the work that was
        // not submitted.
        try {
            r.FlushGpuTextureCopyPrefix();
        } catch (const std::exception& failure) {
            SPDLOG_ERROR("TAVRO Vulkan recorded-work flush failed: {}", failure.what());
            return false;
        }
        return r.WaitForDeviceIdle() == VK_SUCCESS;
    });
    // Unlike the boundary above, this waits without flushing, so it covers submitted work and not
    // the frame still being recorded.
    r.mNriInterop.SetDeviceIdleWait([&r] { return r.WaitForDeviceIdle() == VK_SUCCESS; });
}

// May be called again at no cost, as the list is empty after the first call; Shutdown does so at
// three points. The threads are joined before they are removed because destroying a joinable
// std::thread ends the process.
void GfxRenderingAPIVulkan::JoinStartupPreparation() {
    for (std::thread& thread : mPreparation->mStartupPreparationThreads) {
        // Joining a thread that is not joinable would throw std::system_error.
        if (thread.joinable()) thread.join();
    }
    while (!mPreparation->mStartupPreparationThreads.empty()) mPreparation->mStartupPreparationThreads.pop_back();
}

// Throws when a required stage fails, while an unavailable interop or NRI swap chain is only
// logged. A second call after success returns at once. Shutdown tests the handles and not
// mInitialized, so it also does its work after a start that stopped partway.
void GfxRenderingAPIVulkan::Init() {
    if (mInitialized) return;
    // Creating the surface later depends on a window made for Vulkan, so a wrong pairing is
    // refused before any Vulkan object exists.
    if (mWindow == nullptr || !mWindow->UsesVulkan()) {
        throw std::runtime_error("Vulkan renderer was paired with a non-Vulkan SDL backend");
    }
    // The window object can exist while its native window failed to open; SDL still holds the
    // cause at this point.
    if (mWindow->GetNativeWindow() == nullptr) {
        throw std::runtime_error(std::string("SDL Vulkan window creation failed: ") + SDL_GetError());
    }

    mDiagnostics->ReloadFromEnvironment();
    mValidationTelemetry.Reset();

    ConfigureNativePicaAotShaders();

    // Decided before the device: the logical device's pipeline-library policy reads it.
    mShaderPreparationMode = ParseShaderPreparationMode(std::getenv("CORVANE_SHADER_PREPARATION"));
    // A result of 0 switches off the resident-count report that Shutdown would otherwise write.
    mResidentCountsFrame = ResidentCountsFrame(std::getenv("CORVANE_RESIDENT_COUNTS"));

    // The order is fixed by Vulkan: the surface needs the instance, the logical device needs the
    // chosen physical device, and the pipeline cache and command resources need the logical
    // device. Picking the device after the surface lets the choice take presentation into account.
    CreateInstance();
    CreateSurface();
    PickPhysicalDevice();
    CreateLogicalDevice();
    CreatePipelineCache();
    CreateCommandResources();

    // Null tells the interop that there is no validation telemetry to feed.
    Tavro::RendererValidationTelemetry* telemetry = mValidation->Enabled() ? &mValidationTelemetry : nullptr;
    // Failure here does not stop the start. The callbacks are left out and the presentation path
    // below can still fall back to the plain swap chain.
    if (mNriInterop.Initialize(mCore->mInstance, mCore->mPhysicalDevice, mCore->mDevice, mCore->mGraphicsQueueFamily,
                               mAdapter->mSynchronization2Enabled, mAdapter->mDynamicRenderingEnabled,
                               mAdapter->mNisCapable, mAdapter->mFsrCapable, mAdapter->mSurfaceCapabilities2, telemetry,
                               mAdapter->mPipelineLibrariesEnabled, mAdapter->mSurfaceInstanceExtensions)) {
        SPDLOG_INFO("TAVRO Vulkan NRI v180 interop enabled");
        VulkanEffectPassSteps::InstallRecordedWorkBoundary(*this);
    } else {
        SPDLOG_INFO("TAVRO Vulkan NRI interop unavailable: {}", mNriInterop.UnavailableReason());
    }
    VulkanPicaTargetSteps::InitializeNativePicaOwners(*mPicaTargets, *mDisplayPath, *mPicaTextures, *mCore,
                                                      mNriInterop);

    // Has to follow the interop's Initialize, because the NRI swap chain is built on that context.
    VulkanSwapchainSteps::ChoosePresentationPath(*this);

    mPicaPipelines->StartBridge(mNriInterop, mCore->mPhysicalDevice, mAdapter->mPipelineLibrariesExplicit,
                                mAdapter->mPipelineLibrariesEnabled);
    // Read only after StartBridge. It decides below whether Hybrid and Uber can be kept.
    const bool bridgeOwnsDraws = mPicaPipelines->mNriPicaPipelineBridge.OwnedDrawsEnabled();

    LoadDlssFeatureRecord();

    // An empty path means there is no cache directory, and the grass pass is then given none.
    if (const std::filesystem::path directory = VulkanShaderCacheDirectory(); !directory.empty()) {
        mPasses->mInteractiveGrass.SetCacheDirectory(directory / "grass_placements_v1");
    }
    if (const std::filesystem::path directory = VulkanShaderCacheDirectory(); !directory.empty()) {
        Tavro::GrassTextureSourceCache::Instance().SetSignatureStore(directory / "grass_texture_signatures.bin");
    }

    // Hybrid and uber preparation need draws the bridge owns through pipeline libraries.
    if ((mShaderPreparationMode == ShaderPreparationMode::Hybrid ||
         mShaderPreparationMode == ShaderPreparationMode::Uber) &&
        !(mAdapter->mPipelineLibrariesEnabled && bridgeOwnsDraws)) {
        // Complete still prepares on the worker queue, so asking for "hybrid" on a device without
        // pipeline libraries loses the libraries but not the background work.
        mShaderPreparationMode = ShaderPreparationMode::Complete;
    }
    // Sync gets no queue. Shutdown drains the queue but does not delete it, so the null test lets
    // a second Init reuse the one already there.
    if (mShaderPreparationMode != ShaderPreparationMode::Sync && mPreparation->mPreparationQueue == nullptr) {
        mPreparation->mPreparationWorkerCount =
            Renderer3ds::PicaPreparationWorkerCount(std::thread::hardware_concurrency());
        mPreparation->mPreparationQueue =
            std::make_unique<Renderer3ds::PicaPreparationQueue>(mPreparation->mPreparationWorkerCount);
    }
    // Printed after the mode has been lowered, so it shows what is in force and not what was asked
    // for. Without a queue the thread count reads 0.
    std::fprintf(stderr, "CORVANE_SHADER_PREPARATION mode=%s threads=%u libraries=%u all_libraries=%u\n",
                 ShaderPreparationModeName(mShaderPreparationMode),
                 mPreparation->mPreparationQueue != nullptr ? mPreparation->mPreparationWorkerCount : 0u,
                 mAdapter->mPipelineLibrariesEnabled ? 1u : 0u, mAdapter->mPipelineLibrariesExplicit ? 1u : 0u);

    // The passes are initialized first because publishing reads from them what they can do.
    VulkanEffectPassSteps::InitializeEffectPasses(*mPasses, *mCore, mNriInterop);
    VulkanEffectPassSteps::PublishCapabilities(*mPasses, mNriInterop, *mAdapter, *mWindow);

    // The swap chain is made with the user's vertical-sync choice.
    mVsyncRequested = Tavro::GraphicsSettingsRuntime::Instance().Snapshot().Presentation.VSync;

    // By now the device, the presentation path and the vertical-sync choice are settled. The
    // passes that depend on the swap chain come after its resources.
    CreateSyncObjects();
    CreateSwapchainResources();
    VulkanEffectPassSteps::InitializeSwapchainDependentPasses(*this);
    // Every capability is out (the global-illumination ones came with the swap chain's passes).
    Tavro::GraphicsSettingsRuntime::Instance().CapabilitiesPublished();

    CreateFrameResources();
    mScanoutProbe->Initialize(mCore->mPhysicalDevice, mCore->mDevice, 2);
    // The grass stage report wants the timings too; the profiler itself does not look at grass.
    mGpuProfiler->Initialize(mCore->mPhysicalDevice, mCore->mDevice, mCore->mGraphicsQueueFamily,
                             mDiagnostics->Enabled() || Tavro::GrassStageProfileEnabled());
    CreateFallbackTexture();
    // Started as the last resource, so a throw in a step above leaves no worker running.
    StartPresentWorker();

    mInitialized = true;
    mDiagnostics->Flush();
}

// A second call gets no further than the instance test. When only the instance was made, the
// device block is skipped and the surface and instance are still released.
void GfxRenderingAPIVulkan::Shutdown() {
    // Stands before the instance test, so it runs even if Init never got as far as Vulkan.
    FinishNativePicaAotShaders();
    if (mCore->mInstance == VK_NULL_HANDLE) return;
    if (mCore->mDevice != VK_NULL_HANDLE) {
        // Presents are waited for first, then their worker is stopped, and only then is the device
        // waited on, so that the worker cannot hand over another present after that wait.
        WaitForAllPresents();
        StopPresentWorker();
        (void)WaitForDeviceIdle();
        // A frame still recording (its caller stopped midway) is dropped, never submitted: its commands
        // name pipelines and sets destroyed below, and a later flush of recorded work would run them.
        if (mFrame->mFrameActive) {
            mFrame->mFrameActive = false;
            mFrame->mNativePicaRenderPassOpen = false;
            mFrame->mLegacyRenderPassOpen = false;
            mFrame->mLegacyOverlayPassOpen = false;
            mFrame->mShadowDepthEncodePassActive = false;
            // The device wait comes first because a command buffer may not be reset while it is
            // pending. A failure is only logged, as teardown has to go on.
            if (vkResetCommandBuffer(mFrame->CommandBuffer(), 0) != VK_SUCCESS) {
                SPDLOG_ERROR("TAVRO Vulkan shutdown: the open frame's command buffer could not be reset");
            }
        }

        // The threads are joined before the drain, so that a job one of them queued is drained as
        // well.
        JoinStartupPreparation();
        if (mPreparation->mPreparationQueue != nullptr) mPreparation->mPreparationQueue->Drain();

        // Taken while the caches and pipelines are still filled; after the steps below there would
        // be little left to count.
        if (mResidentCountsFrame != 0)
            VulkanFrameSteps::ReportResidentCounts(*mFrame, *mPicaTextures, *mPicaPipelines, *mPicaScene, *mLegacy,
                                                   "shutdown");
        // Needs the live cache handle, which is destroyed near the end of this block.
        StorePipelineCache();
        mPasses->mScreenSpaceGi.Shutdown();
        mPasses->mBrixelizerGi.Shutdown();
        mPasses->mBrixelizerScene.Shutdown();

        ShutdownImGuiBackend();
        mSceneSurfaces->Clear();
        mResourceStates->Clear();

        VulkanEffectPassSteps::ShutdownEffectPasses(*mPasses);
        // Owned-pipeline jobs may still sit in the queue; the bridge waits for them as it goes.
        JoinStartupPreparation();
        if (mPreparation->mPreparationQueue != nullptr) mPreparation->mPreparationQueue->Drain();
        mPicaPipelines->mNriPicaPipelineBridge.Shutdown();
        DestroyNativePicaShaderResources();
        DestroyNativePicaGeometryResources();
        try {
            DestroyGpuTextureCopySurfaces();
        } catch (const std::exception& failure) {
            // The guest's deferred bytes are lost either way; the images must go before the device.
            SPDLOG_ERROR("TAVRO Vulkan GPU texture copies at shutdown: {}", failure.what());
            // The retry runs without the callback for deferred writes, so it has no such write
            // left to fail on.
            mFlushDeferredWrites = nullptr;
            DestroyGpuTextureCopySurfaces();
        }
        VulkanPicaTargetSteps::ShutdownNativePicaPasses(*mPicaTargets);
        VulkanPicaTargetSteps::ShutdownNativePicaOwners(*mPicaTargets, *mDisplayPath, *mPicaTextures);
        // A pass may have queued work on its way down.
        JoinStartupPreparation();
        if (mPreparation->mPreparationQueue != nullptr) mPreparation->mPreparationQueue->Drain();

        DestroySwapchainResources();
        mNriSwapchain->Shutdown();
        mGpuProfiler->Shutdown();
        mScanoutProbe->Shutdown();
        DestroyGraphicsPipelines();
        mShadow2d->Destroy(mCore->mDevice, mLegacy->mOffscreenFramebuffers);

        // Objects retired by past frames can go here without a fence of their own, because the
        // device was waited on above.
        VulkanFrameSteps::ReleaseFrameRetirements(*this);
        mTextureTables->Destroy(mCore->mDevice, [this](TextureRecord& record) { DestroyTexture(record); });
        DestroyRawCopyEncodeResources();
        for (auto& readback : mDisplayPath->mNearestDepthReadbacks) DestroyBuffer(readback.buffer);
        const auto destroyBuffer = [this](BufferAllocation& allocation) { DestroyBuffer(allocation); };
        mLegacy->DestroyCachedVertexBuffers(destroyBuffer);
        mFrameSlots->DestroyResources(mCore->mDevice, destroyBuffer);
        // After the buffers and images: destroying them tells the interop context to forget them.
        mNriInterop.Shutdown();
        // The modules go before the map is cleared, since the map holds their handles. The current
        // program is nulled so that it cannot point at an entry that is gone.
        mLegacy->DestroyShaderProgramModules(mCore->mDevice);
        mLegacy->mShaderPrograms.clear();
        mLegacy->mCurrentProgram = nullptr;
        mLegacy->DestroyCompatLayouts(mCore->mDevice);
        VulkanSwapchainSteps::DestroySyncObjects(mCore->mDevice, *mFrameSlots);

        // The pool frees the frame and continuation command buffers with it.
        if (mFrameSlots->mCommandPool != VK_NULL_HANDLE)
            vkDestroyCommandPool(mCore->mDevice, mFrameSlots->mCommandPool, nullptr);
        if (mCore->mPipelineCache != VK_NULL_HANDLE)
            vkDestroyPipelineCache(mCore->mDevice, mCore->mPipelineCache, nullptr);
        mCore->mPipelineCache = VK_NULL_HANDLE;
        // Vulkan wants the objects created from a device destroyed before the device itself, so
        // this closes the block.
        vkDestroyDevice(mCore->mDevice, nullptr);
    }
    mDiagnostics->EndFrame();
    mDiagnostics->Flush();
    // The surface and the validation objects hang on the instance and must go before it. The
    // surface also has to outlast its swap chain, which was released in the device block.
    if (mCore->mSurface != VK_NULL_HANDLE) vkDestroySurfaceKHR(mCore->mInstance, mCore->mSurface, nullptr);
    mValidation->Shutdown();
    vkDestroyInstance(mCore->mInstance, nullptr);

    // These handles died with the pool or the device. Clearing them keeps a later Init from taking
    // an old handle for a live one.
    mFrameSlots->mCommandPool = VK_NULL_HANDLE;
    // Nothing of a frame of the old device may reach the first submission of a later Init.
    mFrameSlots->mWaitOnImageAvailable = false;
    mFrameSlots->mFrameSplit = false;
    mFrameSlots->mPendingOutsideWait = VK_NULL_HANDLE;
    mFrameSlots->mPendingOutsideWaitValue = 0;
    mFrameSlots->mFrameCommandBuffers.fill(VK_NULL_HANDLE);
    mFrameSlots->mContinuationCommandBuffers.fill(VK_NULL_HANDLE);
    mInitialized = false;
    mFrame->mFrameActive = false;
    mFrame->mFrameSubmitted = false;
    mFrame->mLegacyRenderPassOpen = false;
    mFrame->mLegacyOverlayPassOpen = false;
    mFrame->mShadowDepthEncodePassActive = false;
    // A null instance is what makes the next Shutdown return early.
    mCore->mInstance = VK_NULL_HANDLE;
    mCore->mSurface = VK_NULL_HANDLE;
    mCore->mPhysicalDevice = VK_NULL_HANDLE;
    mCore->mDevice = VK_NULL_HANDLE;
    mCore->mGraphicsQueue = VK_NULL_HANDLE;
    mCore->mPresentQueue = VK_NULL_HANDLE;
}

}  // namespace Fast
