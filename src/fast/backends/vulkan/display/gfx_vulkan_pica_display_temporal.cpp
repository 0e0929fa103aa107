/*
 * Records two temporal stages of one display transfer into its command buffer: motion vectors with
 * a reactive mask, then temporal anti-aliasing. Motion has to come first, because it binds both
 * images in the resource table and raises motionVectorsBound, which the anti-aliasing stage
 * consults before it decides to run. Each stage gathers facts for a decision function, resolves
 * its declared reads, records guide barriers, executes its pass inside a profiler scope, then
 * publishes, wraps and binds the output. Results kept in mDisplayEffectResults outlive the
 * invocation, while run.stages describes the current one.
 */
#include <optional>
#include <stdexcept>

#include "fast/backends/vulkan/display/gfx_vulkan_display_path_state.h"
#include "fast/backends/vulkan/display/gfx_vulkan_pica_display_graph.h"
#include "fast/backends/vulkan/display/gfx_vulkan_pica_display_stage_reads.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/backends/vulkan/passes/gfx_vulkan_effect_passes.h"
#include "fast/backends/vulkan_pica/pica_scene_composite_stage.h"
#include "fast/backends/vulkan_pica/pica_temporal_stages.h"
#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"
#include "fast/tavro/diagnostics/tavro_vulkan_gpu_profiler.h"
#include "fast/tavro/effects/display/pica_guide_barriers.h"
#include "fast/tavro/effects/post/upscaler_guides.h"
#include "fast/tavro/interop/scene_surface_registry.h"

