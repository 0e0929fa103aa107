/*
 * Checks how a compiled effect graph is turned, for one named pass, into a plan of the access
 * changes its outputs go through, and how many such changes an execution makes. Most tests build a
 * small graph, ask for a plan by pass name and compare its outputs, counters and validity. An
 * execution started from a plan carries the planned count and sets it against the transitions
 * recorded afterwards. The last test asks the shadow graph for a schedule plan instead, which
 * depends on the kind of the pass as well as its name.
 */
#include "fast/tavro/effects/display/effect_pass_barrier_plan.h"

#include <gtest/gtest.h>

#include <limits>

#include "effect_graph_test_support.h"
#include "fast/tavro/effects/pica/pica_extension_graph.h"
#include "fast/tavro/effects/portable/extension_pass_schedule.h"

namespace {

using namespace effects_test;
using Fast::Renderer::StableExtensionPassId;
using Fast::Tavro::BuildEffectPassBarrierPlan;
using Fast::Tavro::BuildPicaEffectPassSchedulePlan;
using Fast::Tavro::EffectPassBarrierPlan;
using Fast::Tavro::EffectPassOutputBarrier;
using Fast::Tavro::ResourceAccess;
using Fast::Tavro::ResourceState;
using Fast::Tavro::ResourceTransition;
using A = ResourceAccess;

// Takes the passes by value so that each can be moved into the graph, and marks the exports before
// compiling. The checks are EXPECT because a fatal googletest assertion may stand only in a
// function returning void, so after a failure the graph is still returned and the calling test
// goes on.
CompiledEffectGraph Compile(std::vector<EffectPass> passes, std::vector<EffectResource> exports = {}) {
    EffectGraph graph;
    for (auto& pass : passes) {
        EXPECT_TRUE(graph.Add(std::move(pass)));
    }
    for (const auto resource : exports) {
        EXPECT_TRUE(graph.Export(resource));
    }
    auto compiled = graph.Compile();
    EXPECT_EQ(compiled.error, "");
    return compiled;
}

CompiledEffectGraph DirectionalShadowGraph() {
    Fast::Renderer3ds::PicaAttachmentFeatureRequests requests;
    requests.directional_shadows = true;
    auto graph = Fast::Tavro::BuildPicaExtensionGraph(requests);
    EXPECT_EQ(graph.error, "");
    return graph;
}

TEST(EffectPassBarrierPlanTest, DirectionalShadowMapOutputsAndCounts) {
    const auto plan = BuildEffectPassBarrierPlan(DirectionalShadowGraph(), "DirectionalShadowMap");
    ASSERT_TRUE(plan.Valid());
    ASSERT_EQ(plan.OutputCount(), 2u);
    EXPECT_EQ(plan.OutputAt(0), (EffectPassOutputBarrier{R::DirectionalShadowHistory, A::DepthStencilAttachment,
                                                         A::ShaderRead, true, A::CopySource}));
    EXPECT_EQ(plan.OutputAt(1), (EffectPassOutputBarrier{R::DirectionalShadowMapOutput, A::CopyDestination,
                                                         A::ShaderRead, true, A::DepthStencilAttachment}));
    EXPECT_EQ(plan.ManagedOutputCount(), 2u);
    EXPECT_EQ(plan.ShaderReadableOutputCount(), 2u);
    EXPECT_EQ(plan.WriteOnlyOutputCount(), 0u);
    // Both outputs name an extra access in their last field and cost three transitions instead of
    // two, so 2 x 3 = 6 per execution. The next check reaches 6 by another sum: one output, three
    // transitions, two executions.
    EXPECT_EQ(plan.transitions_per_execution, 6u);
    EXPECT_EQ(plan.BeginOutputExecution(R::DirectionalShadowMapOutput, 2).PlannedGraphTransitionCount(), 6u);
    EXPECT_EQ(plan.OutputAt(2), EffectPassOutputBarrier{});  // unused entries stay cleared
}

TEST(EffectPassBarrierPlanTest, FinalStatesFollowTheNextUse) {
    // Reader decides how Producer leaves its outputs: it reads the ambient occlusion, writes the
    // HiZ pyramid again and ignores the motion vectors. SceneDepth is merely read by Producer, so
    // it must not appear among the outputs.
    const auto graph = Compile({
        Composer("Producer", {Read(R::SceneDepth), Write(R::AmbientOcclusionOutput), Write(R::HiZPyramid),
                              Write(R::SceneView), Write(R::MotionVectors)}),
        Pass("Reader", Stage::Composition, Kind::Composer,
             {Read(R::AmbientOcclusionOutput), Write(R::HiZPyramid), Write(R::PresentationTarget)},
             {"Producer"}),
    });
    const auto producer = BuildEffectPassBarrierPlan(graph, "Producer");
    ASSERT_TRUE(producer.Valid());
    ASSERT_EQ(producer.OutputCount(), 4u);
    EXPECT_EQ(*producer.Find(R::AmbientOcclusionOutput),
              (EffectPassOutputBarrier{R::AmbientOcclusionOutput, A::ComputeStorage, A::ShaderRead, true,
                                       A::Undefined}));
    // Overwritten by a later pass: left as written.
    EXPECT_EQ(*producer.Find(R::HiZPyramid),
              (EffectPassOutputBarrier{R::HiZPyramid, A::ComputeStorage, A::ComputeStorage, false, A::Undefined}));
    // Unmanaged: listed, never counted.
    EXPECT_EQ(*producer.Find(R::SceneView),
              (EffectPassOutputBarrier{R::SceneView, A::Undefined, A::Undefined, false, A::Undefined}));
    // Four outputs are listed, but SceneView drops out of the counts. Of the other three, ambient
    // occlusion is readable while the pyramid and the motion vectors are write-only, and 3 x 2
    // transitions give 6.
    EXPECT_EQ(producer.ManagedOutputCount(), 3u);
    EXPECT_EQ(producer.ShaderReadableOutputCount(), 1u);
    EXPECT_EQ(producer.WriteOnlyOutputCount(), 2u);
    EXPECT_EQ(producer.transitions_per_execution, 6u);
    EXPECT_EQ(producer.Find(R::SceneDepth), nullptr);
    // Asking for an unmanaged output, or for a resource the pass does not write, plans zero
    // transitions rather than failing. Motion vectors still cost two although no later pass reads
    // them.
    EXPECT_EQ(producer.BeginOutputExecution(R::SceneView, 1).PlannedGraphTransitionCount(), 0u);
    EXPECT_EQ(producer.BeginOutputExecution(R::SceneDepth, 1).PlannedGraphTransitionCount(), 0u);
    EXPECT_EQ(producer.BeginOutputExecution(R::MotionVectors, 1).PlannedGraphTransitionCount(), 2u);

    const auto reader = BuildEffectPassBarrierPlan(graph, "Reader");
    // The presentation target ends in Present with no later pass using it, so the final access can
    // also follow from the resource itself.
    EXPECT_EQ(*reader.Find(R::PresentationTarget),
              (EffectPassOutputBarrier{R::PresentationTarget, A::ColorAttachment, A::Present, false, A::Undefined}));
}

TEST(EffectPassBarrierPlanTest, ExecutionsPlanAndCountTransitions) {
    const auto graph = Compile({Composer("Storage", {Write(R::HiZPyramid), Write(R::MotionVectors)})});
    const auto plan = BuildEffectPassBarrierPlan(graph, "Storage");
    ASSERT_TRUE(plan.Valid());
    // Two outputs with two transitions each over three executions: 2 x 2 x 3 = 12.
    EXPECT_EQ(plan.BeginExecution(3).PlannedGraphTransitionCount(), 12u);
    // Four transitions times the largest 32-bit count does not fit in 32 bits, so the planned
    // count must stop at the maximum instead of wrapping.
    EXPECT_EQ(plan.BeginExecution(std::numeric_limits<std::uint32_t>::max()).PlannedGraphTransitionCount(),
              std::numeric_limits<std::uint32_t>::max());

    // An unknown pass name yields a plan that can still be queried and executed: it has no outputs
    // and plans nothing, whatever the execution count.
    const EffectPassBarrierPlan invalid = BuildEffectPassBarrierPlan(graph, "Missing");
    EXPECT_FALSE(invalid.Valid());
    EXPECT_EQ(invalid.BeginExecution(3).PlannedGraphTransitionCount(), 0u);
    EXPECT_EQ(invalid.OutputCount(), 0u);
    CompiledEffectGraph broken = graph;
    broken.error = "broken";
    EXPECT_FALSE(BuildEffectPassBarrierPlan(broken, "Storage").Valid());

    auto execution = plan.BeginExecution(1);
    const ResourceTransition change{1, {A::Undefined, 0}, {A::ComputeStorage, 0}};
    // The access stays the same here and just the second number of the state differs, which still
    // counts as a change.
    const ResourceTransition word_change{1, {A::ComputeStorage, 0}, {A::ComputeStorage, 1}};
    const ResourceTransition same{1, {A::ShaderRead, 0}, {A::ShaderRead, 0}};
    execution.RecordGraphTransition(change);
    execution.RecordGraphTransition(word_change);
    execution.RecordGraphTransition(same);
    // One execution plans four transitions. Two of the three records change the state and are
    // emitted, so 4 - 2 = 2 are elided; the elided count comes from the plan, not from counting
    // unchanged records.
    EXPECT_EQ(execution.EmittedGraphTransitionCount(), 2u);
    EXPECT_EQ(execution.ElidedGraphTransitionCount(), 2u);
    // Private transitions have no count planned in advance: each record adds one to the planned
    // total, and the return value tells whether it was a real change that has to be emitted.
    EXPECT_TRUE(execution.RecordPrivateTransition(change));
    EXPECT_FALSE(execution.RecordPrivateTransition(same));
    EXPECT_EQ(execution.PlannedPrivateTransitionCount(), 2u);
    EXPECT_EQ(execution.EmittedPrivateTransitionCount(), 1u);
    EXPECT_EQ(execution.ElidedPrivateTransitionCount(), 1u);
    // Four more changes bring the emitted count to 6 against 4 planned, and the elided count must
    // stay at zero rather than go below it.
    for (int i = 0; i < 4; ++i) {
        execution.RecordGraphTransition(change);
    }
    EXPECT_EQ(execution.ElidedGraphTransitionCount(), 0u);  // more emitted than planned
}

TEST(EffectPassBarrierPlanTest, ExportedOutputsAreReadLaterAndTheCompositionIsLeftReadable) {
    const auto graph =
        Compile({Composer("Exporter", {Write(R::ReflectionOutput), Write(R::SceneCompositionOutput)})},
                {R::ReflectionOutput});
    // No later pass reads the reflection output, yet its export sets the read-later flag. The
    // composition ends in ShaderRead with that flag unset, and both count as shader readable
    // because the counter goes by the final access.
    const auto plan = BuildEffectPassBarrierPlan(graph, "Exporter");
    ASSERT_EQ(plan.OutputCount(), 2u);
    EXPECT_EQ(plan.OutputAt(0), (EffectPassOutputBarrier{R::ReflectionOutput, A::ComputeStorage, A::ShaderRead,
                                                         true, A::Undefined}));
    EXPECT_EQ(plan.OutputAt(1), (EffectPassOutputBarrier{R::SceneCompositionOutput, A::ColorAttachment,
                                                         A::ShaderRead, false, A::Undefined}));
    EXPECT_EQ(plan.ShaderReadableOutputCount(), 2u);
}

TEST(EffectPassBarrierPlanTest, SchedulePlanNeedsTheKindOfThePass) {
    const auto graph = DirectionalShadowGraph();
    // The kind passed in has to match the kind of the named pass: the same name asked for as a
    // Composer gives an invalid plan, just as an unknown name or a graph with an error does.
    const auto plan = BuildPicaEffectPassSchedulePlan(graph, "DirectionalShadowMap", Kind::AuxiliaryOutput);
    ASSERT_TRUE(plan.Valid());
    EXPECT_EQ(plan.PassId(), StableExtensionPassId("DirectionalShadowMap"));
    EXPECT_EQ(plan.Stage(), Stage::PreLighting);
    EXPECT_EQ(plan.FallbackStage(), Stage::TargetEnd);
    EXPECT_FALSE(BuildPicaEffectPassSchedulePlan(graph, "DirectionalShadowMap", Kind::Composer).Valid());
    EXPECT_FALSE(BuildPicaEffectPassSchedulePlan(graph, "Missing", Kind::AuxiliaryOutput).Valid());
    CompiledEffectGraph broken = graph;
    broken.error = "broken";
    EXPECT_FALSE(BuildPicaEffectPassSchedulePlan(broken, "DirectionalShadowMap", Kind::AuxiliaryOutput).Valid());
}

}  // namespace
