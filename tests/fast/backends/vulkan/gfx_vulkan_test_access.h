/*
 * Lets a test set up, run and inspect a single step of the Vulkan backend's frame, swapchain or
 * present work. The struct holds no data: its static functions take the renderer and give back a
 * reference, a copy or a handle, or forward to one of the backend's own steps. Much of the state
 * sits behind component pointers that are followed unchecked, so the component must have been made
 * first. Apart from the stop flag's reader, the accessors take no lock, so a test that touches
 * state shared with another thread has to do its own locking or use the atomics.
 */
#pragma once

// Reaches the backend's private state for tests that drive one step of a frame by hand.

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/device/gfx_vulkan_presentation_state.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_slots.h"
#include "fast/backends/vulkan/device/gfx_vulkan_swapchain_state.h"
#include "fast/backends/vulkan/device/gfx_vulkan_adapter_facts.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_texture_tables.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_scene_state.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_preparation_state.h"
#include "fast/backends/vulkan/passes/gfx_vulkan_dlss_feature_state.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"

namespace Fast {

struct GfxRenderingAPIVulkanTestAccess {
    using R = GfxRenderingAPIVulkan;
    // The accessors of component state are templates, so that only a test that uses one includes the
    // component's header.
    static VkDevice Device(R& r) { return r.mCore->mDevice; }
    static VkPhysicalDevice PhysicalDevice(R& r) { return r.mCore->mPhysicalDevice; }
    static VkQueue GraphicsQueue(R& r) { return r.mCore->mGraphicsQueue; }
    // Writable, unlike the graphics queue, so a test can make the two handles equal or different.
    // That choice also decides which mutex PresentQueueMutex returns.
    static VkQueue& PresentQueue(R& r) { return r.mCore->mPresentQueue; }
    // A reference to the pointer itself, so a test can replace the window backend and not just use
    // it. Nothing here takes ownership of what is stored.
    static GfxWindowBackendSDL2*& Window(R& r) { return r.mWindow; }
    static bool& AsyncPresent(R& r) { return r.mPresentation->mAsyncPresent; }
    // This entry point and the wait-idle one below are stored callables returned by reference. A
    // test can put its own function in place and so choose the result the backend sees.
    static R::QueuePresentFunction& QueuePresent(R& r) { return r.mPresentation->mQueuePresent; }
    static R::DeviceWaitIdleFunction& DeviceWaitIdle(R& r) { return r.mPresentation->mDeviceWaitIdle; }
    // The mutex each queue's host accesses hold.
    static std::mutex& GraphicsQueueMutex(R& r) { return r.GraphicsQueueMutex(); }
    // Vulkan requires host access to one queue to be serialised, so the lock follows the queue
    // handle and not its role. If both roles share a handle, this returns the graphics mutex;
    // locking it together with GraphicsQueueMutex would then lock one std::mutex twice. With
    // different handles the present queue has its own mutex.
    static std::mutex& PresentQueueMutex(R& r) {
        return r.mCore->mPresentQueue == r.mCore->mGraphicsQueue ? r.GraphicsQueueMutex()
                                                                 : r.mPresentation->mPresentQueueMutex;
    }
    static void RecreateSwapchain(R& r) { r.RecreateSwapchain(); }
    template <class T = R>
    static decltype(auto) PresentThread(T& r) { return (r.mPresentWorker->mThread); }
    // Returns a copy of the flag by value, unlike its neighbours, because a reference would
    // outlive the lock taken inside.
    template <class T = R>
    static bool PresentStopRequested(T& r) {
        // The request mutex is held until the return value has been copied, so the read cannot
        // race with a writer that holds the same mutex.
        std::lock_guard lock(r.mPresentWorker->mRequestMutex);
        return r.mPresentWorker->mStop;
    }
    template <class T = R>
    static decltype(auto) PresentOutOfDate(T& r) { return (r.mPresentWorker->mOutOfDate); }
    // The atomic itself is returned, so a test can set or read the flag while another thread uses
    // it.
    static std::atomic<bool>& Suboptimal(R& r) { return r.mPresentation->mSwapchainSuboptimal; }
    template <class T = R>
    static decltype(auto) PresentError(T& r) { return (r.mPresentWorker->mError); }
    template <class T = R>
    static decltype(auto) SubmittedSequence(T& r) { return (r.mPresentWorker->mSubmittedSequence); }
    template <class T = R>
    static decltype(auto) CompletedSequence(T& r) { return (r.mPresentWorker->mCompletedSequence); }
    static std::uint32_t& FrameSlot(R& r) { return r.mFrameSlots->mFrameSlot; }
    static std::uint32_t& AcquiredImage(R& r) { return r.mFrame->mAcquiredImageIndex; }
    static std::vector<VkSemaphore>& RenderFinished(R& r) { return r.mSwapchainState->mRenderFinishedSemaphores; }
    static VkSwapchainKHR& Swapchain(R& r) { return r.mSwapchainState->mSwapchain; }
    static const std::vector<VkImage>& Images(R& r) { return r.mSwapchainState->mSwapchainImages; }
    static const std::vector<VkFramebuffer>& Framebuffers(R& r) { return r.mSwapchainState->mFramebuffers; }
    static const std::vector<VkImage>& DepthImages(R& r) { return r.mSwapchainState->mDepthImages; }
    static VkExtent2D Extent(R& r) { return r.mSwapchainState->mSwapchainExtent; }
    static bool NoPresentMode(R& r) { return r.mSwapchainState->mNoPresentMode; }
    static bool& RecreatePending(R& r) { return r.mSwapchainState->mRecreatePending; }
    static bool& FrameActive(R& r) { return r.mFrame->mFrameActive; }
    static bool& LegacyRenderPassOpen(R& r) { return r.mFrame->mLegacyRenderPassOpen; }
    static bool& LegacyOverlayPassOpen(R& r) { return r.mFrame->mLegacyOverlayPassOpen; }
    static bool& NativePicaRenderPassOpen(R& r) { return r.mFrame->mNativePicaRenderPassOpen; }
    static bool& WaitOnImageAvailable(R& r) { return r.mFrameSlots->mWaitOnImageAvailable; }
    static VkSemaphore PendingOutsideWait(R& r) { return r.mFrameSlots->mPendingOutsideWait; }
    static std::uint64_t PendingOutsideWaitValue(R& r) { return r.mFrameSlots->mPendingOutsideWaitValue; }
    static bool FrameSplit(R& r) { return r.mFrameSlots->mFrameSplit; }
    // Two entries, one for each frame slot; FrameSlot selects between them. The fences and
    // image-available semaphores below have the same size.
    static std::array<VkCommandBuffer, 2>& FrameCommandBuffers(R& r) { return r.mFrameSlots->mFrameCommandBuffers; }
    static std::array<VkCommandBuffer, 2>& ContinuationCommandBuffers(R& r) {
        return r.mFrameSlots->mContinuationCommandBuffers;
    }
    static std::array<VkFence, 2>& InFlightFences(R& r) { return r.mFrameSlots->mInFlightFences; }
    static std::array<VkSemaphore, 2>& ImageAvailable(R& r) { return r.mFrameSlots->mImageAvailableSemaphores; }
    static std::mutex& SwapchainMutex(R& r) { return r.mPresentation->mSwapchainMutex; }
    // Dereferences the owner directly, so it may be called only while the NRI swapchain exists.
    static Tavro::NriSwapchain& NriSwapchain(R& r) { return *r.mNriSwapchain; }
    static Tavro::NriInteropContext& Interop(R& r) { return r.mNriInterop; }
    static VkInstance Instance(R& r) { return r.mCore->mInstance; }
    static std::uint32_t GraphicsFamily(R& r) { return r.mCore->mGraphicsQueueFamily; }
    // The optional is exposed whole, so a test can tell an absent record from a present one, and
    // can also fill or clear it.
    static std::optional<R::DlssFeatureRecord>& DlssRecord(R& r) { return r.mDlssFeatures->mDlssFeatureRecord; }
    static std::atomic<bool>& DlssPending(R& r) { return r.mDlssFeatures->mDlssFeaturePending; }
    static R::ShaderPreparationMode PreparationMode(R& r) { return r.mShaderPreparationMode; }
    // Returns the raw pointer without giving up ownership. It is null when no queue has been made,
    // so check it before use.
    static Renderer3ds::PicaPreparationQueue* PreparationQueue(R& r) { return r.mPreparation->mPreparationQueue.get(); }
    static std::vector<std::thread>& StartupThreads(R& r) { return r.mPreparation->mStartupPreparationThreads; }
    static TavroVulkanPresentationFallbackReason PresentationFallback(R& r) {
        return r.mPresentation->mPresentationFallback;
    }
    template <class T = R>
    static decltype(auto) InteractiveGrass(T& r) { return (r.mPasses->mInteractiveGrass); }
    template <class T = R>
    static decltype(auto) DirectionalShadows(T& r) { return (r.mPasses->mDirectionalShadows); }
    static void PrepareFrameSettings(R& r) { r.PrepareFrameSettings(); }
    // Needs an existing step object, because the pointer is dereferenced without a check.
    static FrameSettingsStep& FrameSettings(R& r) { return *r.mFrameSettings; }
    template <class T = R>
    static decltype(auto) ShaderPipelineCache(T& r) { return (r.mPicaDraw->mPicaShaderPipelineCache); }
    static VkPipelineCache PipelineCache(R& r) { return r.mCore->mPipelineCache; }
    static VkSampleCountFlags& SupportedSampleCounts(R& r) { return r.mAdapter->mSupportedSampleCounts; }
    static VkResolveModeFlagBits DepthResolveMode(R& r) { return r.mAdapter->mDepthResolveMode; }
    // A template too, so that only a test that uses it includes the steps' header.
    template <class Steps = VulkanEffectPassSteps>
    static void PublishCapabilities(R& r) { Steps::PublishCapabilities(r); }
    // Frame start, frame end and present.
    static R::AcquireNextImageFunction& AcquireNextImage(R& r) { return r.mPresentation->mAcquireNextImage; }
    static bool& FrameSubmitted(R& r) { return r.mFrame->mFrameSubmitted; }
    static std::uint32_t FrameCounter(R& r) { return r.mFrame->mFrameCounter; }
    // Lets a test start from a chosen frame number without running the frames before it. Nothing
    // else that depends on the counter is changed.
    static void SetFrameCounter(R& r, std::uint32_t frame) { r.mFrame->mFrameCounter = frame; }
    template <class T = R>
    static decltype(auto) NativePicaMaterials(T& r) { return (r.mPicaTextures->mNativePicaMaterials); }
    template <class T = R>
    static decltype(auto) NativePicaTextures(T& r) { return (r.mPicaTextures->mNativePicaTextures); }
    template <class T = R>
    static decltype(auto) NativePicaTextureGeneration(T& r) { return (r.mPicaTextures->mNativePicaTextureGeneration); }
    static bool& VsyncRequested(R& r) { return r.mVsyncRequested; }
    static bool AppliedPresentationKnown(R& r) { return r.mPresentation->mAppliedPresentation.known; }
    // Order is window mode, width, height. The values are copied, so an array taken before a step
    // can be compared with one taken after it.
    static std::array<std::uint32_t, 3> AppliedPresentation(R& r) {
        return {r.mPresentation->mAppliedPresentation.windowMode, r.mPresentation->mAppliedPresentation.width,
                r.mPresentation->mAppliedPresentation.height};
    }
    static std::uint64_t SceneSourceIdentity(R& r) { return r.mPicaScene->mSceneSourceIdentity; }
    static bool& SceneSourceChanged(R& r) { return r.mPicaScene->mSceneSourceChanged; }
    // The texture's own sampler and every replaced one not destroyed yet.
    static std::size_t LiveSamplers(R& r, std::uint32_t texture) {
        // Only the first term belongs to the given texture; both lists are counted whole, whatever
        // texture their samplers came from. A texture with a sampler, two retired and one retiring
        // give 1 + 2 + 1 = 4. An unknown texture number makes at() throw instead of adding an
        // entry.
        return (r.mTextureTables->mTextures.at(texture).sampler != VK_NULL_HANDLE ? 1 : 0) +
               r.mTextureTables->mRetiredSamplers.size() + r.mTextureTables->mRetiringSamplers.size();
    }
};

}  // namespace Fast
