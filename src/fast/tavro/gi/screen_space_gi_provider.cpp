/*
 * Runs the diffuse GI pass for a frame's target and leaves the output image in the state the
 * barrier plan asks for, whether the pass executed, republished or cleared. Initialize comes
 * first, then Execute polls Prepare each frame until the pipelines exist. Execute and ClearOutput
 * share one path: check the declared output, get and configure the target's instance, move the
 * image to its write state, record, then move it to its final state. An instance's outputValid and
 * lastFrame decide between a full run and a republication. Shutdown joins the worker before it
 * releases anything and allows a new Initialize.
 */
#include "fast/tavro/gi/screen_space_gi_provider.h"

#include <cstdio>

#include "fast/nri/nri.h"
#include "fast/scene_view/pica_perspective_camera_state.h"
#include "fast/tavro/effects/temporal/temporal_view.h"
#include "fast/tavro/gi/diffuse_gi_kernels.h"
#include "fast/tavro/gi/screen_space_gi_provider_impl.h"
#include "fast/tavro/interop/nri_interop_access.h"
#include "fast/tavro/interop/nri_storage_clear_binding.h"

namespace Fast::Tavro {

namespace DG = Renderer::DiffuseGi;

namespace {

constexpr const char* kUndeclared = "GlobalIllumination output or view undeclared";

// A declared output entry the pass transitions, and a binding the arena completed with one tracked level
// and a storage view.
const EffectPassOutputBarrier* DeclaredOutput(const EffectPassBarrierPlan& plan,
                                              const NriEffectGraphTransientImageBinding& b) {
    const EffectPassOutputBarrier* entry = plan.Find(EffectResource::GlobalIlluminationOutput);
    if (entry == nullptr || entry->resource == EffectResource::None || entry->write_state == ResourceAccess::Undefined)
        return nullptr;
    // Transition moves the whole image through the single tracker, so a binding with several mips
    // or with per-mip trackers is refused.
    if (b.resource == EffectResource::None || b.texture.image == nullptr || b.texture.storageView == nullptr ||
        b.format == 0 || b.width == 0 || b.height == 0 || b.mipCount != 1 || b.layerCount == 0 || b.usage == 0 ||
        b.slot == 255 || b.tracker == nullptr || b.mipTrackers != nullptr || b.mipTrackerCount != 0)
        return nullptr;
    return entry;
}

// The pass leaves the outputs to the provider's own transitions.
DG::PassOutputAccess CallerOutputAccess() {
    DG::PassOutputAccess access;
    access.illuminationLayout = access.accessibilityLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    access.illuminationStage = access.accessibilityStage =
        VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;
    access.illuminationAccess = access.accessibilityAccess = VK_ACCESS_SHADER_READ_BIT;
    // With this set, Execute and ClearOutput bracket the pass with their own Transition calls, so
    // the plan's tracker stays the one record of the image's state.
    access.callerTransitions = true;
    return access;
}

DG::PassImageState UndefinedImage() {
    // As an old layout, UNDEFINED makes no claim on earlier contents, and top-of-pipe with no
    // access waits for nothing.
    return {VK_IMAGE_LAYOUT_UNDEFINED, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0};
}

// The pass's memory barriers change state by construction, so each counts as emitted.
void CountPassBarriers(EffectPassBarrierExecution& execution, const DG::PassBarrierRecord& record) {
    ResourceTransition changed;
    changed.after.access = ResourceAccess::ShaderStorage;
    for (std::uint32_t i = 0; i < record.passBarriers; ++i) execution.RecordPrivateTransition(changed);
}

}  // namespace

ScreenSpaceGiProvider::ScreenSpaceGiProvider() = default;

ScreenSpaceGiProvider::~ScreenSpaceGiProvider() {
    Shutdown();
    storageClear_.reset();
}

// Static, so it can be asked before a provider is initialized. Prepare repeats the same check.
bool ScreenSpaceGiProvider::Supported(VkPhysicalDevice_T* physicalDevice, std::string& reason) {
    return DG::DiffuseGiPassSupported(physicalDevice, reason);
}

// Starts with Shutdown, so a second call first waits for a running worker and drops everything
// tied to the old device.
void ScreenSpaceGiProvider::Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device,
                                       NriInteropContext& context, std::uint32_t framesInFlight) {
    Shutdown();
    physicalDevice_ = physicalDevice;
    device_ = device;
    interop_ = &context;
    // Descriptor pools and adapter sets are sized by this count, and Vulkan requires a pool to
    // hold at least one set.
    framesInFlight_ = framesInFlight == 0 ? 1 : framesInFlight;
    unavailableReason_ = "pipelines not created";
    ReadDeveloperVariables();
}

