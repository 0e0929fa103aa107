#include "fast/backends/vulkan/display/gfx_vulkan_display_path_state.h"
#include "fast/backends/vulkan/display/gfx_vulkan_pica_display_graph.h"
#include "fast/backends/vulkan/display/gfx_vulkan_pica_display_stage_reads.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/passes/gfx_vulkan_effect_passes.h"
#include "fast/backends/vulkan_pica/pica_working_color_stage.h"
#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"
#include "fast/tavro/effects/display/pica_guide_barriers.h"
#include "fast/tavro/effects/post/linear_scene_color.h"
#include "fast/tavro/interop/scene_surface_registry.h"

namespace Fast {
namespace {

using Pass = Tavro::DisplayEffectPass;
using R = Tavro::EffectResource;

}  // namespace

// The linear working colour: the scene colour decoded into the RGBA16F image the temporal stages and
// SSSR read, or this frame's earlier one of the same target while its image still holds it.
void VulkanDisplayGraphSteps::RunDisplayGraphWorkingColor(const VulkanDisplayGraphPorts& ports,
                                                          VulkanDisplayGraphInvocation& run) {
    if (!run.plan.Enabled(Pass::WorkingColor)) return;
    Renderer3ds::DisplayEffectFrameResults::WorkingColor& result = ports.displayPath.mDisplayEffectResults.workingColor;
    Tavro::LinearSceneColorPass& pass = ports.passes.mLinearSceneColor;
    const Tavro::NriEffectGraphTransientImageBinding* output =
        run.transients[static_cast<std::size_t>(R::LinearWorkingColor)];
    // 255 stands for a resource without a transient binding, so the survival test below can be
    // asked without null checks.
    const auto slotOf = [&](R resource) -> std::uint8_t {
        const Tavro::NriEffectGraphTransientImageBinding* binding = run.transients[static_cast<std::size_t>(resource)];
        return binding != nullptr ? binding->slot : 255;
    };

    Renderer3ds::PicaWorkingColorStageInput input;
    input.enabled = true;
    input.targetPresent = run.target != nullptr;
    input.copyPath = run.CopyPath();
    input.nameSpace = run.view.target_namespace;
    input.colorAddress = run.target != nullptr ? run.target->key.color_physical_address : 0;
    input.passHasOutput = pass.OutputImage() != nullptr && pass.OutputView() != nullptr;
    input.outputSurvives = Renderer3ds::PicaTransientOutputSurvives(
        run.stages[Pass::Motion].RanHere(),
        {slotOf(R::LinearWorkingColor), slotOf(R::MotionVectors), slotOf(R::ReactiveMask)});
    // The choice rests on the stored result and this input alone; no commands have been recorded
    // yet.
    const Renderer3ds::PicaStageAction action = Renderer3ds::PicaWorkingColorStageAction(result, input);
    Renderer3ds::PicaDisplayStageRecord& record = run.stages[Pass::WorkingColor];

    if (action == Renderer3ds::PicaStageAction::Run) {
        const Tavro::EffectResourceReadSet reads =
            ValidatedDisplayStageReads(run.plan, run.table, ports.diagnostics, Pass::WorkingColor);
        const Tavro::EffectResourceBinding color = Renderer3ds::PicaStageColorRead(
            reads, run.plan.Bindings(Pass::WorkingColor), "working colour pass has no declared color input");
        const Tavro::LinearSceneColorPolicy policy = Tavro::BuildLinearSceneColorPolicy(color.encoding);
        // The barriers go into the command buffer before Execute, because the decode samples the
        // colour image they prepare.
        if (const Tavro::CompiledEffectPass* compiled = run.plan.FindPass(Pass::WorkingColor)) {
            RecordDisplayGraphGuideBarriers(
                ports.diagnostics, Tavro::BuildPicaGuideSamplingBarriers(*compiled, run.table, run.guideStateMask),
                run);
        }
        // Set before the outcome is known: a failed decode leaves a record that was attempted but
        // not bound by this step.
        record.attempted = true;
        // The chain stops at the first failure, so Execute is reached only with an output image, a
        // valid decode policy and a configured pass.
        const bool executed =
            output != nullptr && policy.valid && pass.Configure(*output) &&
            pass.Execute(run.commandBuffer, ports.frame.Slot(), reinterpret_cast<VkImage>(color.image), color.format,
                         color.width, color.height, policy.encoding,
                         run.barrierPlans[static_cast<std::size_t>(Pass::WorkingColor)]);
        // Returning here skips the publication, so the stored surface and producedThisFrame do not
        // claim a decode that failed.
        if (!executed) {
            BindDisplayStageStandIn(run.plan, run.table, Pass::WorkingColor, R::LinearWorkingColor,
                                    ports.frame.mFrameCounter);
            return;
        }
        const Tavro::EffectPassBarrierExecution& transitions = pass.LastBarrierExecution();
        ports.diagnostics.RecordEffectGraphInternalImageTransitions(
            transitions.PlannedGraphTransitionCount(), transitions.EmittedGraphTransitionCount(),
            transitions.PlannedPrivateTransitionCount(), transitions.EmittedPrivateTransitionCount());
        const Tavro::SceneSurfaceKey key =
            Renderer3ds::PicaWorkingColorSurfaceKey(input.nameSpace, input.colorAddress, input.copyPath);
        // A surface under another key is retired before its key is overwritten below, as the key
        // is needed to find it. With an equal key the new surface is published without retiring
        // the old one.
        if (result.surface.valid && !(result.surface.key == key)) result.surface.Retire(ports.sceneSurfaces);
        Tavro::SceneSurface surface;
        surface.key = key;
        surface.image = pass.OutputImage();
        surface.width = pass.Width();
        surface.height = pass.Height();
        surface.format = VK_FORMAT_R16G16B16A16_SFLOAT;
        surface.flag = 1;
        surface.encoding = static_cast<std::uint8_t>(Tavro::SceneColorEncoding::Linear);
        ports.sceneSurfaces.Publish(surface);
        result.surface = {key, true};
        result.producedThisFrame = true;
        ports.diagnostics.RecordLinearWorkingColor(policy.decode_srgb, pass.OutputOwnedByNri(),
                                                   pass.ComputeOwnedByNri(), pass.BarriersOwnedByNri());
    } else if (action == Renderer3ds::PicaStageAction::Skip) {
        BindDisplayStageStandIn(run.plan, run.table, Pass::WorkingColor, R::LinearWorkingColor,
                                ports.frame.mFrameCounter);
        return;
    }

    // Run and Reuse meet here. After a reuse the pass still holds the image, view and size of its
    // earlier decode, so the same getters serve both cases. A refused binding throws, since later
    // passes would read an incomplete table.
    if (!run.table.BindImage(R::LinearWorkingColor, reinterpret_cast<std::uint64_t>(pass.OutputImage()),
                             reinterpret_cast<std::uint64_t>(pass.OutputView()), pass.Width(), pass.Height(),
                             VK_FORMAT_R16G16B16A16_SFLOAT, ports.frame.mFrameCounter,
                             Tavro::SceneColorEncoding::Linear)) {
        throw std::runtime_error("display effect resource binding is incomplete");
    }
    record.bound = true;
    record.reused = action == Renderer3ds::PicaStageAction::Reuse;
    record.format = VK_FORMAT_R16G16B16A16_SFLOAT;
    record.width = pass.Width();
    record.height = pass.Height();
    record.encoding = Tavro::SceneColorEncoding::Linear;
}

}  // namespace Fast
