/*
 * Turns the display picture into an upscaled one, either with the spatial NIS pass or with FSR or
 * DLSS, which also read depth, motion vectors and a reactive mask. Both stages first ask whether
 * an image already stored for this output can be shown again. Otherwise they check preconditions,
 * resolve the declared reads, execute the one shared upscaler pass and, on success, store and bind
 * the result. A stage that stops early or fails leaves upscalerBound as it was. A separate entry
 * reports an upscaler that gave no frame and can switch off its capability.
 */
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <spdlog/spdlog.h>

#include "fast/backends/vulkan/display/gfx_vulkan_display_path_state.h"
#include "fast/backends/vulkan/display/gfx_vulkan_pica_display_graph.h"
#include "fast/backends/vulkan/display/gfx_vulkan_pica_display_stage_reads.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/backends/vulkan/passes/gfx_vulkan_effect_passes.h"
#include "fast/backends/vulkan_pica/pica_scene_composite_stage.h"
#include "fast/backends/vulkan_pica/pica_upscaler_stages.h"
#include "fast/backends/vulkan_pica/pica_upscaler_withdrawal.h"
#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"
#include "fast/tavro/diagnostics/tavro_vulkan_gpu_profiler.h"
#include "fast/tavro/effects/display/pica_guide_barriers.h"
#include "fast/tavro/effects/post/upscaler_guides.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "fast/tavro/settings/upscaler_contract.h"