void ScreenSpaceGiProvider::Shutdown() {
    if (preparation_.valid()) {
        // The worker creates pipelines on device_, so nothing may be released before it ends. The
        // get call consumes the result and any exception it carries.
        preparation_.wait();
        try {
            (void)preparation_.get();
        } catch (...) {
            // The result of an abandoned preparation does not matter.
        }
    }
    // The instances' passes were initialized with kernels_, so they go before the provider gives
    // up its own reference further down.
    if (device_ != nullptr) InvalidateScreenResources();
    instances_.clear();
    ReleaseDumps();
    dump_.reset();
    if (storageClear_ != nullptr) storageClear_->Shutdown();
    storageClear_.reset();
    kernels_.reset();
    adapterKernel_.reset();
    interop_ = nullptr;
    preparationStarted_ = false;
    ready_ = false;
    // Clearing this lets a new Initialize try again after a failed preparation.
    failed_ = false;
    stats_.pipelinesReady = false;
    unavailableReason_ = "not initialized";
}

// Plans the change from the tracker's current state, records the barrier and commits only once
// that succeeded. A failed barrier thus leaves the tracker at the state the image is still in.
bool ScreenSpaceGiProvider::Transition(std::uint32_t frameSlot, const NriEffectGraphTransientImageBinding& output,
                                       ResourceAccess access) {
    if (interop_ == nullptr || output.tracker == nullptr) return false;
    const ResourceTransition transition = output.tracker->PlanTransition(
        reinterpret_cast<std::uint64_t>(output.texture.image), ResourceState{access, 0});
    if (!NriInteropAccess::CmdTextureBarrier(*interop_, frameSlot, output.texture.image, transition, 0, 1)) return false;
    barrierExecution_.RecordGraphTransition(transition);
    output.tracker->Commit(transition);
    return true;
}

