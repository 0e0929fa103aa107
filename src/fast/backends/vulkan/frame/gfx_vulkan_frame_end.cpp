/*
 * Closes a frame in two steps and changes window mode, size and vsync between frames. EndFrame
 * finishes the current slot's command buffer and submits it, and FinishRender then presents the
 * image and moves to the other slot, so FinishRender does nothing until EndFrame has set
 * mFrameSubmitted. Resize, resume and an out-of-date present merely set mRecreatePending.
 * ApplyPresentationSettings instead rebuilds the swapchain at once, through
 * ChangePresentationWindow, and puts the previous state back when the change throws.
 */
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "fast/backends/gfx_sdl2/gfx_window_backend_sdl2.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/device/gfx_vulkan_presentation_state.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_slots.h"
#include "fast/backends/vulkan/display/gfx_vulkan_display_path_state.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device.h"
#include "fast/backends/vulkan/gfx_vulkan_trace_total.h"
#include "fast/records/title_presentation_settings_view.h"
#include "fast/records/title_scene_view_submission.h"
#include "fast/scene_view/scene_view_runtime.h"
#include "fast/tavro/diagnostics/slow_step_trace.h"
#include "fast/backends/vulkan/device/tavro_nri_swapchain.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/backends/vulkan/device/gfx_vulkan_swapchain_state.h"
#include "fast/tavro/diagnostics/tavro_vulkan_gpu_profiler.h"
#include "fast/tavro/diagnostics/vulkan_scanout_probe.h"
#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_scene_state.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_steps.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"

