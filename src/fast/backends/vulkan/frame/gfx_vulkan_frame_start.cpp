/*
 * Opens a Vulkan frame: it settles display requests and settings, waits for the slot's earlier GPU
 * work, retires what that work held, acquires an image and begins recording. StartFrame drives the
 * static steps in an order that counts, because a slot's deferred objects may go only after its
 * fence was waited, and the fence is reset only once an image is in hand. The slot index ties
 * together the fence, command buffer, arenas, deferred lists and completions. A start that is
 * skipped returns before the frame is marked active and before the counter moves. The last
 * functions release leftovers and pass completions from a recorded frame to whoever takes them.
 */
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_start.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "fast/backends/gfx_sdl2/gfx_window_backend_sdl2.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/device/gfx_vulkan_presentation_state.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_slots.h"
#include "fast/backends/vulkan/pica_targets/gfx_vulkan_pica_target_state.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_state.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_geometry_state.h"
#include "fast/backends/vulkan/display/gfx_vulkan_display_path_state.h"
#include "fast/backends/vulkan/display/gfx_vulkan_display_graph_steps.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_legacy_draw_state.h"
#include "fast/backends/vulkan/shadow2d/gfx_vulkan_shadow2d_state.h"
#include "fast/backends/vulkan/gfx_vulkan_arithmetic.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device.h"
#include "fast/backends/vulkan/device/gfx_vulkan_present_worker.h"
#include "fast/backends/vulkan/gfx_vulkan_trace_total.h"
#include "fast/scene_view/scene_view_runtime.h"
#include "fast/tavro/diagnostics/diagnostic_ticks.h"
#include "fast/tavro/diagnostics/slow_step_trace.h"
#include "fast/tavro/effects/display/display_time_selections.h"
#include "fast/tavro/grass/grass_scene_bridge.h"
#include "fast/tavro/grass/grass_stage_profile.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "tavro_native/scene/pica_surface_emission_registry.h"
#include "fast/backends/vulkan/device/tavro_nri_swapchain.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/backends/vulkan/device/gfx_vulkan_swapchain_state.h"
#include "fast/tavro/diagnostics/tavro_vulkan_gpu_profiler.h"
#include "fast/tavro/diagnostics/vulkan_scanout_probe.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_texture_tables.h"
#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_scene_state.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_pica_pipeline_tables.h"
#include "fast/backends/vulkan/pica_textures/gfx_vulkan_pica_texture_cache_calls.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_steps.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_steps.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"