bool ScreenSpaceGiProvider::Execute(VkCommandBuffer_T* commandBuffer, const ScreenSpaceGiFrame& frame,
                                    const GlobalIlluminationSettings& settings,
                                    const NriEffectGraphTransientImageBinding& output,
                                    const EffectPassBarrierPlan& plan) {
    // Restarted before any early return, so LastBarrierExecution describes this call and not the
    // previous one.
    barrierExecution_ = plan.BeginExecution(1);
    if (!Prepare()) return false;
    FinishDump(frame.frame);

    const EffectPassOutputBarrier* entry = DeclaredOutput(plan, output);
    if (entry == nullptr || frame.camera == nullptr || frame.temporal == nullptr) {
        unavailableReason_ = kUndeclared;
        return false;
    }
    Instance* instance = InstanceFor(frame);
    if (instance == nullptr) return false;
    // Has to precede the republish test, because it clears outputValid when it replaces the pass's
    // resources.
    if (!ConfigureInstance(*instance, frame, settings, output)) return false;

    // A second Execute for one target in the same frame reuses the finished result. If the target
    // executed at frame 120, another call at 120 republishes and a call at 121 runs the pass.
    const bool republish = instance->outputValid && instance->lastFrame == frame.frame;
    if (!Transition(frame.frameSlot, output, entry->write_state)) {
        unavailableReason_ = "output transition failed";
        return false;
    }

    DG::PassImageState illumination = UndefinedImage();
    DG::PassImageState accessibility = UndefinedImage();
    const DG::PassOutputAccess access = CallerOutputAccess();
    DG::PassBarrierRecord record;
    bool result = false;
    if (republish) {
        result = instance->pass.RepublishOutputs(commandBuffer, illumination, accessibility, access, record);
        if (result) ++stats_.republications;
    } else {
        const DG::DepthCamera camera =
            DiffuseGiGuideCamera(*frame.camera, frame.coordinates, frame.wBufferDepth, frame.jitterUv);
        // Asks the configured pass instead of the settings, so the adapter is told of shading
        // normals only when there is a buffer to receive them.
        const bool shading = instance->pass.Buffer(DG::PassResourceId::ShadingNormal).buffer != VK_NULL_HANDLE;
        const DiffuseGiAdapterParams params = MakeDiffuseGiAdapterParams(instance->extent, camera, shading);

        DG::PassFrame passFrame;
        passFrame.camera = camera;
        passFrame.normalSource = DG::GeometricNormalSource::FaceNormals;
        passFrame.frameIndex = frame.frame;
        passFrame.historyTag = 0;
        passFrame.discardHistory = false;
        passFrame.preExposure = 1.0;
        // Turns jitter from a fraction of the surface into pixels: 0.00025 of a 1920 wide surface
        // is 0.48 pixels.
        passFrame.jitterX = static_cast<double>(frame.surfaceWidth) * frame.jitterUv[0];
        passFrame.jitterY = static_cast<double>(frame.surfaceHeight) * frame.jitterUv[1];
        // The identity map and cameraCut = true are the fallback. They are replaced together
        // below, so a frame never claims continuity without a real map.
        passFrame.currentToPrevious = DG::RigidTransform{{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}};
        passFrame.motionDirection = 1;
        passFrame.motionUnits = 1;
        passFrame.motionJitter = 1;
        passFrame.motionFromVectors = true;
        passFrame.surfaceIds = false;
        passFrame.cameraCut = true;
        // History counts only when it is valid and was not reset this frame. If the map cannot be
        // derived, the frame stays a camera cut and is counted as a reprojection failure.
        if (frame.temporal->history_valid && !frame.temporal->history_reset) {
            const std::optional<DG::RigidTransform> map =
                DiffuseGiCurrentToPrevious(frame.camera->projection, *frame.temporal);
            if (map) {
                passFrame.currentToPrevious = *map;
                passFrame.cameraCut = false;
            } else {
                ++stats_.reprojectionFailures;
            }
        }

        const std::size_t setCount = instance->adapterSets.size();
        // Each frame slot has its own set, since Vulkan forbids ordinary updates to a set that a
        // pending command buffer uses. With 2 sets, slot 1 takes set 1 and slot 3 wraps to set 1;
        // the zero test avoids a modulo by zero.
        const VkDescriptorSet set =
            setCount == 0 ? VK_NULL_HANDLE : instance->adapterSets[ScreenSpaceGiAdapterSetIndex(frame.frameSlot, setCount)];
        const bool adapted = RecordDiffuseGiAdapter(device_, commandBuffer, *adapterKernel_, set, frame.guides,
                                                    instance->pass, params);
        // The adapter supplies the pass's inputs, so it is recorded first, and the pass is skipped
        // if it fails.
        const bool executed = adapted && instance->pass.Execute(commandBuffer, passFrame, illumination, accessibility,
                                                                access, record);
        if (!executed) {
            const std::string& reason = instance->pass.UnavailableReason();
            // An adapter failure can leave the pass with no reason of its own, hence the fallback
            // text.
            unavailableReason_ = reason.empty() ? std::string("adapter inputs unavailable") : reason;
        } else {
            // With the defaults, firstFrame 300 and count 1, frames below 300 are passed over.
            if (dump_ != nullptr && dump_->started < dump_->count && frame.frame >= dump_->firstFrame)
                RecordDump(commandBuffer, *instance, frame, passFrame);
            const DG::PassStats& passStats = instance->pass.Stats();
            const DG::PassKernelTimings& timings = instance->pass.LastKernelTimings();
            // Limits the log to one line per 60 executions of this pass, and only when timings
            // have arrived.
            if (kernelTiming_ && passStats.executes % 60 == 0 && timings.valid) {
                const auto& k = timings.kernelMilliseconds;
                std::fprintf(stderr,
                             "CORVANE_SCREEN_SPACE_GI kernel_ms frame=%llu total=%.3f normal=%.3f level0=%.3f "
                             "reduce=%.3f gather=%.3f pack=%.3f temporal=%.3f filter=%.3f output=%.3f "
                             "upsample=%.3f\n",
                             static_cast<unsigned long long>(frame.frame), timings.totalMilliseconds, k[0], k[1],
                             k[2], k[3], k[4], k[5], k[6], k[7], k[8]);
            }
            // Set only on success, so after a failed run another call in the same frame tries the
            // pass again. The mark also protects the instance from eviction for the rest of the
            // frame.
            instance->lastFrame = frame.frame;
            instance->outputValid = true;
            ++stats_.executions;
            stats_.lastReset = passStats.lastResetFlags;
            if (stats_.lastReset != 0) ++stats_.resetFrames;
            result = true;
        }
    }
    CountPassBarriers(barrierExecution_, record);
    // Runs even when the pass failed, because the image has already left its former state and
    // later passes expect final_state.
    const bool released = Transition(frame.frameSlot, output, entry->final_state);
    UpdateStats();
    return result && released;
}