namespace Fast {

namespace {

// These values are compared directly with the window mode in a settings request, and kExclusive
// must stay the highest because a request above it is refused.
constexpr std::uint8_t kWindowed = 0;
constexpr std::uint8_t kBorderless = 1;
constexpr std::uint8_t kExclusive = 2;
constexpr const char* kInvalidTransaction = "invalid or unsafe TAVRO presentation-settings transaction";

// The variable is read again on each call and counts only when it is exactly "1", so a test can
// switch the failure on and off while the program runs.
bool InjectedPresentationFailureRequested() {
    const char* value = std::getenv("TAVRO_GRAPHICS_TEST_FAIL_PRESENTATION_APPLY");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

}  // namespace

// Finishes recording and submits. It returns early when no frame is open, and the steps below rely
// on order: passes are closed first, then the probe and profiler record, then the command buffer
// ends.
void GfxRenderingAPIVulkan::EndFrame() {
    Renderer3ds::SlowStepTrace trace("end_frame");
    const SlowStepTotalMark total(trace);
    if (!mFrame->mFrameActive) return;

    StoreDlssFeatureRecord();
    // Vulkan does not allow a command buffer to end inside a render pass, so each pass still open
    // has to be closed on the way down.
    if (mFrame->mShadowDepthEncodePassActive) EndTavroShadow2dDepthEncodePass();
    EndNativePicaRenderPass();
    // A frame that presented nothing shows the last presented picture again.
    if (!mFrame->mScanoutProducedThisFrame && mDisplayPath->mLastPresentedTransfer.has_value() &&
        !ShowLoadPicture()) {
        // The flag is set on a copy, which leaves the stored transfer as it was when this line
        // runs.
        Renderer3ds::PicaDisplayTransferView view = *mDisplayPath->mLastPresentedTransfer;
        view.present = true;
        std::string error;
        if (!SubmitPicaDisplayTransfer(view, &error)) {
            throw std::runtime_error("persistent native PICA scanout failed: " + error);
        }
    }
    // A frame without the interface keeps its picture here; PrepareOverlay took it otherwise.
    CaptureLoadPicture();
    // The request for a load picture lasts one frame, whether or not a picture was taken.
    mDisplayPath->mLoadPicture.asked = false;
    // Without a scanout this frame the swap-chain image still gets its pass, and so its clear; so does a
    // clear asked for after the scanout.
    if (!mFrame->mScanoutProducedThisFrame) BeginRenderPassIfNeeded();
    // This has to run before the pass is ended below, since a clear may still be owed inside the
    // open pass.
    RecordPendingSwapchainClear();

    const std::uint32_t slot = mFrameSlots->mFrameSlot;
    const VkCommandBuffer commandBuffer = mFrameSlots->mFrameCommandBuffers[slot];
    // The flag is tested only here because BeginRenderPassIfNeeded above may just have opened the
    // pass. The overlay flag falls with it.
    if (mFrame->mLegacyRenderPassOpen) {
        vkCmdEndRenderPass(commandBuffer);
        mFrame->mLegacyRenderPassOpen = false;
        mFrame->mLegacyOverlayPassOpen = false;
    }

    // Scene frame 0 is also the one that PublishPicaFrameTemporalSample writes to.
    const Tavro::PicaSceneFrameStats stats = mPicaScene->mSceneFrames[0].Stats();
    // An in-between picture takes the jitter of the whole one after it: counting it would move the
    // sequence by whether a change landed on one.
    if (stats.draws != 0 && stats.synthetic_temporal_samples == 0 && mFrameSettings->features.temporalAa) {
        ++mFrameSettings->jitterSequenceFrame;
    }
    // An index outside the image list gives a null handle instead of reading past the end: with
    // three images, index 2 picks the last and index 3 gives VK_NULL_HANDLE.
    const VkImage image = mFrame->mAcquiredImageIndex < mSwapchainState->mSwapchainImages.size()
                              ? mSwapchainState->mSwapchainImages[mFrame->mAcquiredImageIndex]
                              : VK_NULL_HANDLE;
    // The probe and the profiler are handed the command buffer here, after the frame's passes and
    // before vkEndCommandBuffer, because nothing can be recorded once it has ended.
    mScanoutProbe->Record(commandBuffer, image, mSwapchainState->mSwapchainFormat, mSwapchainState->mSwapchainExtent,
                          slot, mFrame->mAcquiredImageIndex, mFrame->mFrameCounter, mFrame->mScanoutProducedThisFrame);
    mDiagnostics->RecordPicaSceneFrame(stats);
    mGpuProfiler->EndFrame(slot, commandBuffer);

    CheckVk(vkEndCommandBuffer(commandBuffer), "vkEndCommandBuffer");
    // The semaphore belongs to the swapchain image, not to the frame slot. PresentFrame waits on
    // the one with the same index, so both must use mAcquiredImageIndex unchanged.
    const VkSemaphore finished = mFrame->mAcquiredImageIndex < mSwapchainState->mRenderFinishedSemaphores.size()
                                     ? mSwapchainState->mRenderFinishedSemaphores[mFrame->mAcquiredImageIndex]
                                     : VK_NULL_HANDLE;
    SubmitFrameCommandBuffer(commandBuffer, mFrameSlots->mInFlightFences[slot], finished, 0);

    // The flags change only after the submission returned. RetirementSlot gives the current slot
    // while either is set, so resources let go between here and the flip in FinishRender still go
    // to the slot that may be reading them.
    mFrameSlots->mSlotSubmittedFrame[slot] = mFrame->mFrameCounter;
    mFrame->mFrameActive = false;
    mFrame->mFrameSubmitted = true;
}

// Presents what EndFrame submitted and closes the frame's diagnostics. Without a submitted frame
// it returns at once, so the slot does not flip twice for one frame.
void GfxRenderingAPIVulkan::FinishRender() {
    Renderer3ds::SlowStepTrace trace("finish_render");
    const SlowStepTotalMark total(trace);
    if (!mFrame->mFrameSubmitted) return;

    bool nriPresented = false;
    VulkanFrameSteps::PresentFrame(*this, &nriPresented);

    mDiagnostics->RecordNriSwapchainPresent(nriPresented);
    mDiagnostics->RecordEffectGeometryProvider(mFrameSettings->grassGeometryLedger.Summary());
    mDiagnostics->RecordRendererValidation(mValidationTelemetry.Snapshot());
    mDiagnostics->EndFrame();
    FinishSurfaceCalibrationTrace();

    // Clearing the flag and flipping the slot belong together. After slot 0 was submitted, the
    // slot becomes 1 and RetirementSlot gives 1 ^ 1 = 0, the slot whose fence covers the last
    // submitted work.
    mFrame->mFrameSubmitted = false;
    mFrameSlots->mFrameSlot ^= 1u;
}

// Takes one of four routes: no present at all, the NRI swapchain, the asynchronous queue, or a
// direct vkQueuePresentKHR. The output flag becomes true only when NRI reports success.
void VulkanFrameSteps::PresentFrame(GfxRenderingAPIVulkan& r, bool* nriPresented) {
    *nriPresented = false;
    if (r.mSwapchainState->mNoPresentMode) return;
    if (r.mNriSwapchain->Active()) {
        const std::uint32_t result = r.mNriSwapchain->Present(r.mFrame->mAcquiredImageIndex);
        if (result == Tavro::NriSwapchain::kSucceeded) {
            *nriPresented = true;
        } else if (result == Tavro::NriSwapchain::kOutOfDate) {
            // An out-of-date swapchain is an expected result, for example after a resize, so it
            // asks for a rebuild while other failures throw.
            r.mSwapchainState->mRecreatePending = true;
        } else {
            throw std::runtime_error("NRI QueuePresent failed: " + r.mNriSwapchain->UnavailableReason());
        }
        return;
    }
    if (r.mPresentation->mAsyncPresent) {
        // The present is only queued here, so this function does not see its result.
        r.EnqueuePresent();
        return;
    }

    VkPresentInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    info.waitSemaphoreCount = 1;
    // This is the semaphore EndFrame passed to the submission, which keeps the image from being
    // shown before its rendering has finished.
    info.pWaitSemaphores = &r.mSwapchainState->mRenderFinishedSemaphores[r.mFrame->mAcquiredImageIndex];
    info.swapchainCount = 1;
    info.pSwapchains = &r.mSwapchainState->mSwapchain;
    info.pImageIndices = &r.mFrame->mAcquiredImageIndex;
    const VkResult result = r.PresentOnPresentQueue(info);
    // VK_SUBOPTIMAL_KHR is a success code: the image was presented. It is noted in its own flag
    // and does not request a rebuild here.
    if (result == VK_SUBOPTIMAL_KHR) {
        r.mPresentation->mSwapchainSuboptimal.store(true);
    } else if (result == VK_ERROR_OUT_OF_DATE_KHR) {
        r.mSwapchainState->mRecreatePending = true;
    } else {
        CheckVk(result, "vkQueuePresentKHR");
    }
}

void GfxRenderingAPIVulkan::WaitForIdle() {
    CheckVk(WaitForDeviceIdle(), "vkDeviceWaitIdle(background)");
}

void GfxRenderingAPIVulkan::ResumeFromBackground() { mSwapchainState->mRecreatePending = true; }

// Only a flag is set, so several resize events before the next rebuild collapse into one.
void GfxRenderingAPIVulkan::OnResize() { mSwapchainState->mRecreatePending = true; }

bool GfxRenderingAPIVulkan::PublishPicaFrameTemporalSample(const Renderer3ds::PicaFrameTemporalSample& sample) {
    return mPicaScene->mSceneFrames[0].SetTemporalSample(sample);
}

// Tracks which scene source the title draws from and passes its projection, with a camera if it
// has one, to the scene view runtime. An identity of 0 means none was given and leaves the stored
// one alone. Going from 0 to 5 is no change, 5 to 7 sets mSceneSourceChanged, and a later 0 keeps
// 7.
bool GfxRenderingAPIVulkan::PublishSceneView(const Tavro::TitleSceneViewSubmission& submission) {
    if (submission.scene_source_identity != 0) {
        if (mPicaScene->mSceneSourceIdentity != 0 &&
            mPicaScene->mSceneSourceIdentity != submission.scene_source_identity) {
            mPicaScene->mSceneSourceChanged = true;
        }
        mPicaScene->mSceneSourceIdentity = submission.scene_source_identity;
    }
    const Tavro::TitleSceneViewSubmission& s = submission;
    Tavro::SceneViewRuntime& runtime = Tavro::SceneViewRuntime::Instance();
    if (s.has_camera) {
        // The runtime looks at a point; the title gives a direction.
        const std::array<float, 3> target{s.eye[0] + s.forward[0], s.eye[1] + s.forward[1], s.eye[2] + s.forward[2]};
        // With the eye at (1, 2, 3) and a forward of (0, 0, -1), the target is (1, 2, 2).
        runtime.PublishPerspectiveCamera(s.source_block, s.source_return, s.left, s.right, s.bottom, s.top, s.near,
                                         s.far, s.eye, target);
    } else {
        runtime.PublishPerspective(s.source_block, s.source_return, s.left, s.right, s.bottom, s.top, s.near,
                                   s.far);
    }
    return true;
}

void GfxRenderingAPIVulkan::SetPresentationSettingsHeld(bool held) { mPresentation->mPresentationSettingsHeld = held; }

// The windowed-fullscreen property is consulted only when the window is fullscreen, because
// ChangePresentationWindow sets it before fullscreen is entered and it says nothing about a window
// on the desktop. Without a window the answer is windowed.
std::uint8_t GfxRenderingAPIVulkan::WindowMode() {
    if (mWindow == nullptr || !mWindow->IsFullscreen()) return kWindowed;
    return mWindow->IsWindowedFullscreen() ? kBorderless : kExclusive;
}

// Reports the requested size next to the real swapchain extent. They can differ, since borderless
// mode does not give the window the requested size.
void VulkanFrameSteps::RecordPresentationState(TavroVulkanDiagnostics& diagnostics,
                                               const VulkanPresentationState& presentation,
                                               const VulkanSwapchainState& swapchain) {
    const VulkanAppliedPresentation& applied = presentation.mAppliedPresentation;
    diagnostics.SetPresentationState({applied.known, applied.windowMode, applied.width, applied.height,
                                      swapchain.mSwapchainExtent.width, swapchain.mSwapchainExtent.height,
                                      applied.vsync});
}

// Has three outcomes: true when the settings are in force, false when they were refused or undone,
// and an exception when undoing them failed too.
bool GfxRenderingAPIVulkan::ApplyPresentationSettings(const Tavro::TitlePresentationSettingsView& view,
                                                      std::string* error) {
    // The change rebuilds the swapchain, so it is refused while a frame is being recorded. A size
    // of 320 by 240 is accepted, 319 by 240 is not.
    if (view.window_mode > kExclusive || !mInitialized || mFrame->mFrameActive || view.width < 320 ||
        view.height < 240) {
        if (error != nullptr) *error = kInvalidTransaction;
        mDiagnostics->RecordPresentationTransaction(view.transaction_kind, false, true);
        return false;
    }
    // Any nonzero vsync value becomes true, so 1 and 2 compare as equal below. The comparison
    // leaves out the known flag.
    const VulkanAppliedPresentation wanted{true, view.window_mode, view.width, view.height, view.vsync != 0};
    const auto same = [](const VulkanAppliedPresentation& a, const VulkanAppliedPresentation& b) {
        return a.windowMode == b.windowMode && a.width == b.width && a.height == b.height && a.vsync == b.vsync;
    };

    // Also passed on as the switch for the injected failure, which therefore cannot hit a call
    // made before any settings were recorded.
    const bool knownBefore = mPresentation->mAppliedPresentation.known;
    VulkanAppliedPresentation previous;
    // With nothing recorded yet, the state is read from the window. If it already matches and the
    // swapchain is usable, it is adopted and the comparison below returns success without touching
    // the window. Otherwise it becomes the state to go back to.
    if (!knownBefore) {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::int32_t x = 0;
        std::int32_t y = 0;
        mWindow->GetDimensions(&width, &height, &x, &y);
        const std::uint8_t mode = WindowMode();
        if (!mSwapchainState->mRecreatePending && mSwapchainState->mSwapchainImages.size() >= 2 &&
            mVsyncRequested == wanted.vsync && mode == wanted.windowMode && width == wanted.width &&
            height == wanted.height) {
            mPresentation->mAppliedPresentation = wanted;
        } else {
            previous = {false, mode, width, height, mVsyncRequested};
        }
    }
    if (mPresentation->mAppliedPresentation.known) {
        if (same(mPresentation->mAppliedPresentation, wanted)) {
            VulkanFrameSteps::RecordPresentationState(*mDiagnostics, *mPresentation, *mSwapchainState);
            mDiagnostics->RecordPresentationTransaction(view.transaction_kind, true, false);
            return true;
        }
        previous = mPresentation->mAppliedPresentation;
    }

    // The GPU may still be using the old swapchain images, so its work must end before the window
    // and swapchain change.
    CheckVk(WaitForDeviceIdle(), "vkDeviceWaitIdle(TAVRO presentation settings)");
    try {
        VulkanFrameSteps::ChangePresentationWindow(*this, wanted, knownBefore);
    } catch (const std::exception& change) {
        try {
            // The rollback takes the same path as the change, with the injected failure off so
            // that a test cannot break the restore as well.
            VulkanFrameSteps::ChangePresentationWindow(*this, previous, false);
        } catch (const std::exception& rollback) {
            throw std::runtime_error(std::string("TAVRO presentation apply failed: ") + change.what() +
                                     "; rollback failed: " + rollback.what());
        }
        mPresentation->mAppliedPresentation = previous;
        // The previous state may have been read from the window with known still false. The
        // restore has just applied it, so the next request can be compared with it.
        mPresentation->mAppliedPresentation.known = true;
        VulkanFrameSteps::RecordPresentationState(*mDiagnostics, *mPresentation, *mSwapchainState);
        mDiagnostics->RecordPresentationTransaction(view.transaction_kind, false, true);
        if (error != nullptr) *error = std::string(change.what()) + "; previous presentation settings restored";
        return false;
    }
    mPresentation->mAppliedPresentation = wanted;
    VulkanFrameSteps::RecordPresentationState(*mDiagnostics, *mPresentation, *mSwapchainState);
    mDiagnostics->RecordPresentationTransaction(view.transaction_kind, true, false);
    return true;
}

// Works in a fixed order: leave fullscreen if needed, set size and flavour, enter the target mode,
// read back what the window really did, then rebuild the swapchain. Any step may throw with the
// window half changed, and the caller restores it.
void VulkanFrameSteps::ChangePresentationWindow(GfxRenderingAPIVulkan& r, const VulkanAppliedPresentation& target,
                                                bool injectedFailureTest) {
    const std::uint8_t current = r.WindowMode();
    const bool targetFullscreen = target.windowMode != kWindowed;
    const bool currentFullscreen = current != kWindowed;
    // An exclusive resolution change, or a change of fullscreen flavour, goes through the desktop.
    const bool leave = (targetFullscreen && currentFullscreen && target.windowMode != current) ||
                       (target.windowMode == kExclusive && current == kExclusive) ||
                       (!targetFullscreen && r.mWindow->IsFullscreen());
    // Borderless to exclusive, exclusive to exclusive and fullscreen to windowed leave first;
    // borderless to borderless stays where it is.
    if (leave) r.mWindow->SetFullscreen(false);

    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    // Only the position is used, and it is read after fullscreen was left so that the resize below
    // keeps the window where it now is.
    r.mWindow->GetDimensions(&width, &height, &x, &y);
    r.mWindow->SetWindowedFullscreen(target.windowMode == kBorderless);
    if (target.windowMode != kBorderless) r.mWindow->SetDimensions(target.width, target.height, x, y);
    if (target.windowMode == kExclusive && !r.mWindow->SetExclusiveFullscreenDisplayMode(target.width, target.height)) {
        throw std::runtime_error("SDL rejected the requested exclusive display mode");
    }
    if (r.mWindow->IsFullscreen() != targetFullscreen || leave) r.mWindow->SetFullscreen(targetFullscreen);
    // Success is judged by the state the window reports afterwards.
    if (r.mWindow->IsFullscreen() != targetFullscreen) {
        throw std::runtime_error("SDL rejected the requested fullscreen mode");
    }
    if (targetFullscreen && r.mWindow->IsWindowedFullscreen() != (target.windowMode == kBorderless)) {
        throw std::runtime_error("SDL rejected the requested fullscreen flavor");
    }

    r.mVsyncRequested = target.vsync;
    // The flag is set before the call and tested after it: if it is still set, or fewer than two
    // images exist, the rebuild counts as failed.
    r.mSwapchainState->mRecreatePending = true;
    r.RecreateSwapchain();
    if (r.mSwapchainState->mRecreatePending || r.mSwapchainState->mSwapchainImages.size() < 2) {
        throw std::runtime_error("swapchain recreation did not produce usable images");
    }
    // The test failure comes after everything has taken effect, so the rollback has a complete
    // change to undo.
    if (injectedFailureTest && InjectedPresentationFailureRequested()) {
        throw std::runtime_error("injected presentation transaction failure");
    }
}

}  // namespace Fast