namespace Fast {

namespace {

using Clock = std::chrono::steady_clock;

// These index ms_, which has seven entries for the values 0 to 6. A new phase needs a larger array
// and a new field in the report as well.
constexpr std::size_t kSettingsPhase = 0;
constexpr std::size_t kPresentWaitPhase = 1;
constexpr std::size_t kTransitionsPhase = 2;
constexpr std::size_t kFencePhase = 3;
constexpr std::size_t kRetirePhase = 4;
constexpr std::size_t kAcquirePhase = 5;
constexpr std::size_t kFinishPhase = 6;
constexpr double kSlowFrameStartMs = 10.0;

// Phase times of one frame start; reads no clock unless the report is on.
class FrameStartPhases {
public:
    explicit FrameStartPhases(bool on) : on_(on) {
        if (on_) last_ = Clock::now();
    }
    void End(std::size_t phase) {
        if (!on_) return;
        const Clock::time_point now = Clock::now();
        // Time runs from the previous End, or from construction, so work between two calls is
        // charged to the later phase. Adding instead of assigning lets a phase be ended more than
        // once.
        ms_[phase] += std::chrono::duration<double, std::milli>(now - last_).count();
        last_ = now;
    }
    void Report(std::uint32_t frame) const {
        if (!on_) return;
        double total = 0.0;
        for (const double ms : ms_) total += ms;
        // The limit applies to the sum: seven phases of 1.5 ms make 10.5 and are printed, although
        // none is slow by itself. A skipped frame start returns before Report is called, so it
        // prints nothing.
        if (total < kSlowFrameStartMs) return;
        std::fprintf(stderr,
                     "CORVANE_SLOW_FRAME_START frame=%llu settings_ms=%.3f present_wait_ms=%.3f transitions_ms=%.3f "
                     "fence_ms=%.3f retire_ms=%.3f acquire_ms=%.3f finish_ms=%.3f\n",
                     static_cast<unsigned long long>(frame), ms_[kSettingsPhase], ms_[kPresentWaitPhase],
                     ms_[kTransitionsPhase], ms_[kFencePhase], ms_[kRetirePhase], ms_[kAcquirePhase],
                     ms_[kFinishPhase]);
    }

private:
    bool on_;
    Clock::time_point last_{};
    double ms_[7]{};
};

// 0 means that no transaction is involved; the caller acknowledges or rejects only for a kind
// other than 0.
std::uint8_t TransactionKind(Tavro::RendererPresentationOrigin origin) {
    switch (origin) {
        case Tavro::RendererPresentationOrigin::TransactionTarget:
            return 1;
        case Tavro::RendererPresentationOrigin::LastKnownGood:
            return 2;
        case Tavro::RendererPresentationOrigin::Settings:
            break;
    }
    return 0;
}

// A missing measurement becomes -1, which cannot be mistaken for a stage that took 0 ms.
double StageMs(const std::optional<double>& ms) { return ms.value_or(-1.0); }

}  // namespace

bool FrameStartTimingRequested(const char* value) { return value != nullptr && std::strcmp(value, "1") == 0; }

void GfxRenderingAPIVulkan::StartFrame() {
    Renderer3ds::SlowStepTrace trace("start_frame");
    const SlowStepTotalMark total(trace);
    // Read from the environment at the first call and kept, so setting the variable later has no
    // effect.
    static const bool timing = FrameStartTimingRequested(std::getenv("CORVANE_FRAME_START_TIMING"));
    FrameStartPhases phases(timing);

    // A frame that is still being recorded, or was submitted but not ended, blocks a new start;
    // nothing has been changed at this point.
    if (!mInitialized || mFrame->mFrameActive || mFrame->mFrameSubmitted) return;

    Tavro::GraphicsSettingsRuntime& runtime = Tavro::GraphicsSettingsRuntime::Instance();
    Tavro::TickAmbientOcclusionDiagnostics(runtime, mFrame->mFrameCounter);
    Tavro::TickDisplayDiagnostics(runtime, mFrame->mFrameCounter);
    if (!mPresentation->mPresentationSettingsHeld) runtime.TickPresentation();
    // Done while no frame is being recorded and no image has been acquired, since new display
    // settings can affect the swapchain.
    VulkanFrameSteps::ApplyFramePresentationRequest(*this);

    Renderer3ds::PicaSurfaceEmissionRegistry::Instance().BeginFrame();
    // The counter is unsigned, so the test also keeps the subtraction from wrapping. The first
    // call happens at 4 and passes 2.
    if (mFrame->mFrameCounter >= 4) Tavro::GrassSceneBridge::Instance().PruneBeforeFrame(mFrame->mFrameCounter - 2);

    const bool perspective = Tavro::SceneViewRuntime::Instance().LatestPerspective().has_value();
    // Published before the settings are prepared, because the settings step asks for this
    // capability when it decides on water-only reflections.
    runtime.SetCapability(Tavro::GraphicsCapability::ViewMetadata, perspective,
                          "No valid perspective frustum has been published by the game runtime");

    PrepareFrameSettings();
    const bool vsync = mFrameSettings->settings.Presentation.VSync;
    if (vsync != mVsyncRequested) {
        mVsyncRequested = vsync;
        // Only marks the swapchain; the rebuild waits until the present of this slot has been
        // waited for and the worker's reports are in.
        mSwapchainState->mRecreatePending = true;
    }
    phases.End(kSettingsPhase);

    // Comes before the reports are taken, so that a present still under way for this slot can
    // finish and leave its result.
    WaitForFramePresent(mFrameSlots->mFrameSlot);
    phases.End(kPresentWaitPhase);

    VulkanFrameSteps::TakePresentWorkerReports(*this);
    // Vulkan's flag for n samples has the value n (4 is VK_SAMPLE_COUNT_4_BIT), so the count can
    // be cast directly.
    const auto samples = static_cast<VkSampleCountFlagBits>(mFrameSettings->features.msaaSamples);
    if (samples != mPicaTargets->mNativePicaSampleCount) ApplyNativePicaSampleCount(samples);
    const float scale = mFrameSettings->features.internalScale;
    // The tolerance keeps rounding noise from triggering a change: 1.0 against 1.0004 is left
    // alone, 1.0 against 1.001 is applied.
    if (std::fabs(scale - mInternalResolutionScale) > 0.0005f) ApplyInternalResolutionScale(scale);
    if (mSwapchainState->mRecreatePending) {
        RecreateSwapchain();
        // Still pending after the attempt means there is no swapchain to draw to yet. The flag
        // stays set, so the next start tries again.
        if (mSwapchainState->mRecreatePending) {
            trace.Mark("skipped");
            return;
        }
    }
    PrewarmNativePicaPipelines();
    phases.End(kTransitionsPhase);

    const std::uint32_t slot = mFrameSlots->mFrameSlot;
    // The slot's last submission may still read everything that is freed, rewound or reset below.
    // The wait has no time limit, and returns at once if the fence is already signalled.
    CheckVk(vkWaitForFences(mCore->mDevice, 1, &mFrameSlots->mInFlightFences[slot], VK_TRUE, UINT64_MAX),
            "vkWaitForFences");
    phases.End(kFencePhase);
    VulkanFrameSteps::RetireSlotResources(*this, slot);
    mShadow2d->ReleaseRetired(mCore->mDevice, slot);
    ReleaseRetiredNativePicaDisplayImages(slot);
    ReleaseRetiredNativePicaGeometryBuffers(slot);
    // The number passed is the frame this slot last submitted, which the fence has just shown to
    // be finished. For the same reason the geometry arena can be filled again from its start.
    RetireGpuTextureCopyProducers(mFrameSlots->mSlotSubmittedFrame[slot]);
    mPicaGeometry->mNativePicaGeometryArenas[slot].used = 0;
    phases.End(kRetirePhase);

    bool nriAcquired = false;
    const bool acquired = VulkanFrameSteps::AcquireFrameImage(*this, &nriAcquired);
    phases.End(kAcquirePhase);
    // Leaving here does not block the next start: the slot's fence has not been reset yet, so it
    // is still signalled. The retirement above then simply finds the lists it emptied.
    if (!acquired) {
        trace.Mark("skipped");
        return;
    }

    // Checked after the swapchain and scale changes above, so the targets are measured against the
    // extent this frame really uses.
    if (mPicaTargets->NeedResize(mInternalResolutionScale, mSwapchainState->Extent()))
        ResetNativePicaRenderTargets(true);
    runtime.PublishDisplayMetrics({mSwapchainState->mSwapchainExtent.width, mSwapchainState->mSwapchainExtent.height, 0,
                                   0, mInternalResolutionScale, static_cast<Tavro::GraphicsWindowMode>(WindowMode())});

    VulkanFrameSteps::BeginFrameRecording(*this);
    // Set once the command buffer is recording. QueuePicaCompletion refuses completions until
    // then.
    mFrame->mFrameActive = true;
    PrepareRecordedDlssFeature();
    // Only frames that got this far are counted. The retirement steps above worked with the
    // previous number, and everything below uses the new one.
    ++mFrame->mFrameCounter;
    if (mResidentCountsFrame != 0 && mFrame->mFrameCounter == mResidentCountsFrame) {
        VulkanFrameSteps::ReportResidentCounts(*mFrame, *mPicaTextures, *mPicaPipelines, *mPicaScene, *mLegacy,
                                               "frame");
    }
    mPicaDraw->mSurfaceCalibrationTrace.StartFrame(mFrame->mFrameCounter);
    // Gets the deferred list of this slot, which is emptied only after the slot's fence has been
    // waited again, so a texture put there outlives the commands of this frame.
    VulkanPicaTextureCacheCalls::BeginFrame(*mPicaTextures, slot, mFrame->mFrameCounter,
                                            mTextureTables->mDeferredTextureDestroys[slot]);

    // The open-pass flags and per-frame lists start out clean, because the draw calls of this
    // frame add to them and the last frame's entries would otherwise be taken for its own.
    mFrame->mLegacyRenderPassOpen = false;
    mFrame->mLegacyOverlayPassOpen = false;
    mFrame->mSwapchainClear = VulkanFrameRecording::SwapchainClear::None;
    mFrame->mNativePicaRenderPassOpen = false;
    mPicaTargets->ForgetOpenPass();
    mFrame->mScanoutProducedThisFrame = false;
    mDisplayPath->mSceneGeometryTargets.clear();
    mDisplayPath->mGrassDrawnTargets.clear();
    mDisplayPath->mGrassAttemptedTargets.clear();
    mDisplayPath->mGrassDrawnThisFrame = false;
    mDisplayPath->mDisplayGraphRanThisFrame = false;
    mDisplayPath->mDisplayEffectResults.BeginFrame();
    for (Tavro::PicaSceneFrame& sceneFrame : mPicaScene->mSceneFrames)
        sceneFrame.BeginFrame(slot, mFrame->mFrameCounter);
    mPicaScene->mScenePublication.Reset();
    mPicaScene->mDirectionalShadowsScheduled.clear();
    mPicaScene->mPointShadowsScheduled.clear();

    const VkCommandBuffer commandBuffer = mFrameSlots->mFrameCommandBuffers[slot];
    mDiagnostics->BeginFrame(mFrame->mFrameCounter);
    mDiagnostics->RecordPicaShaderProfile(mFrameSettings->features.nativeFidelity);
    const std::uint8_t contract = mFrameSettings->attachmentContract;
    // An empty contract is recorded with 1, one that has bit 0x40 with 8, and any other with 7:
    // 0x41 gives 8 and 0x03 gives 7.
    mDiagnostics->RecordPicaAttachmentContract(contract == 0 ? 1u : (contract & 0x40u) != 0 ? 8u : 7u, contract);
    const VulkanPicaPipelineTables& pipelines = *mPicaPipelines;
    mDiagnostics->RecordPicaPipelinePrewarm(
        Clamp32(pipelines.mNativePicaPipelineRecords.size()),
        Clamp32(pipelines.mNativePicaPipelineManifest.Entries().size()), pipelines.mNativePicaPrewarmEnabled,
        Clamp32(pipelines.mNativePicaPrewarm.created), Clamp32(pipelines.mNativePicaPrewarm.reused),
        Clamp32(pipelines.mNativePicaPrewarm.skipped));
    const Tavro::CompiledEffectGraph& graph = mFrameSettings->graph;
    mDiagnostics->RecordEffectGraph(Clamp32(graph.passes.size()), Clamp32(graph.lifetimes.size()),
                                    Clamp32(graph.DeclaredBindingCount()), Clamp32(graph.exports.size()));
    mDiagnostics->RecordRendererValidation(mValidationTelemetry.Snapshot());
    const Tavro::NriDeviceMemory deviceMemory = mNriInterop.DeviceMemory();
    mDiagnostics->RecordNriDeviceMemory(deviceMemory.allocations, deviceMemory.bytes);
    mDiagnostics->RecordNriSwapchainAcquire(
        nriAcquired, static_cast<std::uint32_t>(mSwapchainState->mSwapchainImages.size()), nriAcquired, nriAcquired);

    const std::optional<TavroVulkanGpuTimings> timings =
        mGpuProfiler->BeginFrame(slot, mFrame->mFrameCounter, commandBuffer);
    // The timings are filed under the frame two back, the number this slot had before. From a
    // counter of 3 on, that number is at least 1.
    if (mFrame->mFrameCounter >= 3 && timings) mDiagnostics->SetGpuTimings(mFrame->mFrameCounter - 2, *timings);
    Tavro::OpenGrassStageProfileFrame(mFrame->mFrameCounter);
    if (mFrame->mFrameCounter >= 3 && Tavro::GrassStageProfileEnabled()) {
        // The stage report is made even when no timings came back; the empty ones stand in, so
        // that stages without a value are reported as -1.
        const TavroVulkanGpuTimings none;
        const TavroVulkanGpuTimings& t = timings ? *timings : none;
        Tavro::ReportGrassStageFrame(mFrame->mFrameCounter - 2, StageMs(t.grass_ms), StageMs(t.grass_compaction_ms),
                                     StageMs(t.grass_blades_ms), StageMs(t.grass_shadows_ms),
                                     StageMs(t.grass_lighting_ms));
    }

    // Each frame starts with a viewport and scissor covering the whole swapchain image, so the
    // ones stored by the last frame do not carry over, even after a change of size.
    mFrame->mStoredViewport = {0.0f,
                               0.0f,
                               static_cast<float>(mSwapchainState->mSwapchainExtent.width),
                               static_cast<float>(mSwapchainState->mSwapchainExtent.height),
                               0.0f,
                               1.0f};
    mFrame->mStoredViewportValid = true;
    mFrame->mStoredScissor = {{0, 0}, mSwapchainState->mSwapchainExtent};
    mFrame->mStoredScissorValid = true;
    mLegacy->mLegacyDrawCount = 0;
    phases.End(kFinishPhase);
    phases.Report(mFrame->mFrameCounter);
}

// Tries to apply a pending display change and tells the runtime how it went. Requests from plain
// settings are applied the same way, but are neither acknowledged nor rejected.
void VulkanFrameSteps::ApplyFramePresentationRequest(GfxRenderingAPIVulkan& r) {
    Tavro::GraphicsSettingsRuntime& runtime = Tavro::GraphicsSettingsRuntime::Instance();
    // One snapshot serves to resolve the request and to acknowledge or reject it, so the answer
    // names the settings that were tried, even if the runtime has received newer ones meanwhile.
    const Tavro::GraphicsSettings settings = runtime.Snapshot();
    const Tavro::RendererPresentationRequest request = Tavro::ResolveRendererPresentationRequest(
        settings, runtime.PresentationStatus(), r.mPresentation->mAppliedPresentation.known);
    if (!request.present || r.mPresentation->mPresentationSettingsHeld) return;

    Tavro::TitlePresentationSettingsView view;
    view.window_mode = static_cast<std::uint8_t>(request.value.WindowMode);
    view.width = request.value.OutputWidth;
    view.height = request.value.OutputHeight;
    view.vsync = request.value.VSync ? 1 : 0;
    view.transaction_kind = TransactionKind(request.origin);
    std::string error;
    if (r.ApplyPresentationSettings(view, &error)) {
        // The kind is tested first, so the runtime is asked only for a transaction. A refused
        // acknowledgement is logged, and the applied settings stay.
        if (view.transaction_kind != 0 && !runtime.AcknowledgePresentationApplied(settings)) {
            SPDLOG_ERROR("TAVRO renderer applied display settings but the transaction could not be acknowledged");
        }
        return;
    }
    // A failed rollback is reported as well, so that the transaction ends instead of waiting.
    if (view.transaction_kind != 0) runtime.RejectPresentationApply(settings, error);
    SPDLOG_ERROR("TAVRO display settings were not applied: {}", error);
}

void VulkanFrameSteps::TakePresentWorkerReports(GfxRenderingAPIVulkan& r) {
    // Handled first, because a swapchain already due for rebuilding needs no look at its surface
    // below.
    if (r.mPresentWorker->TakeOutOfDate()) r.mSwapchainState->mRecreatePending = true;
    // The exchange stands first so that the flag is used up even when a rebuild is pending.
    // Suboptimal alone does not cause a rebuild: a surface that reports it on every present would
    // otherwise be rebuilt each frame, so its properties must have changed too.
    if (r.mPresentation->mSwapchainSuboptimal.exchange(false) && !r.mSwapchainState->mRecreatePending &&
        r.SwapchainSurfaceChanged()) {
        r.mSwapchainState->mRecreatePending = true;
    }
    const std::int32_t presentError = r.mPresentWorker->TakeError();
    // The worker cannot raise its failure in this thread by itself, so the stored code is checked
    // here. 0 equals VK_SUCCESS and can stand for no error.
    if (presentError != 0) CheckVk(static_cast<VkResult>(presentError), "asynchronous vkQueuePresentKHR");
}

// Precondition: the slot's fence has been waited. Everything released here may have been in use by
// the slot's last submission.
void VulkanFrameSteps::RetireSlotResources(GfxRenderingAPIVulkan& r, std::uint32_t slot) {
    const VkFence fence = r.mFrameSlots->mInFlightFences[slot];
    // The slot is about to use this fence again for new work. An image that kept naming it would
    // no longer point at the submission that drew to it.
    for (VkFence& entry : r.mSwapchainState->mImagesInFlight) {
        if (entry == fence) entry = VK_NULL_HANDLE;
    }
    r.mScanoutProbe->Consume(slot);
    VulkanDisplayGraphSteps::PublishAmbientOcclusionReach(*r.mDisplayPath, r.mCore->mDevice, slot,
                                                          r.mFrame->mFrameCounter);

    for (TextureRecord& record : r.mTextureTables->mDeferredTextureDestroys[slot]) r.DestroyRetiredTexture(record);
    r.mTextureTables->mDeferredTextureDestroys[slot].clear();
    FrameResources& resources = r.mFrameSlots->mFrameResources[slot];
    for (BufferAllocation& allocation : resources.deferredBufferDestroys) r.DestroyBuffer(allocation);
    resources.deferredBufferDestroys.clear();
    // Comes after this slot's list was emptied. The call is given the deferred lists, and textures
    // it adds must stay there until a later wait instead of being cleared along with the finished
    // ones.
    VulkanPicaTextureCacheCalls::RetireStale(*r.mPicaTextures, r.mFrame->mFrameCounter,
                                             r.mFrameSettings->texturePackGeneration, r.mFrame->Slot(),
                                             r.mTextureTables->mDeferredTextureDestroys);

    // A replaced sampler may still be named by a descriptor of either slot's last frame.
    for (const VkSampler sampler : r.mTextureTables->mRetiredSamplers) {
        r.mTextureTables->mRetiringSamplers.emplace_back(sampler, 0);
    }
    r.mTextureTables->mRetiredSamplers.clear();
    // The second member has one bit for each slot whose fence was waited since the sampler was
    // retired. Retired before a start of slot 1, it goes 0 | 2 = 2 and is kept; the next start of
    // slot 0 makes it 2 | 1 = 3 and it is destroyed. A skipped start that repeats a slot sets the
    // same bit again, which a plain counter would count twice.
    std::erase_if(r.mTextureTables->mRetiringSamplers, [&r, slot](std::pair<VkSampler, std::uint8_t>& entry) {
        entry.second |= static_cast<std::uint8_t>(1u << slot);
        if (entry.second != 3) return false;
        vkDestroySampler(r.mCore->mDevice, entry.first, nullptr);
        return true;
    });

    // The work behind these completions is finished now that the fence has signalled. They are
    // appended, so earlier ones that nobody has taken yet are kept in order.
    std::vector<std::uint64_t>& completions = r.mFrameSlots->mSlotPicaCompletions[slot];
    r.mFrameSlots->mCompletedPicaCompletions.insert(r.mFrameSlots->mCompletedPicaCompletions.end(), completions.begin(),
                                                    completions.end());
    completions.clear();
}

// Returns false when the frame should be skipped and tried again later; an NRI failure other than
// out of date throws.
bool VulkanFrameSteps::AcquireFrameImage(GfxRenderingAPIVulkan& r, bool* nriAcquired) {
    *nriAcquired = false;
    // Without presentation there is no image to ask for, so the slot number serves as the image
    // index.
    if (r.mSwapchainState->mNoPresentMode) {
        r.mFrame->mAcquiredImageIndex = r.mFrameSlots->mFrameSlot;
        return true;
    }
    if (r.mNriSwapchain->Active()) {
        const std::uint32_t result = r.mNriSwapchain->Acquire(r.mFrameSlots->mFrameSlot, r.mFrame->mAcquiredImageIndex);
        if (result == Tavro::NriSwapchain::kSucceeded) {
            *nriAcquired = true;
            return true;
        }
        if (result == Tavro::NriSwapchain::kOutOfDate) {
            r.mSwapchainState->mRecreatePending = true;
            return false;
        }
        throw std::runtime_error("NRI AcquireNextTexture failed: " + r.mNriSwapchain->UnavailableReason());
    }
    VkResult result;
    {
        // Vulkan requires access to a swapchain to be synchronised by the application, and
        // presenting uses it as well, so acquire and present must not overlap.
        std::lock_guard lock(r.mPresentation->mSwapchainMutex);
        result = r.mPresentation->mAcquireNextImage(r.mCore->mDevice, r.mSwapchainState->mSwapchain, UINT64_MAX,
                                                    r.mFrameSlots->mImageAvailableSemaphores[r.mFrameSlots->mFrameSlot],
                                                    VK_NULL_HANDLE, &r.mFrame->mAcquiredImageIndex);
    }
    switch (result) {
        case VK_SUCCESS:
            return true;
        // No image was delivered in these two cases, but the swapchain is still usable, so the
        // frame is dropped without asking for a rebuild.
        case VK_NOT_READY:
        case VK_TIMEOUT:
            return false;
        case VK_ERROR_OUT_OF_DATE_KHR:
            r.mSwapchainState->mRecreatePending = true;
            return false;
        // The image was acquired and its semaphore will be signalled, so the frame has to go on.
        // The flag is looked at in the next frame start by TakePresentWorkerReports.
        case VK_SUBOPTIMAL_KHR:
            r.mPresentation->mSwapchainSuboptimal.store(true);
            return true;
        default:
            CheckVk(result, "vkAcquireNextImageKHR");
            return false;
    }
}

void VulkanFrameSteps::BeginFrameRecording(GfxRenderingAPIVulkan& r) {
    const std::uint32_t slot = r.mFrameSlots->mFrameSlot;
    if (r.mFrame->mAcquiredImageIndex < r.mSwapchainState->mImagesInFlight.size()) {
        // Images need not come back in slot order. If slot 1 gets image 0 while slot 0 last drew
        // to it, slot 0's fence is waited first, and then the image is booked under slot 1's
        // fence.
        VkFence& imageFence = r.mSwapchainState->mImagesInFlight[r.mFrame->mAcquiredImageIndex];
        if (imageFence != VK_NULL_HANDLE) {
            CheckVk(vkWaitForFences(r.mCore->mDevice, 1, &imageFence, VK_TRUE, UINT64_MAX), "vkWaitForFences(image)");
        }
        imageFence = r.mFrameSlots->mInFlightFences[slot];
    }

    FrameResources& resources = r.mFrameSlots->mFrameResources[slot];
    // The arenas are rewound, not freed: new data overwrites the old, which is allowed because the
    // slot's last submission has finished.
    resources.vertexCursor = 0;
    resources.uniformCursor = 0;
    VulkanPicaDrawSteps::ForgetNativePicaSurfaceLightingBlock(*r.mPicaDraw, slot);
    CheckVk(vkResetDescriptorPool(r.mCore->mDevice, resources.descriptorPool, 0), "vkResetDescriptorPool");
    // Resetting the pool frees every set allocated from it, so a cached entry left here would name
    // a descriptor set that no longer exists.
    resources.textureDescriptors.clear();
    // Left until an image has been acquired. A fence that is reset but not submitted stays
    // unsignalled, and the next wait on this slot would not return.
    CheckVk(vkResetFences(r.mCore->mDevice, 1, &r.mFrameSlots->mInFlightFences[slot]), "vkResetFences");
    const VkCommandBuffer commandBuffer = r.mFrameSlots->mFrameCommandBuffers[slot];
    CheckVk(vkResetCommandBuffer(commandBuffer, 0), "vkResetCommandBuffer");
    // In no-present mode no acquire signals the semaphore, so a submission waiting on it would
    // hang.
    r.mFrameSlots->mWaitOnImageAvailable = !r.mSwapchainState->mNoPresentMode;
    r.mFrameSlots->mFrameSplit = false;
    r.mFrameSlots->mPendingOutsideWait = VK_NULL_HANDLE;
    r.mFrameSlots->mPendingOutsideWaitValue = 0;
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    CheckVk(vkBeginCommandBuffer(commandBuffer, &begin), "vkBeginCommandBuffer");

    // A failed wrap is logged and recording goes on with the plain Vulkan command buffer, which is
    // already open.
    if (r.mNriInterop.Available() && !r.mNriInterop.WrapFrameCommandBuffer(slot, commandBuffer)) {
        SPDLOG_WARN("TAVRO Vulkan NRI could not wrap frame command buffer {}", slot);
    }
}

// Releases the deferred textures and retiring samplers of both slots without waiting for a fence,
// so the caller must make sure the GPU has finished with them. Completions still attached to a
// slot are dropped, not handed on as finished.
void VulkanFrameSteps::ReleaseFrameRetirements(GfxRenderingAPIVulkan& r) {
    for (std::vector<TextureRecord>& records : r.mTextureTables->mDeferredTextureDestroys) {
        for (TextureRecord& record : records) r.DestroyTexture(record);
        records.clear();
    }
    for (const auto& [sampler, waited] : r.mTextureTables->mRetiringSamplers) {
        vkDestroySampler(r.mCore->mDevice, sampler, nullptr);
    }
    r.mTextureTables->mRetiringSamplers.clear();
    for (std::vector<std::uint64_t>& completions : r.mFrameSlots->mSlotPicaCompletions) completions.clear();
}

// The completion is tied to the slot being recorded and becomes available after a later frame
// start has waited on that slot's fence. 0 is refused, and the error text is optional.
bool GfxRenderingAPIVulkan::QueuePicaCompletion(std::uint64_t completion, std::string* error) {
    if (completion == 0 || !mFrame->mFrameActive) {
        if (error != nullptr) *error = "native PICA completion queued outside an active Vulkan frame";
        return false;
    }
    mFrameSlots->mSlotPicaCompletions[mFrameSlots->mFrameSlot].push_back(completion);
    return true;
}

std::vector<std::uint64_t> GfxRenderingAPIVulkan::TakePicaCompletions() {
    // The list is swapped for an empty one, so each finished completion is handed out once.
    return std::exchange(mFrameSlots->mCompletedPicaCompletions, {});
}

}  // namespace Fast