// Gives the readers a cleared output instead of a computed one. Unlike Execute it never starts or
// polls the preparation; it fails until Prepare has succeeded.
bool ScreenSpaceGiProvider::ClearOutput(VkCommandBuffer_T* commandBuffer, const ScreenSpaceGiFrame& frame,
                                        const GlobalIlluminationSettings& settings,
                                        const NriEffectGraphTransientImageBinding& output,
                                        const EffectPassBarrierPlan& plan) {
    barrierExecution_ = plan.BeginExecution(1);
    if (!ready_) return false;
    const EffectPassOutputBarrier* entry = DeclaredOutput(plan, output);
    if (entry == nullptr) return false;
    Instance* instance = InstanceFor(frame);
    // A null instance is not the end here: the image is cleared directly, without a pass.
    if (instance == nullptr) return ClearWithoutInstance(frame, output, *entry);
    if (!ConfigureInstance(*instance, frame, settings, output)) return false;
    if (!Transition(frame.frameSlot, output, entry->write_state)) return false;

    DG::PassImageState illumination = UndefinedImage();
    DG::PassImageState accessibility = UndefinedImage();
    DG::PassBarrierRecord record;
    const bool cleared =
        instance->pass.ClearOutputs(commandBuffer, illumination, accessibility, CallerOutputAccess(), record);
    // The output no longer holds a GI result, so a later Execute in this frame must run the pass
    // and not republish. It also makes the instance open to eviction again.
    instance->outputValid = false;
    CountPassBarriers(barrierExecution_, record);
    const bool released = Transition(frame.frameSlot, output, entry->final_state);
    if (cleared) ++stats_.clears;
    UpdateStats();
    return cleared && released;
}

// A target that gets no instance (three others executed this frame, or the drain failed) still leaves a
// defined J = 0 for the passes that read it.
bool ScreenSpaceGiProvider::ClearWithoutInstance(const ScreenSpaceGiFrame& frame,
                                                 const NriEffectGraphTransientImageBinding& output,
                                                 const EffectPassOutputBarrier& entry) {
    if (interop_ == nullptr) return false;
    if (storageClear_ == nullptr) {
        storageClear_ = std::make_unique<NriStorageClearBinding>();
        // One set per output image that ever lacked an instance: a handful of effect-graph slots.
        if (!storageClear_->Initialize(*interop_, 8)) {
            // Dropping the failed binding makes the next call build a new one instead of using one
            // that was never initialized.
            storageClear_.reset();
            return false;
        }
    }
    // This path clears the image outside the pass, so it uses the StorageClear state in place of
    // the plan's write_state.
    if (!Transition(frame.frameSlot, output, ResourceAccess::StorageClear)) return false;
    const bool cleared = storageClear_->ClearUint32(frame.frameSlot, output.texture.image, 0u);
    const bool released = Transition(frame.frameSlot, output, entry.final_state);
    if (cleared) ++stats_.clears;
    UpdateStats();
    return cleared && released;
}

// Recomputed from the live instances instead of adjusted step by step, so retired ones drop out by
// themselves. It runs at the end of each recorded execute or clear.
void ScreenSpaceGiProvider::UpdateStats() {
    stats_.instanceCount = static_cast<std::uint32_t>(instances_.size());
    std::uint64_t bytes = 0;
    for (const auto& instance : instances_) bytes += instance->pass.Stats().bufferBytes;
    stats_.bufferBytes = bytes;
}

void ScreenSpaceGiProvider::ResetHistory() {
    for (const auto& instance : instances_) {
        instance->pass.ResetHistory();
        // Without this, a call later in the same frame would republish a result built on the
        // discarded history.
        instance->outputValid = false;
    }
    ++stats_.historyResets;
}

// Gives a native view for sampling a depth image, registering the image with the interop context
// if it is not yet known. For a registered image the format and size arguments go unused. Null
// means that a precondition, the registration or the view lookup failed.
VkImageView_T* ScreenSpaceGiProvider::SampledDepthView(VkImage_T* depth, std::uint32_t format, std::uint32_t width,
                                                       std::uint32_t height) {
    if (depth == nullptr || interop_ == nullptr) return nullptr;
    // A registered image is accepted as it is.
    if (NriInteropAccess::Texture(*interop_, depth) == nullptr &&
        !interop_->WrapTexture(depth, format, VK_IMAGE_TYPE_2D, VK_IMAGE_USAGE_SAMPLED_BIT, width, height, 1, 1,
                               VK_SAMPLE_COUNT_1_BIT))
        return nullptr;
    nri::Descriptor* view = NriInteropAccess::TextureView(*interop_, depth, false);
    const nri::CoreInterface* core = NriInteropAccess::Core(*interop_);
    // The native handle is reached through an optional function pointer in the interface table, so
    // the pointer is tested as well as the view.
    if (view == nullptr || core == nullptr || core->GetDescriptorNativeObject == nullptr) return nullptr;
    return core->GetDescriptorNativeObject(view);
}

}  // namespace Fast::Tavro
