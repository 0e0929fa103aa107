/*
 * Runs one invocation of the display graph stage by stage, carries out the screen-space global
 * illumination stage, and reports that effect's status to the settings runtime. The stage loop
 * hands a pass either to a step installed in the display path or to the built-in method for it.
 * Stages share the invocation object: global illumination reads images through its resource table,
 * relies on flags and a temporal view that must be set before it starts, then binds its own output
 * and fills its record for later stages. Status publishing is a separate entry point that compares
 * against the last status kept in the display path.
 */
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>

#include "fast/backends/vulkan/display/gfx_vulkan_display_path_state.h"
#include "fast/backends/vulkan/display/gfx_vulkan_pica_display_graph.h"
#include "fast/backends/vulkan/display/gfx_vulkan_pica_display_stage_reads.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/passes/gfx_vulkan_effect_passes.h"
#include "fast/tavro/diagnostics/tavro_vulkan_gpu_profiler.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_scene_state.h"
#include "fast/tavro/effects/display/pica_guide_barriers.h"

namespace Fast {
namespace {

using Pass = Tavro::DisplayEffectPass;
using R = Tavro::EffectResource;

// The backend's screen-space provider with this invocation's command buffer, settings, output and plan.
class ProviderPort final : public Renderer3ds::PicaScreenSpaceGiPort {
public:
    // Keeps references to the settings, output and plan, so the object must not outlive the call
    // that builds it. The command buffer is a handle and is held by value.
    ProviderPort(Tavro::ScreenSpaceGiProvider& provider, VkCommandBuffer commandBuffer,
                 const Tavro::GlobalIlluminationSettings& settings,
                 const Tavro::NriEffectGraphTransientImageBinding& output, const Tavro::EffectPassBarrierPlan& plan)
        : provider_(provider), commandBuffer_(commandBuffer), settings_(settings), output_(output), plan_(plan) {}
    bool Prepare() override { return provider_.Prepare(); }
    bool KernelsReady() const override { return provider_.KernelsReady(); }
    // The stage logic passes only the frame. The command buffer, settings, output and barrier plan
    // come from the members, so a port that replaces this one needs to know nothing of them.
    bool Execute(const Tavro::ScreenSpaceGiFrame& frame) override {
        return provider_.Execute(commandBuffer_, frame, settings_, output_, plan_);
    }
    bool ClearOutput(const Tavro::ScreenSpaceGiFrame& frame) override {
        return provider_.ClearOutput(commandBuffer_, frame, settings_, output_, plan_);
    }
    void ResetHistory() override { provider_.ResetHistory(); }
    std::string LastError() const override { return provider_.LastError(); }
    Tavro::ScreenSpaceGiProviderStats Stats() const override { return provider_.Stats(); }

private:
    Tavro::ScreenSpaceGiProvider& provider_;
    VkCommandBuffer commandBuffer_;
    const Tavro::GlobalIlluminationSettings& settings_;
    const Tavro::NriEffectGraphTransientImageBinding& output_;
    const Tavro::EffectPassBarrierPlan& plan_;
};

// Turns the integer handle kept in a binding back into a view pointer. A null binding gives a null
// view instead of a dereference.
VkImageView_T* ViewOf(const Tavro::EffectResourceBinding* binding) {
    return binding != nullptr ? reinterpret_cast<VkImageView_T*>(binding->view) : nullptr;
}

// The stages in the order the graph runs them: the scene effects, then the composite, anti-aliasing and
// upscaling stages. A stage whose pass has not landed in this backend does nothing and stays
// not attempted unless a step stands in for it.
constexpr Pass kStageOrder[] = {Pass::Motion,      Pass::AmbientOcclusion, Pass::GlobalIllumination,
                                Pass::HiZ,         Pass::WorkingColor,     Pass::Reflections,
                                Pass::Composite,   Pass::TAA,              Pass::TemporalUpscaler,
                                Pass::NIS,         Pass::SMAA};

}  // namespace

// Walks the fixed order once per invocation. SMAA comes after the last mark in the loop, so its
// work falls outside the three groups marked here.
void VulkanDisplayGraphSteps::RunDisplayGraphStages(const VulkanDisplayGraphPorts& ports,
                                                    VulkanDisplayGraphInvocation& run) {
    for (const Pass pass : kStageOrder) {
        RunDisplayGraphStage(ports, pass, run);
        // Each stage group is marked as it ends, whether or not its passes ran this frame.
        if (pass == Pass::Reflections) run.trace.Mark("scene_effects");
        if (pass == Pass::TAA) run.trace.Mark("composite_taa");
        if (pass == Pass::NIS) run.trace.Mark("upscaler");
    }
}

void VulkanDisplayGraphSteps::RunDisplayGraphStage(const VulkanDisplayGraphPorts& ports, Pass pass,
                                                   VulkanDisplayGraphInvocation& run) {
    // The table is indexed by the numeric value of the pass, so it needs an entry for every pass
    // in the stage order. An installed step replaces the built-in method completely, because the
    // built-in calls are reached only when the entry is empty.
    const Renderer3ds::PicaDisplayStageStep& step = ports.displayPath.mStageSteps[static_cast<std::size_t>(pass)];
    if (!step) {
        if (pass == Pass::Motion) RunDisplayGraphMotion(ports, run);
        if (pass == Pass::GlobalIllumination) RunDisplayGraphGlobalIllumination(ports, run);
        if (pass == Pass::AmbientOcclusion) RunDisplayGraphAmbientOcclusion(ports, run);
        if (pass == Pass::HiZ) RunDisplayGraphHiZ(ports, run);
        if (pass == Pass::WorkingColor) RunDisplayGraphWorkingColor(ports, run);
        if (pass == Pass::Reflections) RunDisplayGraphReflections(ports, run);
        if (pass == Pass::Composite) RunDisplayGraphComposite(ports, run);
        if (pass == Pass::TAA) RunDisplayGraphTemporalAa(ports, run);
        if (pass == Pass::TemporalUpscaler) RunDisplayGraphTemporalUpscaler(ports, run);
        if (pass == Pass::NIS) RunDisplayGraphNis(ports, run);
        if (pass == Pass::SMAA) RunDisplayGraphSmaa(ports, run);
        return;
    }
    // The context refers to the invocation's own plan, table and stage records, which is how an
    // installed step can publish results to the stages after it. The rest is copied in for this
    // one call.
    Renderer3ds::PicaDisplayStageContext context{run.plan, run.table, run.stages};
    context.commandBuffer = run.commandBuffer;
    context.frameSlot = ports.frame.Slot();
    context.frameId = ports.frame.mFrameCounter;
    context.copyPath = run.CopyPath();
    context.targetPresent = run.target != nullptr;
    // Without a target the width and height keep their defaults, so a step has to check
    // targetPresent before it uses them.
    if (run.target != nullptr) {
        context.targetWidth = run.target->width;
        context.targetHeight = run.target->height;
    }
    step(context);
}

// Gathers the frame's inputs, lets the stage logic drive a port, then binds the output image. The
// stage still runs when its inputs are not ready, so that later stages find a bound output either
// way.
void VulkanDisplayGraphSteps::RunDisplayGraphGlobalIllumination(const VulkanDisplayGraphPorts& ports,
                                                                VulkanDisplayGraphInvocation& run) {
    const Tavro::GlobalIlluminationSettings& gi = ports.frameSettings.settings.Effects.GlobalIllumination;
    const Tavro::NriEffectGraphTransientImageBinding* output =
        run.transients[static_cast<std::size_t>(R::GlobalIlluminationOutput)];
    // Leaving here touches neither the table nor the stage record, so the output stays unbound.
    // The target test also protects the dereferences of run.target further down.
    if (output == nullptr || gi.Mode != Tavro::GlobalIlluminationMode::ScreenSpaceGI ||
        !run.plan.Enabled(Pass::GlobalIllumination) || run.target == nullptr) {
        return;
    }
    Renderer3ds::PicaDisplayStageFrame& stages = run.stages;
    const bool cameraValid = run.camera.has_value() && run.camera->has_camera;
    Renderer3ds::PicaScreenSpaceGiStageInput input;
    // All three conditions must hold. For example, a valid temporal view and bound motion vectors
    // with no camera still give false, and the guide views below are then left unset.
    input.inputsReady = stages.flags.temporalViewValid && stages.flags.motionVectorsBound && cameraValid;
    input.sceneIdentity = ports.scene.mSceneSourceIdentity;
    input.sources = run.giSources.Weights;
    input.workScale = gi.ScreenSpace.WorkScale;
    Tavro::ScreenSpaceGiFrame& frame = input.frame;
    frame.frame = ports.frame.mFrameCounter;
    frame.frameSlot = ports.frame.Slot();
    frame.targetKey = {run.target->key.render_target_namespace, run.target->key.color_physical_address,
                       run.target->key.depth_physical_address};
    frame.surfaceWidth = run.target->width;
    frame.surfaceHeight = run.target->height;
    frame.wBufferDepth = run.target->w_buffering;
    // Points into the invocation rather than copying the camera, and is null when has_camera is
    // false even if the optional holds a value.
    frame.camera = cameraValid ? &*run.camera : nullptr;
    frame.temporal = &stages.temporalView;
    // Gives 1 when bits 0 and 5 of the view flags are equal, and 0 when they differ. Flags of 0x00
    // or 0x21 give 1, while 0x01 or 0x20 give 0.
    frame.coordinates.value = (run.view.flags & 1u) == ((run.view.flags >> 5) & 1u) ? 1 : 0;
    frame.jitterUv = stages.temporalView.current_jitter_uv;

    const Tavro::EffectPassBarrierPlan& barriers = run.barrierPlans[static_cast<std::size_t>(Pass::GlobalIllumination)];
    // Resolving the reads throws if a declared one is missing, so it is attempted only when the
    // inputs are ready. A frame without them goes on to the stage logic instead of failing here.
    if (input.inputsReady) {
        const Tavro::EffectResourceReadSet reads =
            ValidatedDisplayStageReads(run.plan, run.table, ports.diagnostics, Pass::GlobalIllumination);
        const auto imageRead = [&](R resource) { return &RequiredDisplayStageImageRead(reads, resource); };
        const Tavro::EffectResourceBinding* depth = imageRead(R::SceneDepth);
        frame.guides.geometry = ViewOf(imageRead(R::GeometryGuide));
        frame.guides.surface = ViewOf(imageRead(R::DiffuseAlbedoGuide));
        frame.guides.motion = ViewOf(imageRead(R::MotionVectors));
        frame.guides.normal = ViewOf(imageRead(R::NormalGuide));
        // Depth goes through the provider, which supplies the view to sample from the image,
        // format and size. The other guides use the view already stored in their binding.
        frame.guides.depth = ports.passes.mScreenSpaceGi.SampledDepthView(reinterpret_cast<VkImage_T*>(depth->image),
                                                                          depth->format, depth->width, depth->height);
        if (const Tavro::CompiledEffectPass* pass = run.plan.FindPass(Pass::GlobalIllumination)) {
            // These barriers are recorded before the port runs, so that the guide images are in a
            // state for sampling when its commands read them.
            RecordDisplayGraphGuideBarriers(
                ports.diagnostics, Tavro::BuildPicaGuideSamplingBarriers(*pass, run.table, run.guideStateMask), run);
        }
    }

    // Built on the stack even if an installed port takes its place below. Everything it refers to
    // lives until this method returns, which is after the stage has run.
    ProviderPort provider(ports.passes.mScreenSpaceGi, run.commandBuffer, gi, *output, barriers);
    Renderer3ds::PicaScreenSpaceGiPort& port =
        ports.displayPath.mScreenSpaceGiPort != nullptr ? *ports.displayPath.mScreenSpaceGiPort : provider;
    ports.profiler.BeginScope(ports.frame.Slot(), Tavro::GpuProfileScope::GlobalIllumination, run.commandBuffer);
    const Renderer3ds::PicaScreenSpaceGiStageResult result = ports.displayPath.mScreenSpaceGiStage.Run(input, port);
    ports.profiler.EndScope(ports.frame.Slot(), Tavro::GpuProfileScope::GlobalIllumination, run.commandBuffer);
    for (const std::string& line : result.lines) std::fputs(line.c_str(), stderr);

    const Tavro::EffectPassBarrierExecution& transitions = ports.passes.mScreenSpaceGi.LastBarrierExecution();
    ports.diagnostics.RecordEffectGraphInternalImageTransitions(
        transitions.PlannedGraphTransitionCount(), transitions.EmittedGraphTransitionCount(),
        transitions.PlannedPrivateTransitionCount(), transitions.EmittedPrivateTransitionCount());
    Renderer3ds::PicaDisplayStageRecord& record = stages[Pass::GlobalIllumination];
    record.attempted = true;
    record.bound = true;
    record.placeholder = !result.executed;  // a cleared output stands in for the later stages
    record.format = VK_FORMAT_R16G16B16A16_SFLOAT;
    record.width = run.target->width;
    record.height = run.target->height;
    stages.flags.globalIlluminationExecuted = result.executed;
    // Binds the transient image under the current frame counter, with the same size and format as
    // the record. A refused binding throws, since later stages would otherwise look for an output
    // that is not there.
    if (!run.table.BindImage(R::GlobalIlluminationOutput, reinterpret_cast<std::uint64_t>(output->texture.image),
                             reinterpret_cast<std::uint64_t>(output->texture.sampledView), run.target->width,
                             run.target->height, VK_FORMAT_R16G16B16A16_SFLOAT, ports.frame.mFrameCounter,
                             Tavro::SceneColorEncoding{})) {
        throw std::runtime_error("display effect resource binding is incomplete");
    }
}

// Builds the status for the given mode and passes it on only when it differs from the last one, so
// repeated calls with an unchanged state neither log nor publish.
void GfxRenderingAPIVulkan::PublishGlobalIlluminationStatus(Tavro::GlobalIlluminationMode mode) {
    Tavro::GlobalIlluminationProviderStatus status;
    status.Mode = mode;
    const bool screenSpace = mode == Tavro::GlobalIlluminationMode::ScreenSpaceGI;
    // Availability and reason are asked for only in screen-space mode, from the installed port if
    // there is one and otherwise from the backend's provider. Other modes keep the defaults of the
    // status type.
    if (screenSpace) {
        const Renderer3ds::PicaScreenSpaceGiPort* port = mDisplayPath->mScreenSpaceGiPort;
        status.Available = port != nullptr ? port->KernelsReady() : mPasses->mScreenSpaceGi.KernelsReady();
        if (!status.Available) status.Reason = port != nullptr ? port->LastError() : mPasses->mScreenSpaceGi.LastError();
    }
    const std::optional<Tavro::GlobalIlluminationProviderStatus>& last = mDisplayPath->mLastGiStatus;
    // Mode, availability and reason must all match for the call to be dropped. If the kernels stay
    // unavailable but the error text changes, the new reason is still published.
    if (last.has_value() && last->Mode == status.Mode && last->Available == status.Available &&
        last->Reason == status.Reason) {
        return;
    }
    // The copy has to be stored before the status is moved into the runtime below. Storing it
    // afterwards would keep a moved-from reason, and the next comparison could go wrong.
    mDisplayPath->mLastGiStatus = status;
    if (screenSpace) {
        std::fprintf(stderr, "CORVANE_SCREEN_SPACE_GI ready=%d reason=\"%s\"\n", status.Available ? 1 : 0,
                     status.Reason.c_str());
    }
    Tavro::GraphicsSettingsRuntime::Instance().PublishGlobalIlluminationStatus(std::move(status));
}

}  // namespace Fast
