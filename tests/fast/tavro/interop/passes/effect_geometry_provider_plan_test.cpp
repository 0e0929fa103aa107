#include <gtest/gtest.h>

#include "fast/tavro/effects/pica/pica_extension_graph.h"
#include "fast/tavro/interop/passes/effect_geometry_provider_plan.h"

namespace {

using namespace Fast::Tavro;

// Even a graph that compiles the grass pass gives no plan: providers are not planned yet, so the
// grass never runs on inputs the plan has not checked.
TEST(EffectGeometryProviderPlan, StaysInvalidAndCountsNothing) {
    const CompiledEffectGraph graph = BuildPicaExtensionGraph({.interactive_grass = true});
    ASSERT_TRUE(graph.error.empty());
    ASSERT_TRUE(PicaExtensionPassEnabled(graph, PicaExtensionPass::InteractiveGrass));

    const EffectGeometryProviderPlan plan =
        BuildEffectGeometryProviderPlan(graph, PicaExtensionPassName(PicaExtensionPass::InteractiveGrass));
    EXPECT_FALSE(plan.Valid());
    EXPECT_NE(plan.ResolveInputs({}), EffectGeometryProviderDecision::Authorized);

    EffectGeometryProviderExecutionLedger ledger;
    ledger.Reset(plan);
    ledger.RecordSourceInspection(EffectGeometryProviderDecision::Authorized, true);
    const EffectGeometryProviderExecutionSummary summary = ledger.Summary();
    EXPECT_FALSE(summary.declared);
    EXPECT_EQ(summary.sourceInspections, 0u);
    EXPECT_EQ(summary.sourcesPublished, 0u);
    EXPECT_EQ(summary.executed, 0u);
}

}  // namespace
