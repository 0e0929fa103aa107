/*
 * Records the ambient occlusion and Hi-Z stages of a display transfer from the target's depth,
 * with normals added for the occlusion. Each stage validates its declared reads, moves the guides
 * to a sampled state, runs its pass into a transient image and binds the output in the run's
 * table, where later stages find it. Outcomes are kept per frame under the output's namespace and
 * address, which lets a repeated transfer bind the earlier result. A pass that fails leaves its
 * output unbound and its flag unset, and the run goes on without it.
 */
#include <stdexcept>

#include "fast/backends/vulkan/display/gfx_vulkan_display_path_state.h"
#include "fast/backends/vulkan/display/gfx_vulkan_pica_display_graph.h"
#include "fast/backends/vulkan/display/gfx_vulkan_pica_display_stage_reads.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_texture_tables.h"
#include "fast/backends/vulkan/passes/gfx_vulkan_effect_passes.h"
#include "fast/nri/corvane_nri/vulkan_image_barriers.h"
#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"
#include "fast/tavro/diagnostics/tavro_vulkan_gpu_profiler.h"
#include "fast/tavro/effects/display/pica_guide_barriers.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"

namespace Fast {
namespace {

using Pass = Tavro::DisplayEffectPass;
using R = Tavro::EffectResource;

// Namespace and address together name the output a result was made for. Validity is not part of
// the test, so callers check outputValid first: a failed run leaves the older key in place.
bool KeyMatches(const Renderer3ds::DisplayEffectFrameResults::Output& output, std::uint64_t nameSpace,
                std::uint32_t address) {
    return output.nameSpace == nameSpace && output.address == address;
}

// The nearest depth in view, reduced by GTAO, into this slot's host buffer for the page's line, while a
// page shows the line.
void RecordNearestDepthCopy(const VulkanDisplayGraphPorts& ports, const VulkanDisplayGraphInvocation& run) {
    // There are two readbacks, one per frame slot, so the slot must be 0 or 1. Each slot has its
    // own buffer, so this copy does not overwrite a value the other slot has yet to read.
    VulkanDisplayPathState::NearestDepthReadback& readback =
        ports.displayPath.mNearestDepthReadbacks[ports.frame.Slot()];
    if (readback.buffer.buffer == VK_NULL_HANDLE) return;
    if (!Tavro::GraphicsSettingsRuntime::Instance().AmbientOcclusionReachShown()) return;
    const Tavro::EffectsSettings& effects = ports.frameSettings.settings.Effects;
    // Called after GTAO has executed for this slot. When it gives no image, nothing is copied and
    // the pending mark stays as it was.
    VkImage_T* image = ports.passes.mAmbientOcclusion.RecordNearestDepth(ports.frame.Slot());
    if (image == nullptr) return;
    VkBufferImageCopy copy{};
    // The reduction ends in a single value, so one texel of mip 0, layer 0 is copied to the start
    // of the buffer.
    copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    copy.imageExtent = {1, 1, 1};
    vkCmdCopyImageToBuffer(run.commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readback.buffer.buffer, 1,
                           &copy);
    // The host reads the buffer after the slot's fence: make the copy visible to it.
    corvane_nri::CmdVulkanTransferToHostBarrier(run.commandBuffer, readback.buffer.buffer);
    // Marks the buffer for the reader, which may look only after the slot's fence. The fade
    // distance is stored beside it because the settings can change before then, and the depth has
    // to be compared with the value its own frame used.
    readback.pending = true;
    readback.fadeEnd = effects.AO.FadeOutTo;
    ports.displayPath.mNearestDepthFrame = ports.frame.mFrameCounter;
}

}  // namespace

// Ambient occlusion of the target's depth and normals; a second transfer of the frame to the same output
// binds the first one's visibility without running again.
void VulkanDisplayGraphSteps::RunDisplayGraphAmbientOcclusion(const VulkanDisplayGraphPorts& ports,
                                                              VulkanDisplayGraphInvocation& run) {
    if (!run.plan.Enabled(Pass::AmbientOcclusion)) return;
    Renderer3ds::DisplayEffectFrameResults::Output& result = ports.displayPath.mDisplayEffectResults.ambientOcclusion;
    Renderer3ds::PicaDisplayStageFrame& stages = run.stages;
    const std::uint64_t nameSpace = run.view.target_namespace;
    const std::uint32_t address = run.view.output_physical_address;
    const Tavro::AmbientOcclusionMode mode = ports.frameSettings.settings.Effects.AO.Mode;
    Renderer3ds::PicaDisplayStageRecord& record = stages[Pass::AmbientOcclusion];
    // A plan that declares no motion read is ready at once. One that declares it waits for bound
    // motion vectors; until then the frame's attempt is not used up, so a later transfer can still
    // run the pass.
    const bool motionReady = !DisplayStageDeclaresRead(run.plan, Pass::AmbientOcclusion, R::MotionVectors) ||
                             stages.flags.motionVectorsBound;
    bool ranHere = false;

    if (run.target != nullptr && motionReady && !result.ranThisFrame) {
        // Set before the outcome is known, so occlusion is tried once per frame, failed or not.
        // With transfers to outputs A, B and A again, the first runs the pass, B gets no occlusion
        // because its key differs, and the last binds A's result.
        result.ranThisFrame = true;
        ranHere = true;
        const Tavro::EffectResourceReadSet reads =
            ValidatedDisplayStageReads(run.plan, run.table, ports.diagnostics, Pass::AmbientOcclusion);
        const Tavro::EffectResourceBinding& depth = RequiredDisplayStageImageRead(reads, R::SceneDepth);
        const Tavro::EffectResourceBinding& normals = RequiredDisplayStageImageRead(reads, R::NormalGuide);
        // Recorded ahead of the pass, which samples these guides; the mask carries the states the
        // guides are in during this run.
        if (const Tavro::CompiledEffectPass* compiled = run.plan.FindPass(Pass::AmbientOcclusion)) {
            RecordDisplayGraphGuideBarriers(
                ports.diagnostics, Tavro::BuildPicaGuideSamplingBarriers(*compiled, run.table, run.guideStateMask),
                run);
        }
        // Null when the graph allotted no image for the output; `valid` then starts false, and the
        // short-circuits below keep the pointer from being dereferenced.
        const Tavro::NriEffectGraphTransientImageBinding* output =
            run.transients[static_cast<std::size_t>(R::AmbientOcclusionOutput)];
        ports.profiler.BeginScope(ports.frame.Slot(), Tavro::GpuProfileScope::AmbientOcclusion, run.commandBuffer);
        bool valid = output != nullptr;
        Tavro::AmbientOcclusionPass& gtao = ports.passes.mAmbientOcclusion;
        Tavro::MxaoPass& mxao = ports.passes.mMxao;
        // Compares bit 0 of the view's flags with bit 5: equal bits give 1, different bits 0.
        // Flags 0x00 and 0x21 both give 1, while 0x01 and 0x20 give 0.
        const Tavro::PicaSurfaceCoordinates coordinates{
            static_cast<std::uint8_t>((run.view.flags & 1u) == ((run.view.flags >> 5) & 1u) ? 1 : 0)};
        if (mode == Tavro::AmbientOcclusionMode::CACAO) {
            // CACAO is not compiled into this build.
            valid = false;
        } else if (mode == Tavro::AmbientOcclusionMode::MXAO) {
            // Motion and the temporal frame go to the module together, only with a valid temporal view.
            const Tavro::EffectResourceBinding* motionRead =
                stages.flags.temporalViewValid ? Renderer3ds::PicaStageDeclaredImageRead(reads, R::MotionVectors)
                                               : nullptr;
            // Filled with the motion image's format and size when there is one. Otherwise it stays
            // empty, and Configure receives a null pointer instead of its address.
            const Tavro::MxaoMotionInput motion =
                motionRead != nullptr ? Tavro::MxaoMotionInput{reinterpret_cast<VkImage_T*>(motionRead->image),
                                                               motionRead->format, motionRead->width,
                                                               motionRead->height}
                                      : Tavro::MxaoMotionInput{};
            const Tavro::MxaoTemporalFrame temporal{&stages.temporalView, ports.frame.mFrameCounter};
            // The geometry guide is optional in the plan. Without a declared read, the fallback
            // image of the texture tables takes its place.
            VkImage_T* geometry =
                DisplayStageDeclaresRead(run.plan, Pass::AmbientOcclusion, R::GeometryGuide)
                    ? reinterpret_cast<VkImage_T*>(RequiredDisplayStageImageRead(reads, R::GeometryGuide).image)
                    : ports.textureTables.mGeometryGuideFallback.image;
            // The order carries the preconditions: output and camera are checked before they are
            // dereferenced, and Execute is reached only after Configure succeeded with this
            // frame's images.
            valid = valid && run.camera.has_value() &&
                    mxao.Configure(*output, reinterpret_cast<VkImage_T*>(depth.image), depth.format,
                                   reinterpret_cast<VkImage_T*>(normals.image), normals.format, geometry,
                                   motionRead != nullptr ? &motion : nullptr) &&
                    mxao.Execute(ports.frame.Slot(), ports.frame.mFrameCounter, *run.camera, run.target->w_buffering,
                                 ports.frameSettings.settings.Effects,
                                 run.barrierPlans[static_cast<std::size_t>(Pass::AmbientOcclusion)], coordinates,
                                 motionRead != nullptr ? &temporal : nullptr);
            // Recorded for failed runs too, so the diagnostics show whether motion was handed over
            // whatever the outcome.
            ports.diagnostics.RecordMxaoTemporal(motionRead != nullptr, mxao.LastHistoryValid());
        } else {
            valid = valid && run.camera.has_value() &&
                    gtao.Configure(*output, reinterpret_cast<VkImage_T*>(depth.image), depth.format,
                                   reinterpret_cast<VkImage_T*>(normals.image), normals.format) &&
                    gtao.Execute(ports.frame.Slot(), *run.camera, run.target->w_buffering,
                                 ports.frameSettings.settings.Effects,
                                 run.barrierPlans[static_cast<std::size_t>(Pass::AmbientOcclusion)], coordinates);
            // Skipped after a failure, since the reduction would not belong to a depth GTAO
            // processed in this frame.
            if (valid) RecordNearestDepthCopy(ports, run);
        }
        ports.profiler.EndScope(ports.frame.Slot(), Tavro::GpuProfileScope::AmbientOcclusion, run.commandBuffer);
        // Attempted and bound are separate marks: an attempted stage that is not bound is one that
        // ran into a failure.
        record.attempted = true;
        // Written on failure as well, which stops an older valid result from being bound below;
        // the key is renewed on success alone.
        result.outputValid = valid;
        if (valid) {
            const bool usedMxao = mode == Tavro::AmbientOcclusionMode::MXAO;
            const Tavro::EffectPassBarrierExecution& transitions =
                usedMxao ? mxao.LastBarrierExecution() : gtao.LastBarrierExecution();
            ports.diagnostics.RecordEffectGraphInternalImageTransitions(
                transitions.PlannedGraphTransitionCount(), transitions.EmittedGraphTransitionCount(),
                transitions.PlannedPrivateTransitionCount(), transitions.EmittedPrivateTransitionCount());
            ports.diagnostics.RecordAmbientOcclusionPass(usedMxao ? mxao.OutputOwnedByNri() : gtao.OutputOwnedByNri(),
                                                         true);
            result.nameSpace = nameSpace;
            result.address = address;
        }
    }

    // The branch above runs GTAO for any mode other than CACAO and MXAO, but a result is bound
    // just for GTAO and MXAO.
    const bool boundMode = mode == Tavro::AmbientOcclusionMode::GTAO || mode == Tavro::AmbientOcclusionMode::MXAO;
    // Serves a result made a moment ago and one left by an earlier transfer alike; the key test
    // keeps one output from showing another's occlusion.
    if (run.target != nullptr && result.outputValid && KeyMatches(result, nameSpace, address) && boundMode) {
        const bool usedMxao = mode == Tavro::AmbientOcclusionMode::MXAO;
        VkImage_T* image = usedMxao ? ports.passes.mMxao.OutputImage() : ports.passes.mAmbientOcclusion.OutputImage();
        VkImageView_T* view = usedMxao ? ports.passes.mMxao.OutputView() : ports.passes.mAmbientOcclusion.OutputView();
        // Bound at the target's size as a single-channel float. A refused binding throws, because
        // later stages would otherwise read a resource the table lacks.
        if (!run.table.BindImage(R::AmbientOcclusionOutput, reinterpret_cast<std::uint64_t>(image),
                                 reinterpret_cast<std::uint64_t>(view), run.target->width, run.target->height,
                                 VK_FORMAT_R32_SFLOAT, ports.frame.mFrameCounter, Tavro::SceneColorEncoding{})) {
            throw std::runtime_error("display effect resource binding is incomplete");
        }
        record.bound = true;
        // Bound without having run in this call means that an earlier transfer of the frame
        // produced it.
        record.reused = !ranHere;
        record.format = VK_FORMAT_R32_SFLOAT;
        record.width = run.target->width;
        record.height = run.target->height;
    }
    stages.flags.ambientOcclusionBound = record.bound;
}

// Reflections need both the normal and the material guide of the target. The target is tested
// first because the guide tests dereference it.
bool VulkanDisplayGraphSteps::DisplayGraphReflectionsCanRun(const VulkanDisplayGraphInvocation& run) {
    return run.plan.Enabled(Pass::Reflections) && run.target != nullptr &&
           run.target->normal_guide.view != VK_NULL_HANDLE && run.target->material_guide.view != VK_NULL_HANDLE;
}

// The Hi-Z pyramid of the target's depth, for the reflections and for FSR; a second transfer of the frame to
// the same output binds the pyramid the first one built.
void VulkanDisplayGraphSteps::RunDisplayGraphHiZ(const VulkanDisplayGraphPorts& ports,
                                                 VulkanDisplayGraphInvocation& run) {
    Renderer3ds::DisplayEffectFrameResults::Output& result = ports.displayPath.mDisplayEffectResults.hiZ;
    Renderer3ds::PicaDisplayStageFrame& stages = run.stages;
    const std::uint64_t nameSpace = run.view.target_namespace;
    const std::uint32_t address = run.view.output_physical_address;
    // Reflections of the material resolve alone need no pyramid.
    const bool materialOnly =
        run.plan.Enabled(Pass::Reflections) && run.plan.reflection_mode == Tavro::ReflectionMode::Off;
    // The target test is part of the condition because the pyramid is built from the target's
    // depth.
    const bool fsr = run.plan.Enabled(Pass::TemporalUpscaler) &&
                     run.plan.upscaler_provider == Tavro::UpscalerProvider::FSR && run.target != nullptr;
    const bool reflections = DisplayGraphReflectionsCanRun(run);
    // True only with a target, since both alternatives include that test; the build below
    // dereferences run.target on the strength of it. With the reflection mode Off and FSR planned,
    // the pyramid is still built, for FSR.
    const bool considered = (reflections && !materialOnly) || fsr;
    Tavro::HiZDepthPyramidPass& pass = ports.passes.mHiZDepthPyramid;
    Renderer3ds::PicaDisplayStageRecord& record = stages[Pass::HiZ];

    if (considered && run.plan.Enabled(Pass::HiZ)) {
        // One result is kept, for the output built last. Transfers to A, B and A again therefore
        // build three times, while A, A and B build twice.
        const bool reused = result.ranThisFrame && result.outputValid && KeyMatches(result, nameSpace, address);
        if (!reused) {
            const Tavro::EffectResourceReadSet reads =
                ValidatedDisplayStageReads(run.plan, run.table, ports.diagnostics, Pass::HiZ);
            const Tavro::EffectResourceBinding& depth = RequiredDisplayStageImageRead(reads, R::SceneDepth);
            if (const Tavro::CompiledEffectPass* compiled = run.plan.FindPass(Pass::HiZ)) {
                RecordDisplayGraphGuideBarriers(
                    ports.diagnostics, Tavro::BuildPicaGuideSamplingBarriers(*compiled, run.table, run.guideStateMask),
                    run);
            }
            // A W-buffered draw wrote linear depth.
            const Tavro::DepthConvention convention =
                run.target->w_buffering ? Tavro::DepthConvention::Linear : Tavro::DepthConvention::Standard;
            const Tavro::NriEffectGraphTransientImageBinding* output =
                run.transients[static_cast<std::size_t>(R::HiZPyramid)];
            ports.profiler.BeginScope(ports.frame.Slot(), Tavro::GpuProfileScope::DepthPreparation, run.commandBuffer);
            // Evaluated left to right: without an output image or a camera the pass is not
            // touched, and Execute follows only a successful Configure. The camera's near and far
            // planes go in together with the depth convention.
            const bool valid = output != nullptr && run.camera.has_value() &&
                               pass.Configure(*output, reinterpret_cast<VkImage_T*>(depth.image), depth.format) &&
                               pass.Execute(run.commandBuffer, ports.frame.Slot(), run.camera->near, run.camera->far,
                                            convention, run.barrierPlans[static_cast<std::size_t>(Pass::HiZ)]);
            ports.profiler.EndScope(ports.frame.Slot(), Tavro::GpuProfileScope::DepthPreparation, run.commandBuffer);
            // Validity is written for either outcome, but the key and the ran mark only on
            // success. Unlike occlusion, a failed pyramid is therefore tried again at the next
            // transfer of the frame.
            result.outputValid = valid;
            record.attempted = true;
            if (valid) {
                result.nameSpace = nameSpace;
                result.address = address;
                result.ranThisFrame = true;
                ports.diagnostics.RecordHiZPass(pass.MipCount(), static_cast<std::uint32_t>(convention),
                                                pass.OutputOwnedByNri(), pass.ComputeOwnedByNri(),
                                                pass.BarriersOwnedByNri());
                const Tavro::EffectPassBarrierExecution& transitions = pass.LastBarrierExecution();
                ports.diagnostics.RecordEffectGraphInternalImageTransitions(
                    transitions.PlannedGraphTransitionCount(), transitions.EmittedGraphTransitionCount(),
                    transitions.PlannedPrivateTransitionCount(), transitions.EmittedPrivateTransitionCount());
            }
        }
        // Tested after the build, so a reused pyramid and a new one are bound the same way, and a
        // failed build binds nothing.
        if (run.target != nullptr && result.outputValid && KeyMatches(result, nameSpace, address)) {
            if (!run.table.BindImage(R::HiZPyramid, reinterpret_cast<std::uint64_t>(pass.OutputImage()),
                                     reinterpret_cast<std::uint64_t>(pass.OutputView()), run.target->width,
                                     run.target->height, VK_FORMAT_R32_SFLOAT, ports.frame.mFrameCounter,
                                     Tavro::SceneColorEncoding{})) {
                throw std::runtime_error("display effect resource binding is incomplete");
            }
            record.bound = true;
            record.reused = reused;
            record.format = VK_FORMAT_R32_SFLOAT;
            record.width = run.target->width;
            record.height = run.target->height;
        }
    }
    // Set on every path, so a stage that was not considered reports its record's unbound state.
    stages.flags.hiZBound = record.bound;
    // Set apart from the flag above: a pyramid bound for reflections alone leaves it false, and so
    // does a planned FSR whose pyramid failed.
    stages.flags.fsrHiZ = fsr && record.bound;
}

}  // namespace Fast
