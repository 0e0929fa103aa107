/*
 * Fills the reflection output of one display graph invocation and binds it in the graph's resource
 * table for later passes. A result already produced this frame for the same surface key is bound
 * again when its transient image survives; otherwise one of two branches records new work, the
 * material resolve or Hi-Z tracing. Both branches leave an image, a view, an encoding and a
 * provider number behind, and the shared tail publishes and binds them. The display path's result
 * struct outlives the call and carries the provider and encoding to the next invocation, while the
 * stage record and flags describe this invocation alone.
 */
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

#include "fast/backends/vulkan/display/gfx_vulkan_display_path_state.h"
#include "fast/backends/vulkan/display/gfx_vulkan_pica_display_graph.h"
#include "fast/backends/vulkan/display/gfx_vulkan_pica_display_stage_reads.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/backends/vulkan/passes/gfx_vulkan_effect_passes.h"
#include "fast/backends/vulkan_pica/pica_frame_water.h"
#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"
#include "fast/tavro/diagnostics/tavro_vulkan_gpu_profiler.h"
#include "fast/tavro/effects/display/display_time_selections.h"
#include "fast/tavro/effects/display/pica_guide_barriers.h"
#include "fast/tavro/effects/reflections/hiz_water_uniforms.h"
#include "fast/tavro/interop/scene_surface_registry.h"

