/*
 * Runs the display effects for one transfer: it turns settings, pass availability and frame state
 * into a plan, executes that plan's stages, and ends in a swapchain scanout or a copy composition.
 * ExecuteNativePicaDisplayGraph drives the order, and one VulkanDisplayGraphInvocation carries the
 * camera, plan, bindings, stage records and guide state between steps. Camera, reflection choice
 * and GI readiness must be settled before the plan is built; the plan then decides which target
 * attachments, transient images and barriers are needed. Results that outlive the call sit in the
 * display path state, where later frames compare against them or reuse them. The invalidation list
 * at the end drops those results together with the screen-sized images behind them.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fast/backends/vulkan/display/gfx_vulkan_pica_display_graph.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device.h"
#include "fast/backends/vulkan/passes/gfx_vulkan_effect_passes.h"
#include "fast/backends/vulkan/pica_targets/gfx_vulkan_pica_target_state.h"
#include "fast/backends/vulkan/display/gfx_vulkan_display_path_state.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan_pica/pica_frame_water.h"
#include "fast/backends/vulkan_pica/pica_guide_attachments.h"
#include "fast/tavro/diagnostics/slow_step_trace.h"
#include "fast/tavro/effects/display/effect_transient_allocation_plan.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/pica/pica_temporal_history.h"
#include "fast/tavro/grass/native_pica_grass_hooks.h"
#include "fast/backends/vulkan/device/gfx_vulkan_swapchain_state.h"
#include "fast/tavro/diagnostics/tavro_vulkan_gpu_profiler.h"
#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_geometry_state.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_scene_state.h"
#include "fast/tavro/interop/scene_surface_registry.h"
#include "fast/pica/pica_composition_schedule.h"
#include "fast/scene_view/scene_view_runtime.h"
#include "fast/tavro/effects/ao/ambient_occlusion_reach_note.h"
#include "fast/tavro/effects/camera/field_of_view_note.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "fast/tavro/effects/display/pica_guide_barriers.h"

namespace Fast {
namespace {

using Pass = Tavro::DisplayEffectPass;
using R = Tavro::EffectResource;
using Outcome = Tavro::DisplayEffectExecutionOutcome;

// The arena images the passes look up, in the order they run.
constexpr R kTransientLookups[] = {R::MotionVectors,      R::ReactiveMask,           R::AmbientOcclusionOutput,
                                   R::HiZPyramid,         R::LinearWorkingColor,     R::ReflectionOutput,
                                   R::GlobalIlluminationOutput, R::GlobalIlluminationSecondaryOutput,
                                   R::SceneCompositeOutput, R::SmaaOutput,          R::UpscaledOutput};
// The passes whose barrier plans are built, in the order the graph runs them.
constexpr Pass kBarrierPlanOrder[] = {Pass::Motion,  Pass::AmbientOcclusion, Pass::HiZ,  Pass::WorkingColor,
                                      Pass::Reflections, Pass::Composite, Pass::GlobalIllumination, Pass::TAA,
                                      Pass::TemporalUpscaler, Pass::NIS, Pass::SMAA, Pass::Scanout,
                                      Pass::SceneComposition};
// The stage passes of the scene effects and the composite, TAA, upscalers and SMAA, whose outcomes follow
// their stage records.
constexpr Pass kStagePasses[] = {Pass::WorkingColor, Pass::AmbientOcclusion, Pass::HiZ,  Pass::Reflections,
                                 Pass::Motion,       Pass::Composite,        Pass::TAA,  Pass::SMAA,
                                 Pass::GlobalIllumination, Pass::TemporalUpscaler, Pass::NIS};

// Only the exact string "1" counts, so "true", "01" or an empty value leaves the switch off. The
// variable is read again on each call.
bool EnvironmentIsOne(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// atoi yields 0 for text without a leading number, so a word such as "on" falls outside 1 to 7 and
// means no view, while "3x" parses as 3 and does request one.
bool GuideDiagnosticViewRequested() {
    const char* value = std::getenv("CORVANE_GUIDE_DIAGNOSTIC_VIEW");
    if (value == nullptr) return false;
    const int view = std::atoi(value);
    return view >= 1 && view <= 7;
}

// The resource table stores handles as 64-bit integers. Taking a const void* relies on Vulkan
// image and view handles being pointer types, as they are on 64-bit builds.
std::uint64_t Handle(const void* handle) { return reinterpret_cast<std::uint64_t>(handle); }

// Ties a graph resource to the render target member that holds its image. The pointer to member
// lets one constant table serve whichever target is current, through target->*slot.
struct GuideBinding {
    R resource;
    Renderer3ds::NativePicaImageSlot Renderer3ds::NativePicaRenderTarget::*slot;
    VkFormat format;
};
// Used both to test whether the guides a plan reads exist and to bind them. A guide left out here
// would be neither checked nor bound, and the format listed is the one handed to the resource
// table, so it has to match the image.
constexpr GuideBinding kGuideBindings[] = {
    {R::NormalGuide, &Renderer3ds::NativePicaRenderTarget::normal_guide, VK_FORMAT_R8G8B8A8_UNORM},
    {R::MaterialGuide, &Renderer3ds::NativePicaRenderTarget::material_guide, VK_FORMAT_R8G8B8A8_UNORM},
    {R::RigidMotionGuide, &Renderer3ds::NativePicaRenderTarget::rigid_motion_guide, VK_FORMAT_R16G16B16A16_SFLOAT},
    {R::AmbientGuide, &Renderer3ds::NativePicaRenderTarget::ambient_guide, VK_FORMAT_R8G8B8A8_UNORM},
    {R::FogGuide, &Renderer3ds::NativePicaRenderTarget::fog_guide, VK_FORMAT_R8G8B8A8_UNORM},
    {R::GeometryGuide, &Renderer3ds::NativePicaRenderTarget::outline_geometry_guide, VK_FORMAT_R32G32B32A32_UINT},
    {R::DiffuseAlbedoGuide, &Renderer3ds::NativePicaRenderTarget::diffuse_albedo_guide,
     VK_FORMAT_R16G16B16A16_UNORM},
};

// The graph reads the render target's own attachments (its depth or a guide).
bool ReadsTargetAttachments(const Tavro::CompiledEffectGraph& graph) {
    // A non-zero guide mask settles the question at once; the scan over the passes is for graphs
    // that read depth without any guide.
    if (graph.guide_mask != 0) return true;
    return std::any_of(graph.passes.begin(), graph.passes.end(),
                       [](const Tavro::CompiledEffectPass& pass) { return pass.ReadsResource(R::SceneDepth); });
}

}  // namespace

// Reflections run only while something in view can reflect: a draw of this frame with a reflection
// material, or water of this frame that the target's view may hold.
Renderer3ds::PicaReflectionChoice VulkanDisplayGraphSteps::DisplayGraphReflectionMode(
    VulkanDisplayPathState& displayPath, const VulkanFrameRecording& frameRecording,
    const FrameSettingsStep& frameSettings, const VulkanDisplayGraphInvocation& run) {
    // The serials of the last water, reflection-material and scene draws are passed beside the
    // current frame number, so the decision can tell this frame's draws from older ones.
    Renderer3ds::PicaWaterReflectionView water;
    water.waterOnly = frameSettings.waterOnlyReflections;
    water.frame = frameRecording.mFrameCounter;
    water.lastWaterFrame = displayPath.mWaterFrameSerial;
    water.lastMaterialFrame = displayPath.mReflectionMaterialFrameSerial;
    water.lastSceneFrame = displayPath.mSceneDrawFrameSerial;
    water.target = run.foundTarget;
    // Points into the optional held by the invocation, so the camera must not be replaced while
    // this view of it is in use. Null stands for a frame without a camera.
    water.camera = run.camera.has_value() ? &*run.camera : nullptr;
    // With reflections off only the water-only decision reads the map; nothing else would use it.
    const bool reflectionsOn = frameSettings.settings.Effects.Reflections.Mode != Tavro::ReflectionMode::Off;
    // The cheap tests come first, because collecting the water triangles and resolving a map is
    // work that only a frame needing the map should pay for.
    if ((water.waterOnly || reflectionsOn) && Renderer3ds::PicaWaterReflectionNeedsMap(water)) {
        const Renderer3ds::PicaFrameWaterSurfaces surfaces =
            Renderer3ds::PicaFrameWaterTriangles(*run.foundTarget, frameRecording.mFrameCounter);
        // Resolve returns a reference, and its address leaves this function in the choice after
        // the local surface list is gone. With no surfaces the cache is not consulted and the map
        // pointer keeps its initial value.
        if (!surfaces.surfaces.empty())
            water.map = &displayPath.mWaterMapCache.Resolve(surfaces.identities, surfaces.surfaces);
    }
    Renderer3ds::PicaReflectionChoice choice =
        Renderer3ds::PicaWaterReflectionMode(frameSettings.settings.Effects.Reflections.Mode, water);
    // The mode function returns a whole new choice, so the map is attached afterwards for the
    // stages to use.
    choice.map = water.map;
    // Held effects replace only the reported reason. The chosen mode and the map stay as they are.
    if (frameSettings.heldEffects) choice.skip = Renderer3ds::PicaReflectionSkip::Preparing;
    return choice;
}

// Publishes on change only: the last reason is kept in the display path state, so a steady state
// costs one comparison per call.
void VulkanDisplayGraphSteps::PublishReflectionSkip(VulkanDisplayPathState& displayPath,
                                                    Renderer3ds::PicaReflectionSkip skip) {
    if (displayPath.mLastReflectionSkip == skip) return;
    displayPath.mLastReflectionSkip = skip;
    Tavro::GraphicsSettingsRuntime::Instance().PublishReflectionSkipReason(
        Renderer3ds::PicaReflectionSkipText(skip));
}

// Builds the note from the configured multiplier, the latest perspective of the scene view and the
// projection sampled from this target, then publishes it only if the text differs from the last
// one.
void VulkanDisplayGraphSteps::PublishFieldOfViewNote(VulkanDisplayPathState& displayPath,
                                                     const VulkanFrameRecording& frameRecording,
                                                     const FrameSettingsStep& frameSettings,
                                                     const NativePicaRenderTarget& target) {
    const std::uint64_t frame = frameRecording.mFrameCounter;
    // The samples form a ring indexed by frame number: with three entries, frame 7 would use entry
    // 1. Frames a ring length apart share an entry, so the frame number is also given to Resolve
    // below.
    const auto& projections = target.sample_projections[frame % target.sample_projections.size()];
    std::string note = Tavro::FieldOfViewNote(frameSettings.settings.Camera.FovMultiplier,
                                              Tavro::SceneViewRuntime::Instance().LatestPerspective(),
                                              projections.Resolve(frame));
    if (displayPath.mLastFieldOfViewNote == note) return;
    // The copy has to be taken before the note is moved into the publish call, since a moved-from
    // string no longer holds reliable text for the next comparison.
    displayPath.mLastFieldOfViewNote = note;
    Tavro::GraphicsSettingsRuntime::Instance().PublishFieldOfViewNote(std::move(note));
}

// Reads back what the GPU wrote the last time this frame slot was used. Nothing here waits, so the
// slot's earlier work must have finished before the call. A pending result gives a new note, a
// short gap keeps the old one, and a longer gap publishes an empty note.
void VulkanDisplayGraphSteps::PublishAmbientOcclusionReach(VulkanDisplayPathState& displayPath, VkDevice device,
                                                           std::uint32_t slot, std::uint64_t frame) {
    // Guest frames may skip host frames: only a longer gap means no scene takes GTAO.
    constexpr std::uint64_t kFramesWithoutScene = 4;
    VulkanDisplayPathState::NearestDepthReadback& readback = displayPath.mNearestDepthReadbacks[slot];
    std::string note;
    if (readback.pending) {
        // Cleared before the read so that one GPU result is reported once; the next use of the
        // slot has to set it again.
        readback.pending = false;
        // Memory that is not host-coherent may still show old values to the CPU until it is
        // invalidated. The range starts at offset 0, and VK_WHOLE_SIZE avoids having to round the
        // size to the device's atom size.
        if (!readback.coherent) {
            VkMappedMemoryRange range{};
            range.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE;
            range.memory = readback.buffer.memory;
            range.size = VK_WHOLE_SIZE;
            CheckVk(vkInvalidateMappedMemoryRanges(device, 1, &range), "vkInvalidateMappedMemoryRanges(nearest depth)");
        }
        // The two floats match the 2 * sizeof(float) bytes requested when the buffer is created in
        // ExecuteNativePicaDisplayGraph. Their number and order must change on both sides
        // together.
        std::array<float, 2> found{};  // nearest depth, lowest visibility
        std::memcpy(found.data(), readback.buffer.mapped, sizeof(found));
        note = Tavro::AmbientOcclusionReachNote(readback.fadeEnd, found[0], found[1]);
    } else if (frame - displayPath.mNearestDepthFrame <= kFramesWithoutScene) {
        // If the last nearest-depth frame was 100, frames up to 104 return here and keep the
        // current note. Frame 105 falls through with an empty note, which replaces it.
        return;
    }
    if (displayPath.mLastAmbientOcclusionReach == note) return;
    displayPath.mLastAmbientOcclusionReach = note;
    Tavro::GraphicsSettingsRuntime::Instance().PublishAmbientOcclusionReach(std::move(note));
}

// Flattens settings, pass availability and invocation state into the planner's input without
// changing any of them. It reads the overlay flag, camera, reflection mode, GI readiness and
// before-UI image from the invocation, so the caller has to fill those first.
Tavro::DisplayEffectPlanInput VulkanDisplayGraphSteps::BuildDisplayGraphPlanInput(
    const GfxRenderingAPIVulkan& r, const VulkanDisplayGraphInvocation& run) {
    const Tavro::GraphicsSettings& settings = r.mFrameSettings->settings;
    const Tavro::EffectsSettings& effects = settings.Effects;
    const auto flag = [](bool value) -> std::uint8_t { return value ? 1 : 0; };
    Tavro::DisplayEffectPlanInput input;
    input.direct_presentation = flag(run.overlayPresentation);
    // With any other composition state the scene_image field keeps its default, whatever the two
    // scene flags of the image say.
    if (run.image.composition_state == 1) {
        input.scene_image = flag(run.image.scene_composed || run.image.scene_fully_resolved);
    }
    input.camera_present = flag(run.camera.has_value());
    // Stricter than camera_present: a perspective can exist while its has_camera flag is false,
    // and then the plan has a camera without a valid view.
    input.camera_view_valid = flag(run.camera.has_value() && run.camera->has_camera);
    input.smaa_available = flag(r.mPasses->mSmaa1x.Available());
    input.force_taa = flag(EnvironmentIsOne("TAVRO_GRAPHICS_TAA"));
    input.force_motion = flag(EnvironmentIsOne("TAVRO_GRAPHICS_MOTION"));
    input.ambient_occlusion_mode = effects.AO.Mode;
    // MXAO options count only while MXAO is both selected and available. Settings left over from
    // it therefore do not make the plan ask for history or geometry normals under another
    // occlusion mode.
    const bool mxao = effects.AO.Mode == Tavro::AmbientOcclusionMode::MXAO && r.mPasses->mMxao.Available();
    input.mxao_temporal = flag(mxao && effects.AO.Mxao.Temporal);
    // Debug views 11 and 12 request geometry normals even when the configured normal source is a
    // different one.
    input.mxao_geometry_normals =
        flag(mxao && (effects.AO.Mxao.Normals == Tavro::MxaoNormalSource::Geometry || effects.AO.MxaoDebugView == 11 ||
                      effects.AO.MxaoDebugView == 12));
    input.reflection_mode = run.reflectionMode;
    const bool screenSpaceGi = effects.GlobalIllumination.Mode == Tavro::GlobalIlluminationMode::ScreenSpaceGI;
    // Being selected and being ready are reported separately: this needs the provider's successful
    // Prepare as well, while screen_space_global_illumination below reflects the setting alone.
    input.global_illumination_available = flag(screenSpaceGi && run.giProviderReady);
    input.global_illumination_specular = flag(effects.GlobalIllumination.Specular);
    input.screen_space_global_illumination = flag(screenSpaceGi);
    input.toon_mode = effects.Toon.Mode;
    input.toon_outline = flag(effects.Toon.OutlineEnabled);
    input.antialiasing_mode = settings.AA.Mode;
    input.upscaler_provider = settings.AA.Upscaler.Provider;
    // Each provider has its own availability test, and a provider without a case here counts as
    // unavailable.
    switch (settings.AA.Upscaler.Provider) {
        case Tavro::UpscalerProvider::DLSS:
            input.upscaler_available = flag(r.mPasses->mUpscaler.DlssAvailable());
            break;
        case Tavro::UpscalerProvider::FSR: input.upscaler_available = flag(r.mPasses->mUpscaler.FsrAvailable()); break;
        case Tavro::UpscalerProvider::NIS: input.upscaler_available = flag(r.mPasses->mUpscaler.Available()); break;
        default: input.upscaler_available = 0; break;
    }
    // When this callback is set its answer replaces the result of the switch, including for
    // providers that fell into the default case.
    if (r.mDisplayPath->mUpscalerAvailability) {
        input.upscaler_available = flag(r.mDisplayPath->mUpscalerAvailability(settings.AA.Upscaler.Provider));
    }
    input.guide_diagnostic_view = flag(GuideDiagnosticViewRequested());
    input.copy_destination = flag(run.CopyPath());
    // The order of the tests matters, since the null test protects the read of the target's key.
    // Temporal work on a copy is allowed only before the UI is composed and only for the target
    // that the stored anti-aliasing belongs to.
    input.copy_temporal_allowed = flag(run.CopyPath() && run.preUiComposition && run.foundTarget != nullptr &&
                                       r.mDisplayPath->mDisplayEffectResults.AntiAliasingBelongsTo(
                                           run.view.target_namespace, run.foundTarget->key.color_physical_address));
    input.scene_fully_resolved = flag(run.image.scene_fully_resolved);
    input.scene_target_color_available = flag(run.beforeUi != nullptr);
    input.composition_purpose = r.mPicaCompositionSchedule->Purpose();
    return input;
}

// Handles both destinations: scanout to the swapchain and the copy path, which branches off after
// the shared preparation and returns the result of its own finishing step. A scanout returns true.
// An inactive frame, an invalid graph, a failed required binding or a rejected outcome throws.
bool GfxRenderingAPIVulkan::ExecuteNativePicaDisplayGraph(const Renderer3ds::PicaDisplayTransferView& view,
                                                          const NativePicaDisplayImage& image,
                                                          NativePicaRenderTarget* target,
                                                          GpuTextureCopySourceImport* copyImport, std::string* error,
                                                          bool preUiComposition) {
    if (!mFrame->mFrameActive) throw std::runtime_error("display effect graph requires an active frame");
    VulkanDisplayGraphInvocation run(view, image, copyImport, error, preUiComposition);
    run.commandBuffer = mFrame->CommandBuffer();
    mGpuProfiler->Mark(mFrame->Slot(), "display_graph", run.commandBuffer);
    const Tavro::GlobalIlluminationSettings& gi = mFrameSettings->settings.Effects.GlobalIllumination;
    run.giSources = Tavro::ResolveGlobalIlluminationSources(gi);

    if (run.CopyPath()) {
        // A copy works on the target given by the caller, whereas a scanout looks one up by
        // namespace and output address. Either can yield null, and the code below then runs
        // without target-bound passes.
        run.foundTarget = target;
    } else {
        run.foundTarget = mPicaTargets->DisplayDepthTarget({view.target_namespace, view.output_physical_address});
    }
    // A host frame between two guest frames has no temporal sample of its own and shows the last sampled
    // picture again, drawn under that frame's camera: the title's latest one differs from it (it is not
    // fitted to the target's draws). A renderer that is never given samples repeats nothing.
    if (mPicaScene->mSceneFrames[0].TemporalSample().Available()) {
        mDisplayPath->mSampledPictureFrame = mFrame->mFrameCounter;
    }
    // Zero means no frame has been sampled yet. If frame 40 was sampled and frame 41 has no
    // sample, the stored value stays 40, the picture counts as repeated and the camera of frame 40
    // is used. A sample in frame 41 would have moved the value to 41 and made this false.
    run.pictureRepeated =
        mDisplayPath->mSampledPictureFrame != 0 && mDisplayPath->mSampledPictureFrame != mFrame->mFrameCounter;
    run.camera = SamplePerspective(run.foundTarget, run.pictureRepeated ? mDisplayPath->mSampledPictureFrame
                                                                        : mFrame->mFrameCounter);
    // Has to come after the camera is sampled and before the table binding and the temporal input
    // below, which both read this scene view.
    mDisplayPath->mNativeSceneView.Publish(mFrame->mFrameCounter, mPicaScene->mSceneFrames[0], run.camera);
    if (!run.CopyPath()) {
        run.overlayPresentation = view.presentation_mode == static_cast<Renderer3ds::PicaPresentationMode>(1);
    }
    // A scanout over the image's contents needs a waiting clear recorded first.
    if (run.overlayPresentation) RecordPendingSwapchainClear();
    // The graph records image barriers, which Vulkan restricts inside a render pass, so passes
    // still open are closed before any stage is recorded.
    EndNativePicaAndLegacyPasses();

    if (!run.CopyPath()) {
        // Only a scanout draws to the swapchain, so the copy path takes neither the pipeline nor a
        // descriptor set.
        CreateNativePicaScanoutPipeline();
        run.scanoutSet = AllocateNativePicaScanoutDescriptorSet();
        NativePicaDisplayImage* before =
            mPicaTargets->FindSceneBeforeUiImage(1, {view.target_namespace, view.output_physical_address});
        // The picture from before the UI is used only if this image had one copied, it has been
        // initialized and its size matches. The size test matters because it is later bound with
        // the display image's width and height.
        if (image.scene_before_ui_copied && before != nullptr && before->initialized && before->width == image.width &&
            before->height == image.height) {
            run.beforeUi = before;
        }
    }

    // Needs the target and camera found above, and its mode goes into the plan input below.
    const Renderer3ds::PicaReflectionChoice reflections =
        VulkanDisplayGraphSteps::DisplayGraphReflectionMode(*mDisplayPath, *mFrame, *mFrameSettings, run);
    run.reflectionMode = reflections.mode;
    run.waterMap = reflections.map;
    // The ripples of this frame's water draws; older rings belong to water no longer drawn.
    if (mPicaGeometry->mWaterRippleFrame == mFrame->mFrameCounter) run.waterRings = mPicaGeometry->mPublishedWaterRings.data();
    // Transfers without the scene's target say nothing about its surfaces.
    if (run.foundTarget != nullptr) {
        VulkanDisplayGraphSteps::PublishReflectionSkip(*mDisplayPath, reflections.skip);
        VulkanDisplayGraphSteps::PublishFieldOfViewNote(*mDisplayPath, *mFrame, *mFrameSettings, *run.foundTarget);
    }
    // GTAO's nearest depth goes back to the host through one small buffer per frame slot.
    if (mFrameSettings->settings.Effects.AO.Mode == Tavro::AmbientOcclusionMode::GTAO) {
        // One buffer per frame slot keeps the host from reading a value that another frame in
        // flight is still writing. It is created on the first GTAO frame of a slot and then
        // reused.
        VulkanDisplayPathState::NearestDepthReadback& readback = mDisplayPath->mNearestDepthReadbacks[mFrame->Slot()];
        if (readback.buffer.buffer == VK_NULL_HANDLE) {
            // The coherent flag is kept with the buffer because the later read needs it to decide
            // whether the mapped memory must be invalidated.
            readback.buffer = CreateReadbackBuffer(2 * sizeof(float), &readback.coherent);
        }
    }
    // The screen-space provider is asked only in its own mode; its status publication comes with the GI pass.
    if (gi.Mode == Tavro::GlobalIlluminationMode::ScreenSpaceGI) {
        // An installed port takes the place of the built-in provider. In both cases the result of
        // Prepare is what lets the plan treat global illumination as available.
        Renderer3ds::PicaScreenSpaceGiPort* port = mDisplayPath->mScreenSpaceGiPort;
        run.giProviderReady = port != nullptr ? port->Prepare() : mPasses->mScreenSpaceGi.Prepare();
    }
    // Every invocation publishes, so leaving the screen-space mode is published too.
    PublishGlobalIlluminationStatus(gi.Mode);
    const Tavro::DisplayEffectPlanInput input = VulkanDisplayGraphSteps::BuildDisplayGraphPlanInput(*this, run);
    // Kept on the invocation so that the stages follow the same answer the planner was given.
    run.copyAntiAliasingAllowed = input.copy_temporal_allowed != 0;
    run.plan = Tavro::BuildDisplayEffectPlan(input);
    // Each plan is stored under its pass's enum value, so a stage finds its barriers by pass and
    // not by its position in this list.
    for (const Pass pass : kBarrierPlanOrder) {
        run.barrierPlans[static_cast<std::size_t>(pass)] =
            Tavro::BuildEffectPassBarrierPlan(run.plan.graph, Tavro::DisplayEffectPassName(pass));
    }
    // An invalid graph stops here, before attachments are prepared, transient images are allocated
    // or any stage is recorded.
    if (!run.plan.graph.error.empty()) {
        throw std::runtime_error("display effect graph is invalid: " + run.plan.graph.error);
    }
    // Built from the finished plan, because the outcomes recorded after the stages are checked
    // against it.
    run.ledger = Tavro::DisplayEffectExecutionLedger(run.plan);
    // The diagnostics take 32-bit counts, and saturating keeps a huge value recognisable:
    // 0x100000005 becomes 0xFFFFFFFF, where a plain cast would give 5.
    const auto clamp32 = [](std::uint64_t value) {
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, 0xFFFFFFFFu));
    };
    mDiagnostics->RecordEffectGraph(clamp32(run.plan.graph.passes.size()), clamp32(run.plan.graph.lifetimes.size()),
                                    clamp32(run.plan.DeclaredBindingCount()), clamp32(run.plan.graph.barriers.size()));

    // Only a target whose attachments were prepared takes part; without one every target-bound pass is off.
    const bool wantsTarget = run.CopyPath() ? run.foundTarget != nullptr : ReadsTargetAttachments(run.plan.graph);
    // foundTarget is what the lookup gave, while target is set only once its attachments are
    // prepared. Extents, bindings and temporal history use target; the notes and the anti-aliasing
    // ownership test can still use foundTarget when target stays null.
    if (wantsTarget && run.foundTarget != nullptr && run.foundTarget->depth.view != VK_NULL_HANDLE) {
        PrepareNativePicaTargetAttachments(*run.foundTarget);
        run.target = run.foundTarget;
    }

    // Transient images of the enabled passes.
    std::optional<Renderer3ds::PicaImageExtent> targetExtent;
    if (run.target != nullptr) targetExtent = Renderer3ds::PicaImageExtent{run.target->width, run.target->height};
    // The extents come from the target if there is one, the display image and the upscaler
    // quality. They are resolved first because the transient requests are sized from them.
    run.extents = Renderer3ds::ResolvePicaDisplayGraphExtents(run.plan, targetExtent, {image.width, image.height},
                                                              mFrameSettings->settings.AA.Upscaler.Quality);
    const std::vector<Tavro::EffectTransientImageRequirement> requests =
        Renderer3ds::BuildPicaDisplayGraphTransientRequests(run.plan, targetExtent, run.extents);
    if (!requests.empty()) {
        const Tavro::EffectTransientAllocationPlan allocation =
            Tavro::BuildEffectTransientAllocationPlan(run.plan.graph, requests);
        // Recorded commands may still refer to the current images, so that work is completed
        // first, then the passes let go of their resources, and only then is the arena configured
        // anew. Another order could leave commands or passes holding images that no longer exist.
        if (mPasses->mTransientImageArena.ReplacesConfigurationFor(allocation)) {
            if (!mNriInterop.CompleteRecordedWork()) {
                throw std::runtime_error("effect graph image clients: recorded work did not complete");
            }
            ReleaseEffectGraphImageClients();
        }
        const bool configured = mPasses->mTransientImageArena.Configure(allocation);
        const Tavro::NriEffectGraphTransientImageArenaStats stats = mPasses->mTransientImageArena.Stats();
        mDiagnostics->RecordEffectTransientImageArena(allocation.Summary(), configured, stats.lastSlotsAllocated,
                                                      stats.lastConfigureReused);
        // An installed lookup callback supplies the images even when the arena could not be
        // configured. Without either, the transient entries keep their initial values.
        if (configured || mDisplayPath->mTransientLookup) {
            for (const R resource : kTransientLookups) {
                const bool requested =
                    std::any_of(requests.begin(), requests.end(),
                                [&](const Tavro::EffectTransientImageRequirement& r) { return r.resource == resource; });
                // The secondary GI output is looked up only if the plan requested it; the other
                // resources in the list are looked up regardless.
                if (resource == R::GlobalIlluminationSecondaryOutput && !requested) continue;
                run.transients[static_cast<std::size_t>(resource)] = mDisplayPath->mTransientLookup
                                                                         ? mDisplayPath->mTransientLookup(resource)
                                                                         : mPasses->mTransientImageArena.Find(resource);
            }
        }
    }

    // Completeness starts as true and is lost by the first guide that the Guides pass reads but
    // the target lacks. Guides that are only written do not count. A missing guide does not throw;
    // it affects the outcomes recorded for Guides and Outline.
    if (run.target != nullptr && run.plan.Enabled(Pass::Guides)) {
        run.guidesComplete = true;
        for (const Tavro::EffectResourceUse& use : run.plan.Bindings(Pass::Guides)) {
            if (!Tavro::EffectAccessReads(use.access)) continue;
            for (const GuideBinding& guide : kGuideBindings) {
                if (guide.resource == use.resource && (run.target->*guide.slot).image == VK_NULL_HANDLE) {
                    run.guidesComplete = false;
                }
            }
        }
    }

    // A rejected binding is treated as fatal, so optional resources are filtered by the callers
    // before they get here. Each binding carries the current frame number.
    const auto bind = [&](R resource, VkImage bound, VkImageView boundView, VkFormat format, std::uint32_t width,
                          std::uint32_t height, Tavro::SceneColorEncoding encoding) {
        if (!run.table.BindImage(resource, Handle(bound), Handle(boundView), width, height,
                                 static_cast<std::uint32_t>(format), mFrame->mFrameCounter, encoding)) {
            throw std::runtime_error("display effect resource binding is incomplete");
        }
    };
    // The UNORM format makes Vulkan return the stored values unconverted, so the sRGB encoding has
    // to be stated separately for passes that need linear colour.
    bind(R::DisplayColor, image.slot.image, image.slot.view, VK_FORMAT_R8G8B8A8_UNORM, image.width, image.height,
         Tavro::SceneColorEncoding::Srgb);
    if (run.beforeUi != nullptr) {
        bind(R::SceneTargetColor, run.beforeUi->slot.image, run.beforeUi->slot.view, VK_FORMAT_R8G8B8A8_UNORM,
             image.width, image.height, Tavro::SceneColorEncoding::Srgb);
    }
    // Images and views are separate arrays indexed by the same acquired image, so both are
    // checked. An index out of range leaves the presentation target unbound and does not throw.
    if (mFrame->mAcquiredImageIndex < mSwapchainState->mSwapchainImages.size() &&
        mFrame->mAcquiredImageIndex < mSwapchainState->mSwapchainImageViews.size()) {
        bind(R::PresentationTarget, mSwapchainState->mSwapchainImages[mFrame->mAcquiredImageIndex],
             mSwapchainState->mSwapchainImageViews[mFrame->mAcquiredImageIndex], mSwapchainState->Format(),
             mSwapchainState->Extent().width, mSwapchainState->Extent().height, Tavro::SceneColorEncoding{});
    }
    // An inactive scene frame or a frame id of 0 simply leaves the resource unbound; only a failed
    // bind of a usable frame throws. The scene view below follows the same pattern.
    if (mPicaScene->mSceneFrames[0].Active() && mPicaScene->mSceneFrames[0].FrameId() != 0 &&
        !run.table.BindSemanticObject(R::SceneFrame, &mPicaScene->mSceneFrames[0], sizeof(mPicaScene->mSceneFrames[0]),
                                      mPicaScene->mSceneFrames[0].FrameId())) {
        throw std::runtime_error("display effect semantic object binding is incomplete");
    }
    if (mDisplayPath->mNativeSceneView.Active() &&
        !run.table.BindSemanticObject(R::SceneView, &mDisplayPath->mNativeSceneView, sizeof(mDisplayPath->mNativeSceneView),
                                      mDisplayPath->mNativeSceneView.Generation())) {
        throw std::runtime_error("display effect semantic object binding is incomplete");
    }
    if (run.target != nullptr) {
        bind(R::SceneDepth, run.target->depth.image, run.target->depth.view, mSwapchainState->DepthFormat(),
             run.target->width, run.target->height, Tavro::SceneColorEncoding{});
        for (const GuideBinding& guide : kGuideBindings) {
            const Renderer3ds::NativePicaImageSlot& slot = run.target->*guide.slot;
            // A guide needs both image and view to be bound. One that lacks either is skipped, so
            // targets without the full set of guides still work for the other passes.
            if (slot.image == VK_NULL_HANDLE || slot.view == VK_NULL_HANDLE) continue;
            bind(guide.resource, slot.image, slot.view, guide.format, run.target->width, run.target->height,
                 Tavro::SceneColorEncoding{});
        }
    }

    // Temporal history needs a prepared target and a camera that the plan accepted. Without them
    // temporalViewValid is not set here.
    if (run.target != nullptr && run.plan.scene_camera_valid && run.camera.has_value()) {
        Tavro::TemporalViewInput temporal;
        // The key combines the namespace with the colour and depth addresses, so targets that
        // share a colour address but differ in depth are told apart.
        temporal.key = {run.target->key.render_target_namespace, run.target->key.color_physical_address,
                        run.target->key.depth_physical_address};
        temporal.frame = mFrame->mFrameCounter;
        const Renderer3ds::PicaFrameTemporalSample& sample = mDisplayPath->mNativeSceneView.TemporalSample();
        // The history spans the session's interpolation epoch; every frame has a sequence of its own.
        temporal.sample_source = sample.Available() ? sample.historyEpoch : 0;
        temporal.width = run.target->width;
        temporal.height = run.target->height;
        temporal.projection = run.camera->projection;
        temporal.world_to_clip = run.camera->world_to_clip;
        temporal.eye = run.camera->eye;
        temporal.target = run.camera->target;
        // Converts jitter from target pixels to texture coordinates: 0.25 pixels on a target 400
        // wide gives 0.000625. The lower bound of 1 avoids a division by zero.
        temporal.jitter_uv = {mFrameSettings->jitter[0] / static_cast<float>(std::max(run.target->width, 1u)),
                              mFrameSettings->jitter[1] / static_cast<float>(std::max(run.target->height, 1u))};
        // Tells the history that this frame shows the last sampled picture again, under that
        // frame's camera.
        temporal.picture_repeated = run.pictureRepeated;
        run.stages.temporalView = mPasses->mTemporalHistory.Prepare(temporal);
        // Set together with temporalView, so the stages can tell a prepared state from the default
        // one.
        run.stages.flags.temporalViewValid = true;
        const Tavro::TemporalViewState& state = run.stages.temporalView;
        mDiagnostics->RecordTemporalHistory(state.history_valid, state.history_reset,
                                            static_cast<std::uint32_t>(state.reset_reason));
    }

    if (run.CopyPath()) {
        // The target's colour image changes state before the stages run, a step that belongs to
        // the copy path alone.
        VulkanDisplayGraphSteps::TransitionCopyPathTargetColor(run, true);
        VulkanDisplayGraphSteps::RunDisplayGraphStages(VulkanDisplayGraphSteps::DisplayGraphPorts(*this), run);
        // The copy path leaves here, so the scanout bookkeeping below, such as the last presented
        // transfer and the scanout flag of the frame, is not touched by a copy.
        return VulkanDisplayGraphSteps::FinishNativePicaCopyComposition(*this, run);
    }
    VulkanDisplayGraphSteps::RunDisplayGraphStages(VulkanDisplayGraphSteps::DisplayGraphPorts(*this), run);
    // The composite is rebound and the upscaler fallback run between the stages and the scanout,
    // so the scanout sees the final stage records. Outcomes follow once the scanout is recorded,
    // and the guides go back to their attachment state last.
    VulkanDisplayGraphSteps::RebindDisplayGraphComposite(*mDisplayPath, *mFrame, *mPasses, run);
    VulkanDisplayGraphSteps::RunDisplayGraphUpscalerFallback(*this, run);
    VulkanDisplayGraphSteps::ScanOutNativePicaDisplayGraph(*this, run);
    VulkanDisplayGraphSteps::RecordDisplayGraphOutcomes(*mDisplayPath, *mFrame, *mGpuProfiler, run);
    // Taken after the outcomes are recorded; an earlier summary would miss them.
    mDisplayPath->mLastDisplayGraphSummary = run.ledger.Summary();
    mDiagnostics->RecordDisplayEffectGraphExecution(mDisplayPath->mLastDisplayGraphSummary);
    VulkanDisplayGraphSteps::ReturnDisplayGraphGuides(*mDiagnostics, run);

    // An overlay is drawn over what the image already holds, so it does not replace the transfer
    // remembered as the last one presented.
    if (!run.overlayPresentation) mDisplayPath->mLastPresentedTransfer = view;
    // The scanout cleared and drew the whole image, so an earlier framebuffer clear would not show.
    if (!run.overlayPresentation) mFrame->mSwapchainClear = VulkanFrameRecording::SwapchainClear::None;
    // Set after the outcomes are recorded, because the Guides outcome reads this flag. During the
    // first successful run it still sees false.
    mDisplayPath->mDisplayGraphHasRun = true;
    mDisplayPath->mDisplayGraphRanThisFrame = true;
    mFrame->mScanoutProducedThisFrame = true;
    // The scanout facts are worked out again for the anti-aliasing entry alone. The guide state
    // mask in them is already zero, since the guides were returned above.
    mDiagnostics->RecordDisplayTransfer(
        true, VulkanDisplayGraphSteps::DisplayGraphScanoutFacts(*this, run).transferAntiAliasing,
        static_cast<std::uint32_t>(mPicaTargets->mNativePicaSampleCount));
    return true;
}

// Condenses the stage records and flags into what the scanout needs to know: which stage supplies
// the picture and which effects are bound. It only reads the invocation, so it can be called more
// than once.
Renderer3ds::PicaScanoutFacts VulkanDisplayGraphSteps::DisplayGraphScanoutFacts(
    const GfxRenderingAPIVulkan& r, const VulkanDisplayGraphInvocation& run) {
    const Renderer3ds::PicaDisplayStageFlags& flags = run.stages.flags;
    Renderer3ds::PicaPictureSourceInput picture;
    if (flags.smaaBound) picture.smaa = run.stages[Pass::SMAA];
    if (flags.upscalerBound) {
        // Two passes share the one upscaler entry. The temporal upscaler wins if its record is
        // bound; otherwise the NIS record is used.
        picture.upscaler = run.stages[run.stages[Pass::TemporalUpscaler].bound ? Pass::TemporalUpscaler : Pass::NIS];
    }
    if (flags.temporalAaBound) picture.temporalAa = run.stages[Pass::TAA];
    // The flags have the last word over the bound state copied from the records. A stage whose
    // flag is false stays unbound here even if its record says otherwise.
    picture.smaa.bound = flags.smaaBound;
    picture.upscaler.bound = flags.upscalerBound;
    picture.temporalAa.bound = flags.temporalAaBound;
    picture.compositeRanHere = flags.compositeRan;
    Renderer3ds::PicaScanoutFactsInput input;
    input.picture = Renderer3ds::PicaDisplayPictureSource(picture);
    input.smaaEnabled = run.plan.Enabled(Pass::SMAA);
    // Taken from the setting and not from the plan, unlike SMAA, which has a pass whose enabled
    // state is asked above.
    input.fxaaFrame = r.mFrameSettings->settings.AA.Mode == Tavro::AntiAliasingMode::FXAA;
    input.temporalAaBound = flags.temporalAaBound;
    input.temporalUpscalerBound = flags.temporalUpscalerBound;
    input.ambientOcclusionBound = flags.ambientOcclusionBound;
    input.compositeRanHere = flags.compositeRan;
    input.guideStateMask = run.guideStateMask;
    return Renderer3ds::PicaDisplayScanoutFacts(input);
}

// Reports what became of the passes once their records are final. The ledger checks each outcome
// against the plan, so this must follow the stages, and on a scanout the drawing itself.
void VulkanDisplayGraphSteps::RecordDisplayGraphOutcomes(const VulkanDisplayPathState& displayPath,
                                                         const VulkanFrameRecording& frameRecording,
                                                         TavroVulkanGpuProfiler& profiler,
                                                         VulkanDisplayGraphInvocation& run) {
    const auto record = [&](Pass pass, Outcome outcome) {
        const std::string_view name = Tavro::DisplayEffectPassName(pass);
        run.trace.Mark(name);
        // The pass-name table's zero-terminated literal outlives the slot's read-back.
        profiler.MarkCompleted(frameRecording.Slot(), name.data(), run.commandBuffer);
        // Trace and profiler marks are made for disabled passes too, while the ledger receives
        // only enabled ones. A refusal means that plan and execution disagree, and it throws.
        if (run.plan.Enabled(pass) && !run.ledger.Record(pass, outcome)) {
            throw std::runtime_error("display effect execution ledger rejected " + std::string(name));
        }
    };
    // The guides have no stage record, so their outcome is derived from the path, the target,
    // their completeness and whether the graph has run before.
    record(Pass::Guides, Renderer3ds::PicaDisplayGuidesOutcome({run.CopyPath(), run.target != nullptr,
                                                                run.guidesComplete, displayPath.mDisplayGraphHasRun}));
    for (const Pass pass : kStagePasses) record(pass, Renderer3ds::PicaDisplayStageOutcome(run.stages[pass]));
    if (run.plan.Enabled(Pass::Outline)) {
        const Renderer3ds::PicaDisplayStageRecord& smaa = run.stages[Pass::SMAA];
        Renderer3ds::PicaDisplayOutlineInput outline;
        outline.copyPath = run.CopyPath();
        outline.targetPresent = run.target != nullptr;
        outline.guidesComplete = run.guidesComplete;
        outline.compositeRanHere = run.stages.flags.compositeRan;
        // All three conditions are needed: SMAA supplies the picture, its result is reused, and
        // that result was made from the composite. The outline may then already be part of the
        // picture although the composite did not run in this call.
        outline.pictureIsEarlierSmaaWithComposite = run.stages.flags.smaaBound && smaa.reused && smaa.compositeWasSource;
        outline.scanoutAppliesOutline = true;
        record(Pass::Outline, Renderer3ds::PicaDisplayOutlineOutcome(outline));
    }
    // Executed is recorded without asking a stage record, which holds because the scanout has been
    // drawn by the time this function is called for it.
    if (!run.CopyPath()) record(Pass::Scanout, Outcome::Executed);
}

// Records guide transitions in either direction and keeps guideStateMask in step with them. A set
// with unresolved or missing barriers throws before the mask changes, so the mask does not claim a
// transition that was not recorded.
void VulkanDisplayGraphSteps::RecordDisplayGraphGuideBarriers(TavroVulkanDiagnostics& diagnostics,
                                                              const Tavro::PicaGuideBarrierSet& barriers,
                                                              VulkanDisplayGraphInvocation& run) {
    if (barriers.unresolved_count != 0 || barriers.barrier_count != barriers.requested_count) {
        throw std::runtime_error("display effect graph has unresolved PICA guide barriers");
    }
    // The exclusive or flips the guides in the set: with mask 0b011, a set covering 0b001 leaves
    // 0b010. The same line therefore serves both for leaving the attachment state and for
    // returning to it, provided each set covers only guides that really change.
    run.guideStateMask ^= barriers.resource_mask;
    diagnostics.RecordEffectGraphGuideImageBarriers(barriers.barrier_count);
    // An empty set has been counted in the diagnostics, but there is no Vulkan command to record
    // for it.
    if (barriers.barrier_count == 0) return;
    vkCmdPipelineBarrier(run.commandBuffer, barriers.src_stage_mask, barriers.dst_stage_mask, 0, 0, nullptr, 0,
                         nullptr, barriers.barrier_count, barriers.barriers.data());
}

// Builds attachment barriers for exactly the guides whose bits are set, so guides that were not
// moved get no barrier. With an empty mask it does nothing, which makes a second call harmless.
void VulkanDisplayGraphSteps::ReturnDisplayGraphGuides(TavroVulkanDiagnostics& diagnostics,
                                                       VulkanDisplayGraphInvocation& run) {
    if (run.guideStateMask == 0) return;
    const std::uint64_t mask = run.guideStateMask;
    RecordDisplayGraphGuideBarriers(diagnostics, Tavro::BuildPicaGuideAttachmentBarriers(run.table, mask), run);
    run.guideStateMask = 0;
}

// Called while the arena is about to be replaced, after the recorded work has completed, because
// the passes drop images that those commands could still use.
void GfxRenderingAPIVulkan::ReleaseEffectGraphImageClients() {
    VulkanDisplayGraphSteps::InvalidateEffectScreenResources(*mDisplayPath, *mFrameSettings, *mPasses, *mSceneSurfaces);
}

// The one list of clients of screen-sized and transient images, for a reconfigured arena and a render-target
// reset alike. Each published surface is retired before the pass that made it drops its images.
void VulkanDisplayGraphSteps::InvalidateEffectScreenResources(VulkanDisplayPathState& displayPath,
                                                              FrameSettingsStep& frameSettings,
                                                              VulkanEffectPasses& effectPasses,
                                                              Tavro::SceneSurfaceRegistry& sceneSurfaces) {
    // The stored results refer to surfaces made by the passes below, so both are cleared in the
    // same call; clearing only the passes would leave results that name images already gone.
    Renderer3ds::DisplayEffectFrameResults& results = displayPath.mDisplayEffectResults;
    effectPasses.mAmbientOcclusion.InvalidateScreenResources();
    effectPasses.mCacao.InvalidateScreenResources();
    effectPasses.mMxao.InvalidateScreenResources();
    effectPasses.mHiZDepthPyramid.InvalidateScreenResources();
    effectPasses.mFidelityFxSssr.InvalidateScreenResources();
    effectPasses.mBrixelizerGi.InvalidateScreenResources();
    effectPasses.mScreenSpaceGi.InvalidateScreenResources();
    effectPasses.mReflectionMaterialResolve.InvalidateScreenResources();
    effectPasses.mReflectionIbl.InvalidateScreenResources();
    effectPasses.mLinearSceneColor.InvalidateScreenResources();
    // The reflection surface is retired before mHiZReflection drops its images. Keep a new Retire
    // call ahead of the matching InvalidateScreenResources in the same way.
    results.reflections.surface.Retire(sceneSurfaces);
    effectPasses.mHiZReflection.InvalidateScreenResources();
    results.motionVectors.Retire(sceneSurfaces);
    effectPasses.mMotionVectors.InvalidateScreenResources();
    results.workingColor.surface.Retire(sceneSurfaces);
    effectPasses.mUpscaler.InvalidateScreenResources();
    effectPasses.mUpscalerGuides.InvalidateScreenResources();
    effectPasses.mNativeUiOverlay.InvalidateScreenResources();
    results.composite.surface.Retire(sceneSurfaces);
    effectPasses.mSceneComposite.InvalidateScreenResources();
    effectPasses.mSmaa1x.InvalidateScreenResources();
    effectPasses.mTransientImageArena.InvalidateScreenResources();
    results.temporalAa.surface.Retire(sceneSurfaces);
    effectPasses.mTemporalAa.InvalidateScreenResources();
    // These flags would otherwise let a later frame take a dropped history or output for a usable
    // one.
    results.temporalAa.history = false;
    results.ambientOcclusion.outputValid = false;
    results.hiZ.outputValid = false;
    // Temporal state is forgotten along with the images, so accumulation starts again from the
    // next frame and does not blend with pixels that no longer exist.
    frameSettings.ForgetTaaHistory();
    frameSettings.ambientOcclusionHistory = false;
    effectPasses.mTemporalHistory.Reset();
    frameSettings.temporalHistory = Renderer3ds::PicaTemporalHistory{};
}

// Gathers references to the renderer's parts for the stage runner, so nothing is copied and the
// renderer must outlive the result. The initializer is positional: its order has to follow the
// members of VulkanDisplayGraphPorts.
VulkanDisplayGraphPorts VulkanDisplayGraphSteps::DisplayGraphPorts(GfxRenderingAPIVulkan& r) {
    return {*r.mDiagnostics, *r.mDisplayPath, *r.mFrame,         *r.mFrameSettings, *r.mGpuProfiler,
            *r.mPasses,      r.mNriInterop,   *r.mSceneSurfaces, *r.mTextureTables, *r.mPicaScene};
}

}  // namespace Fast
