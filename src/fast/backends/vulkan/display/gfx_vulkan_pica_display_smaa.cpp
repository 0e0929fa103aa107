#include <stdexcept>

#include "fast/backends/vulkan/display/gfx_vulkan_display_path_state.h"
#include "fast/backends/vulkan/display/gfx_vulkan_pica_display_graph.h"
#include "fast/backends/vulkan/display/gfx_vulkan_pica_display_stage_reads.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/passes/gfx_vulkan_effect_passes.h"
#include "fast/backends/vulkan_pica/pica_smaa_stage.h"
#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"
#include "fast/tavro/diagnostics/tavro_vulkan_gpu_profiler.h"

namespace Fast {
namespace {

using Pass = Tavro::DisplayEffectPass;
using R = Tavro::EffectResource;

}  // namespace

// SMAA of the picture the earlier stages left, once per frame; a second transfer of the same output shows
// the stored result.
void VulkanDisplayGraphSteps::RunDisplayGraphSmaa(const VulkanDisplayGraphPorts& ports,
                                                  VulkanDisplayGraphInvocation& run) {
    if (!run.plan.Enabled(Pass::SMAA)) return;
    // A reference to state that outlives this invocation. The values written at the end of a
    // successful run are what the next call hands to the action rule.
    Renderer3ds::DisplayEffectFrameResults::Smaa& result = ports.displayPath.mDisplayEffectResults.smaa;
    Tavro::Smaa1xPass& pass = ports.passes.mSmaa1x;
    Renderer3ds::PicaDisplayStageFrame& stages = run.stages;
    Renderer3ds::PicaDisplayStageRecord& record = stages[Pass::SMAA];
    const auto transient = [&](R resource) { return run.transients[static_cast<std::size_t>(resource)]; };
    const auto slotOf = [&](R resource) -> std::uint8_t {
        // A resource without a transient image is reported as slot 255.
        return transient(resource) != nullptr ? transient(resource)->slot : 255;
    };

    Renderer3ds::PicaSmaaStageInput input;
    input.enabled = true;
    // Reuse depends on the image contents still being there. The rule is given whether motion ran
    // in this invocation and the slots of the output, the motion vectors and the reactive mask.
    input.outputSurvives = Renderer3ds::PicaTransientOutputSurvives(
        stages[Pass::Motion].RanHere(), {slotOf(R::SmaaOutput), slotOf(R::MotionVectors), slotOf(R::ReactiveMask)});
    input.nameSpace = run.view.target_namespace;
    input.outputAddress = run.view.output_physical_address;
    input.width = run.extents.smaa.width;
    input.height = run.extents.smaa.height;
    input.compositeRanHere = stages.flags.compositeRan;
    input.ambientOcclusionBound = stages.flags.ambientOcclusionBound;
    input.reflectionsProduced = stages.flags.reflectionsProduced;
    input.outlineWithTarget = run.plan.Enabled(Pass::Outline) && run.target != nullptr;
    const Renderer3ds::PicaStageAction action = Renderer3ds::PicaSmaaStageAction(result, input);

    // Takes the size and composite source from the stored result, so that record must be filled in
    // before this is called. On reuse it still holds the values of the earlier run.
    const auto bindOutput = [&](Tavro::SceneColorEncoding encoding) {
        if (!run.table.BindImage(R::SmaaOutput, reinterpret_cast<std::uint64_t>(pass.OutputImage()),
                                 reinterpret_cast<std::uint64_t>(pass.OutputView()), result.width, result.height,
                                 VK_FORMAT_R16G16B16A16_SFLOAT, ports.frame.mFrameCounter, encoding)) {
            throw std::runtime_error("display effect resource binding is incomplete");
        }
        record.bound = true;
        record.format = VK_FORMAT_R16G16B16A16_SFLOAT;
        record.width = result.width;
        record.height = result.height;
        record.encoding = encoding;
        record.compositeWasSource = result.compositeWasSource;
        stages.flags.smaaBound = true;
    };

    if (action == Renderer3ds::PicaStageAction::Reuse && pass.OutputImage() != nullptr) {
        record.reused = true;
        bindOutput(static_cast<Tavro::SceneColorEncoding>(result.outputEncoding));
        return;
    }
    if (action != Renderer3ds::PicaStageAction::Run) {
        BindDisplayStageStandIn(run.plan, run.table, Pass::SMAA, R::SmaaOutput, ports.frame.mFrameCounter);
        return;
    }

    const Tavro::EffectResourceReadSet reads =
        ValidatedDisplayStageReads(run.plan, run.table, ports.diagnostics, Pass::SMAA);
    const Tavro::EffectResourceBinding color = Renderer3ds::PicaStageColorRead(
        reads, run.plan.Bindings(Pass::SMAA), "SMAA pass has no declared color input");
    // Set before the outcome is known, so a failed pass is left as attempted but not bound.
    record.attempted = true;
    ports.profiler.BeginScope(ports.frame.Slot(), Tavro::GpuProfileScope::AntiAliasing, run.commandBuffer);
    const Tavro::NriEffectGraphTransientImageBinding* output = transient(R::SmaaOutput);
    // The pass reads its input at the output's extent.
    const bool executed = output != nullptr && output->width == color.width && output->height == color.height &&
                          pass.Configure(*output) &&
                          pass.Execute(run.commandBuffer, ports.frame.Slot(), ports.frame.mFrameCounter,
                                       reinterpret_cast<VkImage>(color.image), color.format, color.encoding,
                                       run.barrierPlans[static_cast<std::size_t>(Pass::SMAA)]);
    // Ends the scope before the result is tested, so it is closed on the failure path too.
    ports.profiler.EndScope(ports.frame.Slot(), Tavro::GpuProfileScope::AntiAliasing, run.commandBuffer);
    if (!executed) {
        BindDisplayStageStandIn(run.plan, run.table, Pass::SMAA, R::SmaaOutput, ports.frame.mFrameCounter);
        return;
    }

    const Tavro::EffectPassBarrierExecution& transitions = pass.LastBarrierExecution();
    ports.diagnostics.RecordEffectGraphInternalImageTransitions(
        transitions.PlannedGraphTransitionCount(), transitions.EmittedGraphTransitionCount(),
        transitions.PlannedPrivateTransitionCount(), transitions.EmittedPrivateTransitionCount());
    result.producedThisFrame = true;
    result.compositeWasSource = stages.flags.compositeRan;
    // Stored as a byte and cast back to the encoding type when the output is reused.
    result.outputEncoding = static_cast<std::uint8_t>(pass.OutputEncoding());
    result.nameSpace = input.nameSpace;
    result.outputAddress = input.outputAddress;
    // Records the size of the colour that was read, which the test above has shown to equal the
    // output's size.
    result.width = color.width;
    result.height = color.height;
    ports.diagnostics.RecordSmaa1x(pass.OutputsOwnedByNri(), pass.LookupsOwnedByNri(), pass.ComputeOwnedByNri(),
                                   pass.BarriersOwnedByNri(), pass.LookupUploadOwnedByNri());
    bindOutput(pass.OutputEncoding());
}

}  // namespace Fast
