/*
 * Checks that the planning work done for each pass, from filling the resource table to building
 * barrier plans and guide barrier sets, makes no heap allocation. The effect plan is built before
 * counting starts, since compiling its graph does allocate. Results gathered while counting are
 * checked only afterwards, to show that the counted code did real work.
 */
#include <gtest/gtest.h>

#include "allocation_counter.h"
#include "effect_graph_test_support.h"
#include "fast/tavro/effects/display/display_effect_plan.h"
#include "fast/tavro/effects/display/display_effect_resource_table.h"
#include "fast/tavro/effects/display/effect_pass_barrier_plan.h"
#include "fast/tavro/effects/display/pica_guide_barriers.h"

namespace {

using namespace effects_test;
using Fast::Tavro::BuildDisplayEffectPlan;
using Fast::Tavro::BuildEffectPassBarrierPlan;
using Fast::Tavro::BuildPicaGuideAttachmentBarriers;
using Fast::Tavro::BuildPicaGuideSamplingBarriers;
using Fast::Tavro::DisplayEffectPass;
using Fast::Tavro::DisplayEffectPassName;
using Fast::Tavro::DisplayEffectPlanInput;
using Fast::Tavro::DisplayEffectResourceTable;
using Fast::Tavro::ResourceAccess;
using Fast::Tavro::SceneColorEncoding;

TEST(DisplayPlanningAllocationTest, TablesBarrierPlansAndGuideSetsAllocateNothing) {
    DisplayEffectPlanInput input;
    input.scene_image = 1;
    input.camera_present = 1;
    input.camera_view_valid = 1;
    input.ambient_occlusion_mode = Fast::Tavro::AmbientOcclusionMode::GTAO;
    input.antialiasing_mode = Fast::Tavro::AntiAliasingMode::TAA;
    const auto plan = BuildDisplayEffectPlan(input);
    ASSERT_EQ(plan.graph.error, "");
    const auto* ambient_occlusion = plan.FindPass(DisplayEffectPass::AmbientOcclusion);
    ASSERT_NE(ambient_occlusion, nullptr);
    tavro_test::AllocationCounter counter;
    DisplayEffectResourceTable table;
    table.BindImage(R::DisplayColor, 1, 2, 64, 64, 37, 1, SceneColorEncoding::Srgb);
    table.BindImage(R::SceneDepth, 3, 4, 64, 64, 126, 1, SceneColorEncoding{});
    table.BindImage(R::NormalGuide, 5, 6, 64, 64, 37, 1, SceneColorEncoding{});
    table.BindSemanticObject(R::SceneView, &input, sizeof(input), 1);
    // The set is kept past the Clear below, but only its counts are read after that, not the
    // entries it points to.
    const auto reads = table.ResolveReads(plan.Bindings(DisplayEffectPass::AmbientOcclusion));
    // Summing over the passes gives one number that must end above zero, so the loop cannot pass
    // by planning nothing.
    std::uint32_t planned = 0;
    for (std::uint8_t value = 0; value < 15; ++value) {
        const auto name = DisplayEffectPassName(static_cast<DisplayEffectPass>(value));
        const auto barrier_plan = BuildEffectPassBarrierPlan(plan.graph, name);
        auto execution = barrier_plan.BeginExecution(1);
        execution.RecordGraphTransition({1, {ResourceAccess::Undefined, 0}, {ResourceAccess::ComputeStorage, 0}});
        planned += execution.PlannedGraphTransitionCount();
    }
    const auto sampling = BuildPicaGuideSamplingBarriers(*ambient_occlusion, table, 0);
    // The mask from the sampling step tells this step which guides to handle, so the sampling
    // barriers have to be built first. Two barriers go each way.
    const auto attachment = BuildPicaGuideAttachmentBarriers(table, sampling.resource_mask);
    table.Clear();
    // The count is read before the other checks, so nothing they allocate can be charged to the
    // planning code.
    EXPECT_EQ(counter.Count(), 0u);

    EXPECT_EQ(reads.validation.missing_reads, 0u);
    EXPECT_GT(planned, 0u);
    EXPECT_EQ(sampling.barrier_count, 2u);
    EXPECT_EQ(attachment.barrier_count, 2u);

    // The same counter sees the compiled graphs allocate, so a zero above is not a dead counter.
    tavro_test::AllocationCounter graph_counter;
    const auto rebuilt = BuildDisplayEffectPlan(input);
    EXPECT_GT(graph_counter.Count(), 0u);
}

}  // namespace