namespace Fast {
namespace {

using Pass = Tavro::DisplayEffectPass;
using R = Tavro::EffectResource;

}  // namespace

// Motion vectors and the reactive mask of the target, for the stages of this invocation that read them.
// The frame's settings give a target that needs them the guides they are made from, so a needed pass
// that finds one missing is a contract violation (its reads do not resolve).
void VulkanDisplayGraphSteps::RunDisplayGraphMotion(const VulkanDisplayGraphPorts& ports,
                                                    VulkanDisplayGraphInvocation& run) {
    if (!run.plan.Enabled(Pass::Motion)) return;
    Renderer3ds::DisplayEffectFrameResults& results = ports.displayPath.mDisplayEffectResults;
    Renderer3ds::PicaDisplayStageFrame& stages = run.stages;
    const std::uint64_t nameSpace = run.view.target_namespace;
    // A transfer can come without a target, so the address falls back to zero and targetPresent
    // below carries the absence. The code after the stage decision dereferences run.target
    // unchecked, so the decision must not answer Run when targetPresent is false.
    const std::uint32_t colorAddress = run.target != nullptr ? run.target->key.color_physical_address : 0;

    // The decision is told which possible readers of motion are enabled and also which of them
    // already hold a result for this target or output. A reader that can show a stored result
    // again has no need of fresh vectors.
    Renderer3ds::PicaMotionStageInput input;
    input.enabled = true;
    input.targetPresent = run.target != nullptr;
    input.temporalViewValid = stages.flags.temporalViewValid;
    input.ambientOcclusionEnabled = run.plan.Enabled(Pass::AmbientOcclusion);
    input.ambientOcclusionReadsMotion = DisplayStageDeclaresRead(run.plan, Pass::AmbientOcclusion, R::MotionVectors);
    input.ambientOcclusionRanThisFrame = results.ambientOcclusion.ranThisFrame;
    input.sssrRequested = run.plan.reflection_mode == Tavro::ReflectionMode::FidelityFXSSSR;
    input.reflectionsEnabled = run.plan.Enabled(Pass::Reflections);
    input.reflectionsOfThisOutputExist =
        Renderer3ds::PicaReflectionsOfOutputExist(results.reflections, nameSpace, run.view.output_physical_address);
    input.globalIlluminationEnabled = run.plan.Enabled(Pass::GlobalIllumination);
    input.taaEnabled = run.plan.Enabled(Pass::TAA);
    input.taaResultOfThisTarget = Renderer3ds::PicaTemporalAaReusable(results.temporalAa, input.taaEnabled,
                                                                      input.targetPresent, nameSpace, colorAddress);
    input.temporalUpscalerEnabled = run.plan.Enabled(Pass::TemporalUpscaler);
    input.upscalerResultOfThisOutput = Renderer3ds::PicaUpscalerResultOfOutputExists(
        results.upscaler, static_cast<std::uint8_t>(run.plan.upscaler_provider), nameSpace,
        run.view.output_physical_address);
    // Leaving here keeps motionVectorsBound unset and the stage record unattempted, which is how
    // the later stages of this invocation learn that no vectors were made for them.
    if (Renderer3ds::PicaMotionStageAction(input) != Renderer3ds::PicaStageAction::Run) return;

    const Tavro::EffectResourceReadSet reads =
        ValidatedDisplayStageReads(run.plan, run.table, ports.diagnostics, Pass::Motion);
    const Tavro::EffectResourceBinding& depth = RequiredDisplayStageImageRead(reads, R::SceneDepth);
    const Tavro::EffectResourceBinding& material = RequiredDisplayStageImageRead(reads, R::MaterialGuide);
    const Tavro::EffectResourceBinding& rigid = RequiredDisplayStageImageRead(reads, R::RigidMotionGuide);
    const Tavro::SceneSurfaceKey key = Renderer3ds::PicaMotionVectorSurfaceKey(nameSpace, colorAddress);
    // The key combines the namespace with the colour address, so a different target gives a
    // different key. The old surface is retired before the new one is published, since
    // results.motionVectors remembers only one key and the old one could not be found afterwards.
    if (results.motionVectors.valid && !(results.motionVectors.key == key)) {
        results.motionVectors.Retire(ports.sceneSurfaces);
    }

    // The pass samples the depth, material and motion guides, so their barriers are recorded into
    // the command buffer ahead of the dispatch and outside the profiler scope.
    if (const Tavro::CompiledEffectPass* compiled = run.plan.FindPass(Pass::Motion)) {
        RecordDisplayGraphGuideBarriers(
            ports.diagnostics, Tavro::BuildPicaGuideSamplingBarriers(*compiled, run.table, run.guideStateMask), run);
    }
    Tavro::MotionVectorPass& pass = ports.passes.mMotionVectors;
    Renderer3ds::PicaDisplayStageRecord& record = stages[Pass::Motion];
    // Set before the pass runs, so a failed attempt stays distinguishable from a skipped stage:
    // attempted without bound means that the pass was tried and gave no output.
    record.attempted = true;
    ports.profiler.BeginScope(ports.frame.Slot(), Tavro::GpuProfileScope::MotionVectors, run.commandBuffer);
    const auto transient = [&](R resource) { return run.transients[static_cast<std::size_t>(resource)]; };
    const Tavro::NriEffectGraphTransientImageBinding* motion = transient(R::MotionVectors);
    const Tavro::NriEffectGraphTransientImageBinding* reactive = transient(R::ReactiveMask);
    // A W-buffered draw wrote linear depth.
    const Tavro::DepthConvention convention =
        run.target->w_buffering ? Tavro::DepthConvention::Linear : Tavro::DepthConvention::Standard;
    // Compares bit 0 with bit 5 of the view flags and yields 1 when they agree. Flags 0x00 and
    // 0x21 both give 1, while 0x01 and 0x20 give 0. The DLSS dispatch derives its coordinates by
    // the same rule, so the two must change together.
    const Tavro::PicaSurfaceCoordinates coordinates{
        static_cast<std::uint8_t>((run.view.flags & 1u) == ((run.view.flags >> 5) & 1u) ? 1 : 0)};
    bool executed = false;
    // Both transient outputs and a camera are needed before anything is configured, and the order
    // of the tests protects the dereferences of the pointers and of run.camera. If one is missing,
    // or Configure refuses, executed stays false and the profiler scope is still closed below.
    if (motion != nullptr && reactive != nullptr && run.camera.has_value() &&
        pass.Configure(*motion, *reactive, DisplayStageImage(depth), depth.format, DisplayStageImage(material),
                       material.format, DisplayStageImage(rigid), rigid.format)) {
        executed = pass.Execute(run.commandBuffer, ports.frame.Slot(), stages.temporalView, *run.camera, convention,
                                run.barrierPlans[static_cast<std::size_t>(Pass::Motion)], coordinates);
    }
    ports.profiler.EndScope(ports.frame.Slot(), Tavro::GpuProfileScope::MotionVectors, run.commandBuffer);

    const std::uint32_t width = run.target->width;
    const std::uint32_t height = run.target->height;
    bool wrapped = false;
    // Only the motion image is published as a scene surface and wrapped for interop; the reactive
    // mask is reachable through the resource table alone. A failed wrap goes to the diagnostics
    // and does not fail the stage, because executed decides whether the output is bound.
    if (executed) {
        Tavro::SceneSurface surface;
        surface.key = key;
        surface.image = pass.OutputImage();
        surface.width = width;
        surface.height = height;
        surface.format = VK_FORMAT_R16G16B16A16_SFLOAT;
        surface.flag = 1;
        surface.encoding = 0;
        ports.sceneSurfaces.Publish(surface);
        wrapped = ports.interop.WrapTexture(pass.OutputImage(), VK_FORMAT_R16G16B16A16_SFLOAT, VK_IMAGE_TYPE_2D,
                                            kDisplayStageSurfaceUsage, width, height, 1, 1, 1);
        results.motionVectors = {key, true};
    }
    // Recorded before the early return so that a failed pass shows up in the diagnostics as well.
    ports.diagnostics.RecordMotionVectors(executed, stages.temporalView.history_valid, wrapped,
                                          pass.OutputsOwnedByNri(), pass.ComputeOwnedByNri(),
                                          pass.BarriersOwnedByNri());
    if (!executed) return;

    const Tavro::EffectPassBarrierExecution& transitions = pass.LastBarrierExecution();
    ports.diagnostics.RecordEffectGraphInternalImageTransitions(
        transitions.PlannedGraphTransitionCount(), transitions.EmittedGraphTransitionCount(),
        transitions.PlannedPrivateTransitionCount(), transitions.EmittedPrivateTransitionCount());
    // The two images are bound as a pair and either refusal throws, so a reader never finds
    // motionVectorsBound raised with one of them unbound. The mask has a single channel and the
    // motion image four, hence the different formats.
    if (!run.table.BindImage(R::MotionVectors, reinterpret_cast<std::uint64_t>(pass.OutputImage()),
                             reinterpret_cast<std::uint64_t>(pass.OutputView()), width, height,
                             VK_FORMAT_R16G16B16A16_SFLOAT, ports.frame.mFrameCounter, Tavro::SceneColorEncoding{}) ||
        !run.table.BindImage(R::ReactiveMask, reinterpret_cast<std::uint64_t>(pass.ReactiveImage()),
                             reinterpret_cast<std::uint64_t>(pass.ReactiveView()), width, height, VK_FORMAT_R16_SFLOAT,
                             ports.frame.mFrameCounter, Tavro::SceneColorEncoding{})) {
        throw std::runtime_error("display effect resource binding is incomplete");
    }
    record.bound = true;
    record.format = VK_FORMAT_R16G16B16A16_SFLOAT;
    record.width = width;
    record.height = height;
    // Raised last, after both bindings have succeeded. Temporal anti-aliasing and the temporal
    // upscaler pass this flag to their own decisions.
    stages.flags.motionVectorsBound = true;
}

// Temporal anti-aliasing of the target's colour, once per frame: a second transfer of the target shows the
// stored result, and another target's transfer in the same frame shows its colour untouched.
void VulkanDisplayGraphSteps::RunDisplayGraphTemporalAa(const VulkanDisplayGraphPorts& ports,
                                                        VulkanDisplayGraphInvocation& run) {
    if (!run.plan.Enabled(Pass::TAA)) return;
    Renderer3ds::DisplayEffectFrameResults::TemporalAa& result = ports.displayPath.mDisplayEffectResults.temporalAa;
    Renderer3ds::PicaDisplayStageFrame& stages = run.stages;
    Tavro::TemporalAaPass& pass = ports.passes.mTemporalAa;
    Renderer3ds::PicaDisplayStageRecord& record = stages[Pass::TAA];
    const std::uint64_t nameSpace = run.view.target_namespace;
    const std::uint32_t colorAddress = run.target != nullptr ? run.target->key.color_physical_address : 0;

    const Tavro::SceneSurfaceKey key = Renderer3ds::PicaTemporalAaSurfaceKey(nameSpace, colorAddress);
    // A repeated picture shows its result again: resolving it anew would weigh its jittered samples twice
    // and reproject the history by the motion its draws recorded against the frame before.
    const bool repeatedResult = run.pictureRepeated && run.target != nullptr && result.history &&
                                result.surface.valid && result.surface.key == key && pass.OutputImage() != nullptr;
    // Marking the result as produced lets the decision below treat it like one resolved in this
    // frame. The same flag keeps a second transfer in the frame from counting the repeat twice.
    if (repeatedResult && !result.producedThisFrame) {
        ++result.repeatedFrames;
        result.producedThisFrame = true;
    }

    Renderer3ds::PicaTemporalAaStageInput input;
    input.enabled = true;
    input.reusable =
        Renderer3ds::PicaTemporalAaReusable(result, true, run.target != nullptr, nameSpace, colorAddress);
    input.motionVectorsBound = stages.flags.motionVectorsBound;
    input.temporalViewValid = stages.flags.temporalViewValid;
    input.producedThisFrame = result.producedThisFrame;
    const Renderer3ds::PicaStageAction action = Renderer3ds::PicaTemporalAaStageAction(input);
    // Shared by the reuse and the run path so that both fill the record alike. The encoding is a
    // parameter because reuse takes the one stored with the result, while a fresh run takes it
    // from the pass.
    const auto bindOutput = [&](Tavro::SceneColorEncoding encoding) {
        if (!run.table.BindImage(R::TemporalAaOutput, reinterpret_cast<std::uint64_t>(pass.OutputImage()),
                                 reinterpret_cast<std::uint64_t>(pass.OutputView()), pass.Width(), pass.Height(),
                                 VK_FORMAT_R16G16B16A16_SFLOAT, ports.frame.mFrameCounter, encoding)) {
            throw std::runtime_error("display effect resource binding is incomplete");
        }
        record.bound = true;
        record.format = VK_FORMAT_R16G16B16A16_SFLOAT;
        record.width = pass.Width();
        record.height = pass.Height();
        record.encoding = encoding;
        stages.flags.temporalAaBound = true;
    };

    if (action == Renderer3ds::PicaStageAction::Reuse && pass.OutputImage() != nullptr) {
        bindOutput(static_cast<Tavro::SceneColorEncoding>(result.outputEncoding));
        record.reused = true;
        // Taken from the stored result and not from this invocation's flags, since it describes
        // the picture from which the stored image was resolved.
        record.compositeWasSource = result.compositeWasSource;
        return;
    }
    if (action != Renderer3ds::PicaStageAction::Run) {
        BindDisplayStageStandIn(run.plan, run.table, Pass::TAA, R::TemporalAaOutput, ports.frame.mFrameCounter);
        return;
    }

    const Tavro::EffectResourceReadSet reads =
        ValidatedDisplayStageReads(run.plan, run.table, ports.diagnostics, Pass::TAA);
    const Tavro::EffectResourceBinding color = Renderer3ds::PicaStageColorRead(
        reads, run.plan.Bindings(Pass::TAA), "TAA pass has no declared color input");
    const Tavro::EffectResourceBinding& motion = RequiredDisplayStageImageRead(reads, R::MotionVectors);
    // Retired before the pass runs, because result.surface holds a single key and is overwritten
    // on success. A key that still matches keeps its surface.
    if (result.surface.valid && !(result.surface.key == key)) result.surface.Retire(ports.sceneSurfaces);
    if (const Tavro::CompiledEffectPass* compiled = run.plan.FindPass(Pass::TAA)) {
        RecordDisplayGraphGuideBarriers(
            ports.diagnostics, Tavro::BuildPicaGuideSamplingBarriers(*compiled, run.table, run.guideStateMask), run);
    }
    record.attempted = true;
    ports.profiler.BeginScope(ports.frame.Slot(), Tavro::GpuProfileScope::AntiAliasing, run.commandBuffer);
    const Tavro::TemporalAntiAliasingSettings& taa = ports.frameSettings.settings.AA.TAA;
    // Repeated frames are subtracted from the frame counter, so the pass sees consecutive numbers
    // across a repeat. If frame 100 is resolved, 101 only shows the result again and 102 is
    // resolved, the pass receives 100 and then 102 - 1 = 101. Configure must succeed first, as it
    // sizes the pass to the colour input.
    const bool executed =
        pass.Configure(color.width, color.height) &&
        pass.Execute(run.commandBuffer, ports.frame.Slot(), ports.frame.mFrameCounter - result.repeatedFrames,
                     DisplayStageImage(color),
                     color.format, DisplayStageImage(motion), motion.format, motion.width, motion.height,
                     stages.temporalView.history_valid, taa.HistoryWeight, taa.ClampExpansion, taa.Sharpness,
                     color.encoding, run.barrierPlans[static_cast<std::size_t>(Pass::TAA)],
                     Tavro::UpscalerMotionJitterCorrection(stages.temporalView.current_jitter_uv,
                                                           stages.temporalView.previous_jitter_uv));
    ports.profiler.EndScope(ports.frame.Slot(), Tavro::GpuProfileScope::AntiAliasing, run.commandBuffer);

    bool wrapped = false;
    if (executed) {
        const auto encoding = static_cast<std::uint8_t>(pass.OutputEncoding());
        Tavro::SceneSurface surface;
        surface.key = key;
        surface.image = pass.OutputImage();
        surface.width = pass.Width();
        surface.height = pass.Height();
        surface.format = VK_FORMAT_R16G16B16A16_SFLOAT;
        surface.flag = 1;
        surface.encoding = encoding;
        ports.sceneSurfaces.Publish(surface);
        wrapped = ports.interop.WrapTexture(pass.OutputImage(), VK_FORMAT_R16G16B16A16_SFLOAT, VK_IMAGE_TYPE_2D,
                                            kDisplayStageSurfaceUsage, pass.Width(), pass.Height(), 1, 1, 1);
        // These fields are written only after a successful execution. They are what later
        // transfers compare against, so a failed run must not mark the result as produced.
        result.surface = {key, true};
        result.history = true;
        result.producedThisFrame = true;
        result.outputEncoding = encoding;
        // Kept with the result because a later transfer that reuses the image copies this value
        // into its own record.
        result.compositeWasSource = stages.flags.compositeRan;
        const Tavro::EffectPassBarrierExecution& transitions = pass.LastBarrierExecution();
        ports.diagnostics.RecordEffectGraphInternalImageTransitions(
            transitions.PlannedGraphTransitionCount(), transitions.EmittedGraphTransitionCount(),
            transitions.PlannedPrivateTransitionCount(), transitions.EmittedPrivateTransitionCount());
        bindOutput(pass.OutputEncoding());
        record.compositeWasSource = stages.flags.compositeRan;
    } else {
        BindDisplayStageStandIn(run.plan, run.table, Pass::TAA, R::TemporalAaOutput, ports.frame.mFrameCounter);
    }
    // The history query describes the last execution, so it is combined with executed; otherwise a
    // failed run could report the history use of an earlier one.
    ports.diagnostics.RecordTemporalAa(executed, executed && pass.HistoryUsedLastExecute(), wrapped,
                                       pass.HistoryOwnedByNri(), pass.ComputeOwnedByNri(), pass.BarriersOwnedByNri());
}

}  // namespace Fast
