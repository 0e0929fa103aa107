#include <array>
#include <stdexcept>

#include "fast/backends/vulkan/display/gfx_vulkan_display_path_state.h"
#include "fast/backends/vulkan/display/gfx_vulkan_pica_display_graph.h"
#include "fast/backends/vulkan/display/gfx_vulkan_pica_display_stage_reads.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_texture_tables.h"
#include "fast/backends/vulkan/passes/gfx_vulkan_effect_passes.h"
#include "fast/backends/vulkan_pica/pica_scene_composite_stage.h"
#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"
#include "fast/tavro/diagnostics/tavro_vulkan_gpu_profiler.h"
#include "fast/tavro/effects/display/pica_guide_barriers.h"
#include "fast/tavro/interop/scene_surface_registry.h"
#include "fast/tavro/settings/toon_settings.h"

namespace Fast {
namespace {

using Pass = Tavro::DisplayEffectPass;
using R = Tavro::EffectResource;

// An image handle with its format as a plain integer, the pair in which the pass takes most of its
// inputs.
struct CompositeInput {
    VkImage image = VK_NULL_HANDLE;
    std::uint32_t format = 0;
};

}  // namespace

// The scene composite: ambient occlusion, reflections, global illumination and outlines folded into one
// colour image when a later stage reads it and there is something to fold in.
void VulkanDisplayGraphSteps::RunDisplayGraphComposite(const VulkanDisplayGraphPorts& ports,
                                                       VulkanDisplayGraphInvocation& run) {
    // With the pass disabled nothing is bound and the stage record stays as it was, so the
    // re-binding step finds no mark and returns as well.
    if (!run.plan.Enabled(Pass::Composite)) return;
    Renderer3ds::DisplayEffectFrameResults& results = ports.displayPath.mDisplayEffectResults;
    Tavro::SceneCompositePass& pass = ports.passes.mSceneComposite;
    const Renderer3ds::PicaDisplayStageFlags& flags = run.stages.flags;
    const auto transient = [&](R resource) { return run.transients[static_cast<std::size_t>(resource)]; };
    // The value 255 means that the graph gave the resource no transient image, so it can't be
    // confused with slot 0, which is a valid one.
    const auto slotOf = [&](R resource) -> std::uint8_t {
        return transient(resource) != nullptr ? transient(resource)->slot : 255;
    };
    const bool motionRanHere = run.stages[Pass::Motion].RanHere();
    // Transients can share a slot, and motion may have written its vectors and reactive mask in
    // this invocation. The slots of all three are compared to tell whether an earlier output can
    // still be there.
    const auto survives = [&](R resource) {
        return Renderer3ds::PicaTransientOutputSurvives(
            motionRanHere, {slotOf(resource), slotOf(R::MotionVectors), slotOf(R::ReactiveMask)});
    };

    // The input is filled in order: the temporal reuse check reads taaEnabled, targetPresent,
    // nameSpace and colorAddress back from it, so they have to be set before that call. A missing
    // target gives the address 0.
    Renderer3ds::PicaSceneCompositeStageInput input;
    input.enabled = true;
    input.targetPresent = run.target != nullptr;
    input.copyPath = run.CopyPath();
    input.nameSpace = run.view.target_namespace;
    input.colorAddress = run.target != nullptr ? run.target->key.color_physical_address : 0;
    input.outputSurvives = survives(R::SceneCompositeOutput);
    input.motionVectorsBound = flags.motionVectorsBound;
    input.taaEnabled = run.plan.Enabled(Pass::TAA);
    input.taaReusable = Renderer3ds::PicaTemporalAaReusable(results.temporalAa, input.taaEnabled, input.targetPresent,
                                                            input.nameSpace, input.colorAddress);
    input.temporalUpscalerEnabled = run.plan.Enabled(Pass::TemporalUpscaler);
    input.nisEnabled = run.plan.Enabled(Pass::NIS);
    // Upscaler results are looked up by the view's output address, not by the target's colour
    // address as the temporal result is, because they belong to the displayed picture.
    Renderer3ds::PicaUpscalerReuseInput upscaler;
    upscaler.upscalerEnabled = input.nisEnabled || input.temporalUpscalerEnabled;
    upscaler.provider = run.plan.upscaler_provider;
    upscaler.nameSpace = run.view.target_namespace;
    upscaler.outputAddress = run.view.output_physical_address;
    upscaler.outputSurvives = survives(R::UpscaledOutput);
    input.upscalerReuse = Renderer3ds::PicaUpscalerReuse(results.upscaler, upscaler);
    input.smaaEnabled = run.plan.Enabled(Pass::SMAA);
    input.smaaProducedThisFrame = results.smaa.producedThisFrame;
    // A transient for the illumination output is not enough; the pass has to be enabled and a
    // target present as well.
    input.giInput = transient(R::GlobalIlluminationOutput) != nullptr && run.plan.Enabled(Pass::GlobalIllumination) &&
                    input.targetPresent;
    input.ambientOcclusionBound = flags.ambientOcclusionBound;
    input.reflectionsProduced = flags.reflectionsProduced;
    input.outlineWithTarget = run.plan.Enabled(Pass::Outline) && input.targetPresent;
    input.passAvailable = pass.Available();
    const Renderer3ds::PicaSceneCompositeStageDecision decision =
        Renderer3ds::PicaSceneCompositeStage(results.composite, input);
    Renderer3ds::PicaDisplayStageRecord& record = run.stages[Pass::Composite];

    if (decision.action == Renderer3ds::PicaStageAction::Reuse) {
        // The stored composite is bound by the re-binding before the scanout.
        record.reusableUnneeded = true;
        return;
    }
    if (decision.action == Renderer3ds::PicaStageAction::Skip) {
        // Later passes that declare this output as a read still need something in the table, or
        // their read check would report it missing.
        BindDisplayStageStandIn(run.plan, run.table, Pass::Composite, R::SceneCompositeOutput,
                                ports.frame.mFrameCounter);
        return;
    }

    // The colour read is mandatory and the text passed with it is the error for its absence. The
    // other reads are optional and fall back below.
    const Tavro::EffectResourceReadSet reads =
        ValidatedDisplayStageReads(run.plan, run.table, ports.diagnostics, Pass::Composite);
    const Tavro::EffectResourceBinding color = Renderer3ds::PicaStageColorRead(
        reads, run.plan.Bindings(Pass::Composite), "composite pass has no declared color input");
    const CompositeInput colorInput{reinterpret_cast<VkImage>(color.image), color.format};
    // A read the pass does not declare is stood in for by the colour.
    const auto inputOf = [&](R resource) {
        const Tavro::EffectResourceBinding* read = Renderer3ds::PicaStageDeclaredImageRead(reads, resource);
        return read != nullptr ? CompositeInput{reinterpret_cast<VkImage>(read->image), read->format} : colorInput;
    };
    // Each slot of the pass gets a real image this way. Whether its content counts is told
    // separately, through flags such as ambientOcclusionBound and reflectionsProduced.
    const CompositeInput ambientOcclusion = inputOf(R::AmbientOcclusionOutput);
    const CompositeInput reflection = inputOf(R::ReflectionOutput);
    const CompositeInput material = inputOf(R::MaterialGuide);
    const CompositeInput normal = inputOf(R::NormalGuide);
    const CompositeInput rigidMotion = inputOf(R::RigidMotionGuide);
    const CompositeInput ambient = inputOf(R::AmbientGuide);
    const CompositeInput depth = inputOf(R::SceneDepth);
    if (const Tavro::CompiledEffectPass* compiled = run.plan.FindPass(Pass::Composite)) {
        RecordDisplayGraphGuideBarriers(
            ports.diagnostics, Tavro::BuildPicaGuideSamplingBarriers(*compiled, run.table, run.guideStateMask), run);
    }
    ports.profiler.BeginScope(ports.frame.Slot(), Tavro::GpuProfileScope::SceneComposite, run.commandBuffer);
    // Set before anything can fail, so a record that is attempted but not bound shows a failed
    // run, while a skipped stage has neither mark from here.
    record.attempted = true;

    const Tavro::NriEffectGraphTransientImageBinding* output = transient(R::SceneCompositeOutput);
    bool executed = false;
    // A missing output transient and a failed Configure both leave executed false and take the
    // same path as a failed execution, after the profiler scope has been closed.
    if (output != nullptr && pass.Configure(*output)) {
        const CompositeInput fog = inputOf(R::FogGuide);
        const CompositeInput gi = inputOf(R::GlobalIlluminationOutput);
        const CompositeInput albedo = inputOf(R::DiffuseAlbedoGuide);
        // The geometry guide is an integer image, so the colour cannot stand in for it as it does
        // for the others; the fallback image keeps the fixed integer format true.
        const Tavro::EffectResourceBinding* geometryRead = Renderer3ds::PicaStageDeclaredImageRead(reads, R::GeometryGuide);
        const VkImage geometry = geometryRead != nullptr ? reinterpret_cast<VkImage>(geometryRead->image)
                                                         : ports.textureTables.mGeometryGuideFallback.image;
        const Tavro::EffectsSettings& effects = ports.frameSettings.settings.Effects;
        const float sourceScale = run.giSources.Strength;
        // True when the reflection pass is enabled while its mode is Off, which leaves only the
        // reflections that come from materials. The strength is worked out differently for that
        // case.
        const bool materialReflectionsOnly =
            run.plan.Enabled(Pass::Reflections) && run.plan.reflection_mode == Tavro::ReflectionMode::Off;
        // The debug view applies to MXAO alone. If the setting still holds 2 while another
        // occlusion mode is active, 0 is passed and the normal picture appears.
        const std::uint32_t mxaoDebugView =
            effects.AO.Mode == Tavro::AmbientOcclusionMode::MXAO ? effects.AO.MxaoDebugView : 0u;
        // The inputs go in as alternating images and formats of the same types, so the compiler
        // will not notice two swapped pairs; keep this order in step with the pass.
        executed = pass.Execute(
            run.commandBuffer, ports.frame.Slot(), ports.frame.mFrameCounter, colorInput.image, colorInput.format,
            ambientOcclusion.image, ambientOcclusion.format, reflection.image, reflection.format, material.image,
            material.format, normal.image, normal.format, rigidMotion.image, rigidMotion.format, ambient.image,
            ambient.format, depth.image, depth.format, fog.image, fog.format, geometry, VK_FORMAT_R32G32B32A32_UINT,
            gi.image, gi.format, albedo.image, albedo.format, flags.globalIlluminationExecuted,
            Renderer3ds::PicaCompositeGiStrength(effects.GlobalIllumination, sourceScale), flags.ambientOcclusionBound,
            mxaoDebugView, flags.reflectionsProduced,
            Renderer3ds::PicaCompositeReflectionStrength(materialReflectionsOnly, effects.GlobalIllumination,
                                                         effects.Reflections, sourceScale),
            effects.Reflections.DebugView, input.outlineWithTarget,
            static_cast<const Tavro::ToonStyleSettings&>(effects.Toon), color.encoding,
            run.barrierPlans[static_cast<std::size_t>(Pass::Composite)]);
    }
    ports.profiler.EndScope(ports.frame.Slot(), Tavro::GpuProfileScope::SceneComposite, run.commandBuffer);
    if (!executed) {
        BindDisplayStageStandIn(run.plan, run.table, Pass::Composite, R::SceneCompositeOutput,
                                ports.frame.mFrameCounter);
        return;
    }

    Renderer3ds::DisplayEffectFrameResults::Composite& result = results.composite;
    const Tavro::SceneSurfaceKey key =
        Renderer3ds::PicaCompositeSurfaceKey(input.nameSpace, input.colorAddress, input.copyPath);
    // A surface published for another target is withdrawn before the new one goes in. With an
    // equal key the entry is simply published again.
    if (result.surface.valid && !(result.surface.key == key)) result.surface.Retire(ports.sceneSurfaces);
    // The target is dereferenced without a test, so the decision function must not choose to run
    // when targetPresent is false.
    const std::uint32_t width = run.target->width;
    const std::uint32_t height = run.target->height;
    const auto encoding = static_cast<std::uint8_t>(pass.OutputEncoding());
    Tavro::SceneSurface surface;
    surface.key = key;
    surface.image = pass.OutputImage();
    surface.width = width;
    surface.height = height;
    surface.format = VK_FORMAT_R16G16B16A16_SFLOAT;
    surface.flag = 1;
    surface.encoding = encoding;
    // The registry, the interop wrapper and the table binding below describe the same image, so
    // size and format have to agree in all three.
    ports.sceneSurfaces.Publish(surface);
    ports.interop.WrapTexture(pass.OutputImage(), VK_FORMAT_R16G16B16A16_SFLOAT, VK_IMAGE_TYPE_2D,
                              kDisplayStageSurfaceUsage, width, height, 1, 1, 1);
    // This is what a later invocation in the frame decides its reuse on. The encoding is stored
    // too, because the re-binding step reads it from here and does not ask the pass.
    result.surface = {key, true};
    result.producedThisFrame = true;
    result.outputEncoding = encoding;
    ports.diagnostics.RecordSceneCompositePass(pass.OutputOwnedByNri(), pass.ComputeOwnedByNri(),
                                               pass.BarriersOwnedByNri());
    const Tavro::EffectPassBarrierExecution& transitions = pass.LastBarrierExecution();
    ports.diagnostics.RecordEffectGraphInternalImageTransitions(
        transitions.PlannedGraphTransitionCount(), transitions.EmittedGraphTransitionCount(),
        transitions.PlannedPrivateTransitionCount(), transitions.EmittedPrivateTransitionCount());
    if (!run.table.BindImage(R::SceneCompositeOutput, reinterpret_cast<std::uint64_t>(pass.OutputImage()),
                             reinterpret_cast<std::uint64_t>(pass.OutputView()), width, height,
                             VK_FORMAT_R16G16B16A16_SFLOAT, ports.frame.mFrameCounter, pass.OutputEncoding())) {
        throw std::runtime_error("display effect resource binding is incomplete");
    }
    // Marked as bound only once the table has accepted the image, so the record never promises a
    // binding that is not there.
    record.bound = true;
    record.format = VK_FORMAT_R16G16B16A16_SFLOAT;
    record.width = width;
    record.height = height;
    record.encoding = pass.OutputEncoding();
    // The copy composition takes this flag as proof that a declared composite stage has resolved.
    run.stages.flags.compositeRan = true;
}

// This frame's earlier composite of the target, left unbound by its stage, is what the scanout shows.
void VulkanDisplayGraphSteps::RebindDisplayGraphComposite(const VulkanDisplayPathState& displayPath,
                                                          const VulkanFrameRecording& frameRecording,
                                                          VulkanEffectPasses& effectPasses,
                                                          VulkanDisplayGraphInvocation& run) {
    const Renderer3ds::PicaDisplayStageRecord& record = run.stages[Pass::Composite];
    Tavro::SceneCompositePass& pass = effectPasses.mSceneComposite;
    if (!record.reusableUnneeded) return;
    if (run.target == nullptr || pass.OutputImage() == nullptr) {
        BindDisplayStageStandIn(run.plan, run.table, Pass::Composite, R::SceneCompositeOutput,
                                frameRecording.mFrameCounter);
        return;
    }
    const auto encoding =
        static_cast<Tavro::SceneColorEncoding>(displayPath.mDisplayEffectResults.composite.outputEncoding);
    // The image gets the current frame counter and the target's present size, so the stored
    // composite has to match that size. The stage record and compositeRan are left as they are,
    // since nothing was drawn in this invocation.
    if (!run.table.BindImage(R::SceneCompositeOutput, reinterpret_cast<std::uint64_t>(pass.OutputImage()),
                             reinterpret_cast<std::uint64_t>(pass.OutputView()), run.target->width, run.target->height,
                             VK_FORMAT_R16G16B16A16_SFLOAT, frameRecording.mFrameCounter, encoding)) {
        throw std::runtime_error("display effect resource binding is incomplete");
    }
}

}  // namespace Fast