namespace Fast {
namespace {

using Pass = Tavro::DisplayEffectPass;
using R = Tavro::EffectResource;
using Provider = Tavro::UpscalerProvider;

// Read once per process, the first time a DLSS dispatch is prepared.
bool DlssUpright() {
    // The static local is initialised on the first call and keeps its value, so changing the
    // variable while the process runs has no effect. std::getenv gives null when the variable is
    // unset, and the parser receives that null.
    static const bool upright = Renderer3ds::PicaDlssUprightRequested(std::getenv("CORVANE_DLSS_UPRIGHT"));
    return upright;
}

}  // namespace

// Call this only after a successful execution. It copies what the pass reports about its latest
// run into the stored result, by which later transfers judge reuse, and then binds the image for
// the current invocation.
void VulkanDisplayGraphSteps::RecordDisplayGraphUpscale(const VulkanDisplayGraphPorts& ports,
                                                        VulkanDisplayGraphInvocation& run, Pass stage) {
    Tavro::NriUpscalerPass& pass = ports.passes.mUpscaler;
    Renderer3ds::DisplayEffectFrameResults::Upscaler& result = ports.displayPath.mDisplayEffectResults.upscaler;
    const Tavro::EffectPassBarrierExecution& transitions = pass.LastBarrierExecution();
    ports.diagnostics.RecordEffectGraphInternalImageTransitions(
        transitions.PlannedGraphTransitionCount(), transitions.EmittedGraphTransitionCount(),
        transitions.PlannedPrivateTransitionCount(), transitions.EmittedPrivateTransitionCount());
    // Provider, namespace and output address identify the picture for the reuse check; extent,
    // encoding and composite flag describe it for binding. All of them have to be written before
    // the bind call below, which reads them back from the stored result.
    result.producedThisFrame = true;
    result.provider = static_cast<std::uint8_t>(run.plan.upscaler_provider);
    result.outputEncoding = static_cast<std::uint8_t>(pass.OutputEncoding());
    result.compositeWasSource = run.stages.flags.compositeRan;
    result.nameSpace = run.view.target_namespace;
    result.outputAddress = run.view.output_physical_address;
    result.outputWidth = pass.OutputWidth();
    result.outputHeight = pass.OutputHeight();
    BindDisplayGraphUpscaled(ports.displayPath, ports.frame, ports.passes, run, stage, false);
}

// The upscaler's output as the picture of the later stages.
void VulkanDisplayGraphSteps::BindDisplayGraphUpscaled(const VulkanDisplayPathState& displayPath,
                                                       const VulkanFrameRecording& frameRecording,
                                                       VulkanEffectPasses& effectPasses,
                                                       VulkanDisplayGraphInvocation& run, Pass stage, bool reused) {
    // The image and view come from the pass, but extent, encoding and provider come from the
    // stored result. A reused picture is therefore described as it was when it was produced,
    // whatever the current plan says.
    Tavro::NriUpscalerPass& pass = effectPasses.mUpscaler;
    const Renderer3ds::DisplayEffectFrameResults::Upscaler& result = displayPath.mDisplayEffectResults.upscaler;
    const auto encoding = static_cast<Tavro::SceneColorEncoding>(result.outputEncoding);
    if (!run.table.BindImage(R::UpscaledOutput, reinterpret_cast<std::uint64_t>(pass.OutputImage()),
                             reinterpret_cast<std::uint64_t>(pass.OutputView()), result.outputWidth,
                             result.outputHeight, VK_FORMAT_R16G16B16A16_SFLOAT, frameRecording.mFrameCounter,
                             encoding)) {
        // Throwing here leaves the record and the flags below untouched, so the stage is not
        // marked as bound when the table has refused the image.
        throw std::runtime_error("display effect resource binding is incomplete");
    }
    Renderer3ds::PicaDisplayStageRecord& record = run.stages[stage];
    record.bound = true;
    record.reused = reused;
    record.format = VK_FORMAT_R16G16B16A16_SFLOAT;
    record.width = result.outputWidth;
    record.height = result.outputHeight;
    record.encoding = encoding;
    record.provider = result.provider;
    record.compositeWasSource = result.compositeWasSource;
    run.stages.flags.upscalerBound = true;
    // NIS raises only the general flag. The second one separates a picture made by FSR or DLSS
    // from a purely spatial one.
    if (stage == Pass::TemporalUpscaler) run.stages.flags.temporalUpscalerBound = true;
}

// Answers whether the stored picture can be bound again without a new dispatch. NIS and the
// temporal providers share one pass and one stored result, so the provider is part of the question
// along with the namespace and output address.
bool VulkanDisplayGraphSteps::DisplayGraphUpscalerReuse(const VulkanDisplayPathState& display,
                                                        const VulkanEffectPasses& passes,
                                                        const VulkanDisplayGraphInvocation& run) {
    // The value 255 stands for a resource that has no transient image in this invocation, which
    // spares the check below from handling null bindings.
    const auto slotOf = [&](R resource) -> std::uint8_t {
        const Tavro::NriEffectGraphTransientImageBinding* b = run.transients[static_cast<std::size_t>(resource)];
        return b != nullptr ? b->slot : 255;
    };
    Renderer3ds::PicaUpscalerReuseInput input;
    input.upscalerEnabled = run.plan.Enabled(Pass::NIS) || run.plan.Enabled(Pass::TemporalUpscaler);
    input.provider = run.plan.upscaler_provider;
    input.nameSpace = run.view.target_namespace;
    input.outputAddress = run.view.output_physical_address;
    // The stored picture lives in a transient image, and transient images are told apart here by
    // slot. If the output shared a slot with the motion vectors or the mask, a motion pass
    // recorded in this invocation could have written over it, so the check gets all three slots
    // and whether Motion ran here.
    input.outputSurvives = Renderer3ds::PicaTransientOutputSurvives(
        run.stages[Pass::Motion].RanHere(),
        {slotOf(R::UpscaledOutput), slotOf(R::MotionVectors), slotOf(R::ReactiveMask)});
    // A matching record is not enough, because the binding step takes the image from the pass
    // without testing it for null.
    return Renderer3ds::PicaUpscalerReuse(display.mDisplayEffectResults.upscaler, input) &&
           passes.mUpscaler.OutputImage() != nullptr;
}

// FSR or DLSS over the guides resampled to the render extent.
void VulkanDisplayGraphSteps::RunDisplayGraphTemporalUpscaler(const VulkanDisplayGraphPorts& ports,
                                                              VulkanDisplayGraphInvocation& run) {
    if (!run.plan.Enabled(Pass::TemporalUpscaler)) return;
    const Provider provider = run.plan.upscaler_provider;
    const bool fsr = provider == Provider::FSR;
    const bool dlss = provider == Provider::DLSS;
    Tavro::NriUpscalerPass& pass = ports.passes.mUpscaler;
    Renderer3ds::PicaDisplayStageFrame& stages = run.stages;
    Renderer3ds::PicaDisplayStageRecord& record = stages[Pass::TemporalUpscaler];
    const bool reuse = DisplayGraphUpscalerReuse(ports.displayPath, ports.passes, run);
    // Tested before the preconditions, so a stored picture can be shown even in an invocation
    // where motion vectors or a depth pyramid were not made.
    if (reuse) {
        BindDisplayGraphUpscaled(ports.displayPath, ports.frame, ports.passes, run, Pass::TemporalUpscaler, true);
        return;
    }
    Renderer3ds::PicaUpscalerStageInput input;
    // The choices below treat every provider other than FSR as DLSS. For a provider that is
    // neither, active is false, and the DLSS check has to turn the stage away on that.
    input.active = fsr || dlss;
    input.producedThisFrame = ports.displayPath.mDisplayEffectResults.upscaler.producedThisFrame;
    input.providerAvailable = fsr ? pass.FsrAvailable() : pass.DlssAvailable();
    input.motionVectorsBound = stages.flags.motionVectorsBound;
    input.temporalViewValid = stages.flags.temporalViewValid;
    input.targetPresent = run.target != nullptr;
    input.hiZBound = stages.flags.hiZBound;
    input.wBuffered = run.target != nullptr && run.target->w_buffering;
    // Returning here leaves attempted unset and records no diagnostics, unlike a dispatch that was
    // tried and failed.
    if (fsr ? !Renderer3ds::PicaFsrStageRuns(input) : !Renderer3ds::PicaDlssStageRuns(input)) return;

    const Tavro::EffectResourceReadSet reads =
        ValidatedDisplayStageReads(run.plan, run.table, ports.diagnostics, Pass::TemporalUpscaler);
    const Tavro::EffectResourceBinding color = Renderer3ds::PicaStageColorRead(
        reads, run.plan.Bindings(Pass::TemporalUpscaler),
        fsr ? "FSR pass has no declared color input" : "DLSS pass has no declared color input");
    // FSR takes its depth from the Hi-Z pyramid and DLSS from the scene depth. This is why
    // hiZBound and wBuffered are both among the facts handed to the stage checks.
    const Tavro::EffectResourceBinding& depth = RequiredDisplayStageImageRead(reads, fsr ? R::HiZPyramid : R::SceneDepth);
    const Tavro::EffectResourceBinding& motion = RequiredDisplayStageImageRead(reads, R::MotionVectors);
    const Tavro::EffectResourceBinding& reactive = RequiredDisplayStageImageRead(reads, R::ReactiveMask);

    const Tavro::GraphicsSettings& settings = ports.frameSettings.settings;
    const Tavro::TemporalViewState& view = stages.temporalView;
    Tavro::NriTemporalUpscaleDispatchDesc desc;
    desc.frameSlot = ports.frame.Slot();
    desc.color = DisplayStageImage(color);
    desc.colorFormat = color.format;
    desc.depth = DisplayStageImage(depth);
    desc.depthFormat = depth.format;
    desc.motionVectors = DisplayStageImage(motion);
    desc.motionVectorsFormat = motion.format;
    desc.reactiveMask = DisplayStageImage(reactive);
    desc.reactiveMaskFormat = reactive.format;
    desc.renderWidth = color.width;
    desc.renderHeight = color.height;
    desc.quality = settings.AA.Upscaler.Quality;
    // Without valid history the reset is forced, whatever history_reset says. With valid history
    // the view decides, so a usable history is still dropped when the view asks for it.
    desc.resetHistory = view.history_valid ? view.history_reset : true;
    desc.frame = ports.frame.mFrameCounter;
    desc.encoding = color.encoding;
    if (fsr) {
        const Renderer3ds::PicaPerspectiveCameraState* camera = run.camera ? &*run.camera : nullptr;
        desc.cameraNear = camera != nullptr ? camera->near : 0.1f;
        desc.cameraFar = camera != nullptr ? camera->far : 1000.0f;
        // The planes are taken as |top - bottom| high at distance near, which gives the full angle
        // in radians. With top 0.5, bottom -0.5 and near 0.5 it is 2 * atan(1 / 1), about 1.571 or
        // 90 degrees. fabs accepts swapped planes, the floor of 0.000001 prevents a division by
        // zero, and a missing camera gives 1 radian.
        desc.verticalFov =
            camera != nullptr ? 2.0f * std::atan(std::fabs(camera->top - camera->bottom) /
                                                 std::max(2.0f * camera->near, 0.000001f))
                              : 1.0f;
        const Renderer3ds::PicaFrameTemporalSample& sample = ports.displayPath.mNativeSceneView.TemporalSample();
        // Converts seconds to milliseconds: a sample of 0.02 s becomes 20 ms. When no sample is
        // available, the fallback corresponds to 30 frames per second.
        desc.frameTimeMs = sample.Available() ? sample.frameSeconds * 1000.0f : 33.333332f;
        desc.worldUnitsPerMetre = 100.0f;
        desc.sharpness = settings.AA.Upscaler.Sharpness;
    } else {
        // The DLSS branch fills the camera and timing fields with constants and does not consult
        // run.camera, so a missing camera changes nothing here. The preset depends on both the
        // model and the quality setting.
        desc.cameraNear = 0.1f;
        desc.cameraFar = 1000.0f;
        desc.verticalFov = 1.0f;
        desc.frameTimeMs = 16.6667f;
        desc.worldUnitsPerMetre = 1.0f;
        desc.dlssPreset = Tavro::DlssRenderPreset(settings.AA.Upscaler.DlssModel, settings.AA.Upscaler.Quality);
    }
    if (const Tavro::CompiledEffectPass* compiled = run.plan.FindPass(Pass::TemporalUpscaler)) {
        RecordDisplayGraphGuideBarriers(
            ports.diagnostics, Tavro::BuildPicaGuideSamplingBarriers(*compiled, run.table, run.guideStateMask), run);
    }
    record.attempted = true;
    const Tavro::NriEffectGraphTransientImageBinding* output =
        run.transients[static_cast<std::size_t>(R::UpscaledOutput)];
    const Tavro::EffectPassBarrierPlan& barriers = run.barrierPlans[static_cast<std::size_t>(Pass::TemporalUpscaler)];

    // The guides at the render extent; the upscaler does not run without them.
    const auto guides = [&]() {
        // The target is dereferenced without a test, so the lambda may be called only after the
        // stage check, which was given targetPresent, has let the stage through.
        const std::uint32_t targetWidth = run.target->width;
        const std::uint32_t targetHeight = run.target->height;
        // The frame's jitter belongs to the target's extent, while the upscaler expects it in
        // pixels of its colour input, so both extents go into the conversion. They can differ when
        // the colour picture is not the size of the target.
        const std::array<float, 2> jitter = Tavro::UpscalerJitterInInputPixels(
            ports.frameSettings.jitter, targetWidth, targetHeight, desc.renderWidth, desc.renderHeight);
        desc.jitter[0] = jitter[0];
        desc.jitter[1] = jitter[1];
        ports.diagnostics.RecordUpscalerGuides(
            Tavro::UpscalerGuidesNeedResample(desc.renderWidth, desc.renderHeight, targetWidth, targetHeight),
            targetWidth, targetHeight);
        Tavro::UpscalerGuidePass& guidePass = ports.passes.mUpscalerGuides;
        // Captures the original guides before desc is redirected to the resampled ones further
        // down. Building it after those assignments would feed the guide pass its own outputs.
        const Tavro::UpscalerGuidePass::Guides sources{desc.depth,        desc.depthFormat,  desc.motionVectors,
                                                       desc.motionVectorsFormat, desc.reactiveMask,
                                                       desc.reactiveMaskFormat, targetWidth, targetHeight};
        // On failure desc still points at the guides in target size, so the caller must not
        // dispatch with it. Both callers stop at the false result.
        if (!guidePass.Execute(desc.frameSlot, sources, desc.renderWidth, desc.renderHeight,
                               Tavro::UpscalerMotionJitterCorrection(view.current_jitter_uv, view.previous_jitter_uv))) {
            return false;
        }
        const Tavro::EffectPassBarrierExecution& t = guidePass.LastBarrierExecution();
        ports.diagnostics.RecordEffectGraphInternalImageTransitions(
            t.PlannedGraphTransitionCount(), t.EmittedGraphTransitionCount(), t.PlannedPrivateTransitionCount(),
            t.EmittedPrivateTransitionCount());
        // The images and their formats have to be replaced together, because the dispatch reads
        // each image by the format stored beside it.
        desc.depth = guidePass.DepthImage();
        desc.depthFormat = VK_FORMAT_R32_SFLOAT;
        desc.motionVectors = guidePass.MotionImage();
        desc.motionVectorsFormat = VK_FORMAT_R16G16B16A16_SFLOAT;
        desc.reactiveMask = guidePass.ReactiveImage();
        desc.reactiveMaskFormat = VK_FORMAT_R16_SFLOAT;
        return true;
    };

    bool executed = false;
    if (fsr) {
        ports.profiler.BeginScope(ports.frame.Slot(), Tavro::GpuProfileScope::Upscaler, run.commandBuffer);
        // The order matters: guides() completes desc, Configure attaches the output image, and
        // only then is the dispatch recorded. A missing output or a failed step stops the chain,
        // yet the scope is closed and the attempt is recorded either way.
        executed = output != nullptr && guides() && pass.Configure(*output) &&
                   pass.ExecuteFsr(run.commandBuffer, desc, barriers);
        ports.profiler.EndScope(ports.frame.Slot(), Tavro::GpuProfileScope::Upscaler, run.commandBuffer);
        ports.diagnostics.RecordFsrUpscale(executed, desc.resetHistory, desc.renderWidth, desc.renderHeight,
                                           pass.OutputWidth(), pass.OutputHeight());
    } else {
        // The guides are prepared before the profiler scope opens. If they fail, no scope is
        // begun, executed stays false, and the diagnostics below still record the attempt.
        if (guides() && pass.DlssAvailable()) {
            std::optional<Tavro::PicaSurfaceCoordinates> coordinates;
            // The coordinates stay empty unless the upright mode was requested, and ExecuteDlss
            // receives the optional as it is. When set, the value is 1 if bits 0 and 5 of the view
            // flags agree, so flags 0x21 give 1 and 0x20 give 0.
            if (DlssUpright()) {
                coordinates = Tavro::PicaSurfaceCoordinates{
                    static_cast<std::uint8_t>((run.view.flags & 1u) == ((run.view.flags >> 5) & 1u) ? 1 : 0)};
            }
            ports.profiler.BeginScope(ports.frame.Slot(), Tavro::GpuProfileScope::Upscaler, run.commandBuffer);
            executed = output != nullptr && pass.Configure(*output) &&
                       pass.ExecuteDlss(run.commandBuffer, desc, barriers, coordinates);
            // The flag lives in the display path and not in the invocation, so the line is printed
            // for the first successful dispatch and not on every frame. A flip_y of 0 also appears
            // when no coordinates were passed.
            if (executed && !ports.displayPath.mDlssOrientationReported) {
                ports.displayPath.mDlssOrientationReported = true;
                std::fprintf(stderr, "CORVANE_DLSS_ORIENTATION upright=%d flip_y=%d input=%ux%u\n",
                             pass.LastDispatchUpright() ? 1 : 0, coordinates ? coordinates->value : 0,
                             desc.renderWidth, desc.renderHeight);
            }
            ports.profiler.EndScope(ports.frame.Slot(), Tavro::GpuProfileScope::Upscaler, run.commandBuffer);
        }
        ports.diagnostics.RecordDlssUpscale(executed, desc.resetHistory, desc.renderWidth, desc.renderHeight,
                                            pass.OutputWidth(), pass.OutputHeight());
        // This backend never drives an NGX frame of its own.
        ports.diagnostics.RecordD3d12NgxFrame(false, false, false, false, false, false, 0);
    }
    ports.diagnostics.RecordUpscalerOutputOwnership(executed, pass.OutputOwnedByNri(), pass.BarriersOwnedByNri());
    // Reached only by a dispatch that succeeded, so a failed one cannot replace the stored result
    // or bind an image without a new picture.
    if (executed) RecordDisplayGraphUpscale(ports, run, Pass::TemporalUpscaler);
}

// The spatial counterpart of the temporal stage: it needs only the colour input, so it has no
// guides to resample and no history to reset. It still goes through the shared upscaler pass and
// stored result, and so follows the same order of reuse, check, execute and store.
void VulkanDisplayGraphSteps::RunDisplayGraphNis(const VulkanDisplayGraphPorts& ports,
                                                 VulkanDisplayGraphInvocation& run) {
    if (!run.plan.Enabled(Pass::NIS)) return;
    Tavro::NriUpscalerPass& pass = ports.passes.mUpscaler;
    if (DisplayGraphUpscalerReuse(ports.displayPath, ports.passes, run)) {
        BindDisplayGraphUpscaled(ports.displayPath, ports.frame, ports.passes, run, Pass::NIS, true);
        return;
    }
    Renderer3ds::PicaUpscalerStageInput input;
    input.active = true;
    input.producedThisFrame = ports.displayPath.mDisplayEffectResults.upscaler.producedThisFrame;
    // Only these three facts are filled in; the motion, view and target fields keep their defaults
    // because this stage reads none of those resources.
    input.providerAvailable = pass.Available();
    if (!Renderer3ds::PicaNisStageRuns(input)) return;
    const Tavro::EffectResourceReadSet reads =
        ValidatedDisplayStageReads(run.plan, run.table, ports.diagnostics, Pass::NIS);
    const Tavro::EffectResourceBinding color = Renderer3ds::PicaStageColorRead(reads, run.plan.Bindings(Pass::NIS),
                                                                               "NIS pass has no declared color input");
    run.stages[Pass::NIS].attempted = true;
    const Tavro::UpscalerSettings& upscaler = ports.frameSettings.settings.AA.Upscaler;
    const Tavro::NriEffectGraphTransientImageBinding* output =
        run.transients[static_cast<std::size_t>(R::UpscaledOutput)];
    ports.profiler.BeginScope(ports.frame.Slot(), Tavro::GpuProfileScope::Upscaler, run.commandBuffer);
    // The null test protects the dereference in Configure, and the attempt is recorded below
    // whether or not it succeeds. The colour encoding travels with the dispatch, and the encoding
    // reported by the pass is later stored with the result.
    const bool executed = output != nullptr && pass.Configure(*output) &&
                          pass.Execute(run.commandBuffer, ports.frame.Slot(), DisplayStageImage(color), color.format,
                                       color.width, color.height, upscaler.Quality, upscaler.Sharpness,
                                       run.barrierPlans[static_cast<std::size_t>(Pass::NIS)], color.encoding);
    ports.profiler.EndScope(ports.frame.Slot(), Tavro::GpuProfileScope::Upscaler, run.commandBuffer);
    ports.diagnostics.RecordNisUpscale(executed, color.width, color.height, pass.OutputWidth(), pass.OutputHeight());
    ports.diagnostics.RecordUpscalerOutputOwnership(executed, pass.OutputOwnedByNri(), pass.BarriersOwnedByNri());
    if (executed) RecordDisplayGraphUpscale(ports, run, Pass::NIS);
}

// A planned upscaler that produced no frame: reported once per reason, and an unavailable one loses its
// capability so that the settings show it as unusable.
void GfxRenderingAPIVulkan::WithdrawFailedUpscaler(Tavro::UpscalerProvider provider) {
    const Tavro::NriUpscalerPass& pass = mPasses->mUpscaler;
    // These defaults also serve a provider that has no case below: it counts as unavailable with
    // an empty reason.
    bool available = false;
    std::string reason;
    switch (provider) {
        case Provider::NIS:
            available = pass.Available();
            reason = pass.UnavailableReason();
            break;
        case Provider::FSR:
            // Availability comes from the pass for all three providers, but the reasons for FSR
            // and DLSS are held by the interop layer. Only NIS reads both from the pass.
            available = pass.FsrAvailable();
            reason = mNriInterop.FsrUnavailableReason();
            break;
        case Provider::DLSS:
            available = pass.DlssAvailable();
            reason = mNriInterop.DlssUnavailableReason();
            break;
        default:
            break;
    }
    // The key of the last report goes in with the current state, so the resolver can recognise a
    // failure that has already been reported.
    const Renderer3ds::PicaUpscalerWithdrawal w = Renderer3ds::ResolvePicaUpscalerWithdrawal(
        provider, available, reason, mDisplayPath->mLastUpscalerWithdrawal);
    // The key is stored only when something is reported, so it keeps naming the latest reported
    // failure through the quiet calls in between.
    if (w.report) {
        mDisplayPath->mLastUpscalerWithdrawal = w.key;
        std::fprintf(stderr, "CORVANE_UPSCALER_FALLBACK provider=%s withdrawn=%d reason=\"%s\"\n", w.name,
                     w.withdrawn ? 1 : 0, w.reason.c_str());
        spdlog::warn("{} produced no frame; the display is shown unscaled ({})", w.name, w.reason);
    }
    // Independent of the report: a withdrawn provider has its capability cleared on each such
    // call, even when the message was suppressed as a repeat. A provider that is not withdrawn
    // keeps its capability.
    if (w.withdrawn) Tavro::GraphicsSettingsRuntime::Instance().SetCapability(w.capability, false, w.reason);
}

}  // namespace Fast