namespace Fast {
namespace {

using Pass = Tavro::DisplayEffectPass;
using R = Tavro::EffectResource;

// Third part of the surface key, next to the target namespace and output address, so reflections
// get a key of their own for the same output.
constexpr std::uint8_t kReflectionSurfaceKind = 6;
// Provider numbers are stored in the frame result and decide on reuse which pass owns the output
// image. 0 means no reflection was produced.
constexpr std::uint8_t kProviderHiZ = 1;
constexpr std::uint8_t kProviderResolve = 3;
// Used only when the SSSR pass gives an empty reason, so the diagnostics entry still has text.
constexpr const char* kSssrNotCompiled = "FidelityFX SSSR support was not compiled";

// Seconds since the first water frame of the process: the ripples' clock.
float WaterSeconds() {
    // Set once, on the first call, so that call returns about 0 and later ones count up from it.
    // The steady clock doesn't jump when the system time is changed, so the ripples can't run
    // backwards.
    static const std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now();
    return std::chrono::duration<float>(std::chrono::steady_clock::now() - origin).count();
}

}  // namespace

// Reflections of the target: the material resolve alone when only material reflections are planned, else the
// provider the settings and this device allow (Hi-Z tracing; FidelityFX SSSR falls back to it).
void VulkanDisplayGraphSteps::RunDisplayGraphReflections(const VulkanDisplayGraphPorts& ports,
                                                         VulkanDisplayGraphInvocation& run) {
    if (!run.plan.Enabled(Pass::Reflections) || run.target == nullptr) return;
    Renderer3ds::PicaDisplayStageFrame& stages = run.stages;
    // The plan's mode picks the branch here; the mode in the settings is read only later, inside
    // the tracing branch, as the requested provider.
    const bool materialOnly = run.plan.reflection_mode == Tavro::ReflectionMode::Off;
    // Tracing needs the depth pyramid bound by an earlier stage. The material resolve never reads
    // it, so it may go on without one.
    if (!DisplayGraphReflectionsCanRun(run) || !(stages.flags.hiZBound || materialOnly)) return;

    Renderer3ds::DisplayEffectFrameResults::Reflections& result = ports.displayPath.mDisplayEffectResults.reflections;
    Tavro::HiZReflectionPass& hizPass = ports.passes.mHiZReflection;
    Tavro::ReflectionMaterialResolvePass& resolve = ports.passes.mReflectionMaterialResolve;
    const Tavro::SceneSurfaceKey key{run.view.target_namespace, run.view.output_physical_address,
                                     kReflectionSurfaceKind};
    // 255 stands for a resource that has no transient image, and is passed on like any other slot.
    const auto slotOf = [&](R resource) -> std::uint8_t {
        const Tavro::NriEffectGraphTransientImageBinding* binding = run.transients[static_cast<std::size_t>(resource)];
        return binding != nullptr ? binding->slot : 255;
    };
    const std::uint32_t width = run.target->width;
    const std::uint32_t height = run.target->height;
    Renderer3ds::PicaDisplayStageRecord& record = stages[Pass::Reflections];
    // Shared by the reuse path and the tail. The stage record is filled only after the table
    // accepts the image, so a record marked bound always matches a table entry; a refused binding
    // throws instead of leaving later passes without their input.
    const auto bind = [&](VkImage_T* image, VkImageView_T* view, std::uint8_t encoding) {
        if (!run.table.BindImage(R::ReflectionOutput, reinterpret_cast<std::uint64_t>(image),
                                 reinterpret_cast<std::uint64_t>(view), width, height, VK_FORMAT_R16G16B16A16_SFLOAT,
                                 ports.frame.mFrameCounter, static_cast<Tavro::SceneColorEncoding>(encoding))) {
            throw std::runtime_error("display effect resource binding is incomplete");
        }
        record.bound = true;
        record.format = VK_FORMAT_R16G16B16A16_SFLOAT;
        record.width = width;
        record.height = height;
        record.encoding = static_cast<Tavro::SceneColorEncoding>(encoding);
    };

    // The output shares the arena with other transients, so a result from an earlier invocation
    // may have been overwritten. Whether motion ran here and the slots of the three images decide
    // if the old contents can still be used.
    const bool survives = Renderer3ds::PicaTransientOutputSurvives(
        stages[Pass::Motion].RanHere(), {slotOf(R::ReflectionOutput), slotOf(R::MotionVectors), slotOf(R::ReactiveMask)});
    // All four conditions must hold: produced this frame, valid surface, same key, surviving
    // image. A cleared placeholder never sets producedThisFrame, so it is not what gets reused
    // here.
    if (result.producedThisFrame && result.surface.valid && result.surface.key == key && survives) {
        // Providers 2 and 3 left their result in the resolve pass's image, the others in the Hi-Z
        // pass's. Binding the wrong owner would show an image this result was not written to.
        const bool resolved = result.provider == 2 || result.provider == kProviderResolve;
        bind(resolved ? resolve.OutputImage() : hizPass.OutputImage(),
             resolved ? resolve.OutputView() : hizPass.OutputView(), result.outputEncoding);
        record.reused = true;
        record.provider = result.provider;
        stages.flags.reflectionsProduced = true;
        return;
    }
    // A surface kept under another key belongs to a different output and is retired before new
    // work. One with the same key stays, since the tail publishes under that key again.
    if (result.surface.valid && !(result.surface.key == key)) result.surface.Retire(ports.sceneSurfaces);

    // Read only after the reuse path has returned, because a reused result needs none of the pass
    // inputs.
    const Tavro::EffectResourceReadSet reads =
        ValidatedDisplayStageReads(run.plan, run.table, ports.diagnostics, Pass::Reflections);
    // Null when the arena gave no image for the output. Both branches test it before configuring a
    // pass, and then nothing is produced or bound.
    const Tavro::NriEffectGraphTransientImageBinding* output = run.transients[static_cast<std::size_t>(R::ReflectionOutput)];
    const Tavro::EffectPassBarrierPlan& barriers = run.barrierPlans[static_cast<std::size_t>(Pass::Reflections)];
    const Tavro::EffectsSettings& effects = ports.frameSettings.settings.Effects;
    // The value is 1 when bits 0 and 5 of the flags are equal, else 0. Flags 0x21 have both set
    // and give 1, flags 0x00 also give 1, and flags 0x01 give 0.
    const std::optional<Tavro::PicaSurfaceCoordinates> coordinates{Tavro::PicaSurfaceCoordinates{
        static_cast<std::uint8_t>((run.view.flags & 1u) == ((run.view.flags >> 5) & 1u) ? 1 : 0)}};
    std::uint8_t provider = 0;
    std::uint8_t encoding = 0;
    VkImage_T* image = nullptr;
    VkImageView_T* view = nullptr;
    bool cleared = false;
    // Moves the guide images into a state the pass can sample, so both branches call it before
    // they record their pass. It stands outside the profiler scope, so its cost isn't counted as
    // reflection time.
    const auto guideBarriers = [&] {
        if (const Tavro::CompiledEffectPass* compiled = run.plan.FindPass(Pass::Reflections)) {
            RecordDisplayGraphGuideBarriers(
                ports.diagnostics, Tavro::BuildPicaGuideSamplingBarriers(*compiled, run.table, run.guideStateMask),
                run);
        }
    };
    // Takes a pass's last barrier execution, so it is called right after that pass succeeds,
    // before another run could replace the counts.
    const auto recordTransitions = [&](const Tavro::EffectPassBarrierExecution& transitions) {
        ports.diagnostics.RecordEffectGraphInternalImageTransitions(
            transitions.PlannedGraphTransitionCount(), transitions.EmittedGraphTransitionCount(),
            transitions.PlannedPrivateTransitionCount(), transitions.EmittedPrivateTransitionCount());
    };

    if (materialOnly) {
        const Tavro::EffectResourceBinding& normal = RequiredDisplayStageImageRead(reads, R::NormalGuide);
        const Tavro::EffectResourceBinding& material = RequiredDisplayStageImageRead(reads, R::MaterialGuide);
        const Tavro::EffectResourceBinding& auxiliary =
            RequiredDisplayStageImageRead(reads, R::GlobalIlluminationSecondaryOutput);
        guideBarriers();
        // Attempted is set before the outcome is known. If the passes below fail, the record stays
        // attempted but not bound.
        record.attempted = true;
        ports.profiler.BeginScope(ports.frame.Slot(), Tavro::GpuProfileScope::Reflection, run.commandBuffer);
        Tavro::ReflectionIblPass& ibl = ports.passes.mReflectionIbl;
        // The resolve reads the secondary output of global illumination, which holds nothing for
        // this frame if that stage did not execute. Clearing the output instead gives later passes
        // a bound image with no stale reflection in it.
        if (!stages.flags.globalIlluminationExecuted) {
            if (output != nullptr && resolve.Configure(*output) && resolve.ClearOutput(ports.frame.Slot(), barriers)) {
                recordTransitions(resolve.LastBarrierExecution());
                cleared = true;
            }
        } else if (ibl.Available() && run.camera.has_value()) {
            const Tavro::ReflectionEnvironmentProfile profile =
                run.target->reflection_environment.Resolve(ports.frame.mFrameCounter);
            // The environment pass goes first because the resolve samples its BRDF image. Its
            // transitions are counted even when the resolve then fails, since they were already
            // recorded.
            if (ibl.Execute(ports.frame.Slot(), profile)) {
                recordTransitions(ibl.LastBarrierExecution());
                ports.diagnostics.RecordReflectionIbl(ibl.ProfileUpdatedLastExecute(), ibl.PicaDerivedLastExecute(),
                                                      Tavro::ReflectionIblPass::kEnvironmentMips,
                                                      ibl.EnvironmentOwnedByNri(), ibl.BrdfOwnedByNri(),
                                                      ibl.ComputeOwnedByNri(), ibl.BarriersOwnedByNri());
                // Short-circuit order matters: the output must exist and the pass must be
                // configured for it before Execute. Any failure leaves provider at 0, and the tail
                // then publishes nothing.
                if (output != nullptr && resolve.Configure(*output) &&
                    resolve.Execute(ports.frame.Slot(), DisplayStageImage(auxiliary), auxiliary.format,
                                    DisplayStageImage(normal), normal.format, DisplayStageImage(material),
                                    material.format, ibl.BrdfImage(), VK_FORMAT_R16G16_SFLOAT, *run.camera, 1.0f,
                                    barriers, coordinates, {false, 1.0f, false})) {
                    recordTransitions(resolve.LastBarrierExecution());
                    ports.diagnostics.RecordReflectionMaterialResolve(
                        resolve.OutputOwnedByNri(), resolve.ComputeOwnedByNri(), resolve.BarriersOwnedByNri());
                    provider = kProviderResolve;
                    encoding = static_cast<std::uint8_t>(Tavro::SceneColorEncoding::Linear);
                }
            }
        }
        ports.profiler.EndScope(ports.frame.Slot(), Tavro::GpuProfileScope::Reflection, run.commandBuffer);
        // The clear sets an image but leaves provider at 0; the tail relies on this pair to bind
        // the image without publishing it as a reflection.
        if (cleared) {
            image = resolve.OutputImage();
            view = resolve.OutputView();
            encoding = static_cast<std::uint8_t>(Tavro::SceneColorEncoding::Linear);
        } else if (provider != 0) {
            image = resolve.OutputImage();
            view = resolve.OutputView();
        }
    } else {
        const Tavro::EffectResourceBinding color = Renderer3ds::PicaStageColorRead(
            reads, run.plan.Bindings(Pass::Reflections), "reflection pass has no declared color input");
        const Tavro::EffectResourceBinding& normal = RequiredDisplayStageImageRead(reads, R::NormalGuide);
        const Tavro::EffectResourceBinding& material = RequiredDisplayStageImageRead(reads, R::MaterialGuide);
        const Tavro::EffectResourceBinding& hiz = RequiredDisplayStageImageRead(reads, R::HiZPyramid);
        const Tavro::ReflectionMode requested = effects.Reflections.Mode;
        // SSSR takes two inputs more than Hi-Z. The returned bindings are dropped here; the calls
        // only demand that the plan supplied both.
        if (requested == Tavro::ReflectionMode::FidelityFXSSSR) {
            RequiredDisplayStageImageRead(reads, R::SceneDepth);
            RequiredDisplayStageImageRead(reads, R::MotionVectors);
        }
        guideBarriers();
        record.attempted = true;
        ports.profiler.BeginScope(ports.frame.Slot(), Tavro::GpuProfileScope::Reflection, run.commandBuffer);
        const bool hizOutputValid = ports.displayPath.mDisplayEffectResults.hiZ.outputValid;
        Tavro::ReflectionProviderAvailability availability;
        // Hi-Z can stand in only if its pass is available and the pyramid holds valid output;
        // otherwise the fallback is Off and no tracing is recorded.
        availability.fallback = hizPass.Available() && hizOutputValid ? Tavro::ReflectionMode::HiZ
                                                                      : Tavro::ReflectionMode::Off;
        availability.sssr_passes_available =
            ports.passes.mFidelityFxSssr.Available() && ports.passes.mReflectionIbl.Available() && resolve.Available();
        availability.motion_vectors_available = stages.flags.motionVectorsBound;
        availability.temporal_metadata_available = stages.flags.temporalViewValid;
        availability.depth_not_w_buffer = !run.target->w_buffering;
        availability.linear_color_available = ports.passes.mLinearSceneColor.Available();
        Tavro::ReflectionMode chosen = Tavro::SelectReflectionProvider(requested, availability);
        if (chosen == Tavro::ReflectionMode::FidelityFXSSSR) {
            // This build records no SSSR work: a pass that reports itself ready still leaves the frame to the
            // fallback, so the reflections are not lost.
            const std::string& reason = ports.passes.mFidelityFxSssr.UnavailableReason();
            ports.diagnostics.RecordFidelityFxSssrFallback(reason.empty() ? kSssrNotCompiled : reason);
            chosen = availability.fallback;
        } else if (requested == Tavro::ReflectionMode::FidelityFXSSSR) {
            std::string reason;
            if (!ports.passes.mFidelityFxSssr.Available()) {
                reason = ports.passes.mFidelityFxSssr.UnavailableReason();
            } else if (!ports.passes.mReflectionIbl.Available()) {
                reason = ports.passes.mReflectionIbl.UnavailableReason();
            } else if (!resolve.Available()) {
                reason = resolve.UnavailableReason();
            } else if (run.target->w_buffering) {
                reason = "FidelityFX SSSR does not support PICA W-buffer depth";
            } else if (!stages.flags.motionVectorsBound) {
                reason = "FidelityFX SSSR motion vectors are unavailable";
            } else if (ports.passes.mLinearSceneColor.Available()) {
                reason = "FidelityFX SSSR temporal metadata is unavailable";
            } else {
                reason = ports.passes.mLinearSceneColor.UnavailableReason();
            }
            ports.diagnostics.RecordFidelityFxSssrFallback(std::move(reason));
        }
        if (chosen == Tavro::ReflectionMode::HiZ && output != nullptr && run.camera.has_value()) {
            const Renderer3ds::PicaHiZWaterSources sources =
                Renderer3ds::PicaFrameHiZWaterSources(*run.target, ports.frame.mFrameCounter);
            // Points into the local sources, which must stay alive until the uniforms are built.
            // Without a water view the bodies are withheld too, so the two are either both given
            // or both null.
            const Tavro::HiZWaterMatrix* waterView = sources.view.has_value() ? &*sources.view : nullptr;
            const Tavro::HiZWaterUniforms water = Tavro::BuildHiZWaterUniforms(
                waterView, waterView != nullptr ? &sources.bodies : nullptr, WaterSeconds(),
                ports.frameSettings.waterOnlyReflections, run.waterRings, run.waterMap);
            // If either call fails, image stays null, and the tail neither publishes nor binds
            // anything.
            if (hizPass.Configure(*output, DisplayStageImage(color), color.format, DisplayStageImage(hiz), hiz.format,
                                  DisplayStageImage(normal), normal.format, DisplayStageImage(material),
                                  material.format) &&
                hizPass.Execute(run.commandBuffer, ports.frame.Slot(), ports.passes.mHiZDepthPyramid.MipCount(),
                                *run.camera, effects, barriers, coordinates, water, run.waterMap,
                                ports.frame.mFrameCounter)) {
                recordTransitions(hizPass.LastBarrierExecution());
                provider = kProviderHiZ;
                // The traced output keeps the encoding of the color it sampled, unlike the
                // resolve, which is always tagged linear.
                encoding = static_cast<std::uint8_t>(color.encoding);
                image = hizPass.OutputImage();
                view = hizPass.OutputView();
            }
        }
        ports.profiler.EndScope(ports.frame.Slot(), Tavro::GpuProfileScope::Reflection, run.commandBuffer);
    }

    // Only a real reflection is published and remembered for reuse.
    if (provider != 0) {
        Tavro::SceneSurface surface;
        surface.key = key;
        surface.image = image;
        surface.width = width;
        surface.height = height;
        surface.format = VK_FORMAT_R16G16B16A16_SFLOAT;
        surface.flag = 1;
        surface.encoding = encoding;
        ports.sceneSurfaces.Publish(surface);
        // The outcome goes only to the Hi-Z diagnostics; a failed wrap doesn't withdraw the
        // published surface.
        const bool wrapped = ports.interop.WrapTexture(image, VK_FORMAT_R16G16B16A16_SFLOAT, VK_IMAGE_TYPE_2D,
                                                       kDisplayStageSurfaceUsage, width, height, 1, 1, 1);
        // These four fields are what the reuse test and its binding read on the next invocation,
        // so they have to be written together.
        result.surface = {key, true};
        result.producedThisFrame = true;
        result.provider = provider;
        result.outputEncoding = encoding;
        if (provider == kProviderHiZ) {
            ports.diagnostics.RecordHiZReflection(true, effects.Reflections.DebugView, wrapped,
                                                  hizPass.OutputsOwnedByNri(), hizPass.ComputeOwnedByNri(),
                                                  hizPass.BarriersOwnedByNri());
        }
    }
    if (image != nullptr) {
        bind(image, view, encoding);
        record.provider = provider;
        record.placeholder = cleared;  // a cleared output holds no reflection
        // False for a cleared output even though it is bound, so a stage can tell a usable
        // reflection from an empty image.
        stages.flags.reflectionsProduced = provider != 0;
    }
}

}  // namespace Fast
