/*
 * Checks the ledger that notes what became of each pass a display plan declares. PlanWith makes a
 * small plan, Record stores one outcome per declared pass, and Summary turns the stored outcomes
 * into counts, bit masks and a number of active bindings. Refused records change no outcome but
 * are counted as undeclared or duplicate.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fast/tavro/effects/display/display_effect_execution_ledger.h"

namespace {

using Fast::Tavro::CompiledEffectPass;
using Fast::Tavro::DisplayEffectExecutionLedger;
using Fast::Tavro::DisplayEffectPass;
using Fast::Tavro::DisplayEffectPassName;
using Fast::Tavro::DisplayEffectPlan;
using Fast::Tavro::EffectResource;
using Fast::Tavro::EffectResourceAccess;
using Outcome = Fast::Tavro::DisplayEffectExecutionOutcome;
using P = DisplayEffectPass;

// A plan whose compiled graph holds just these passes, each with the given number of uses.
DisplayEffectPlan PlanWith(const std::vector<std::pair<DisplayEffectPass, int>>& passes) {
    DisplayEffectPlan plan;
    for (const auto& [pass, uses] : passes) {
        CompiledEffectPass compiled;
        // The name is the only thing here that ties a compiled pass to its enum value.
        compiled.name = std::string(DisplayEffectPassName(pass));
        for (int k = 0; k < uses; ++k) {
            // The uses are all alike because the ledger tests depend only on how many there are.
            compiled.uses.push_back({EffectResource::DisplayColor, EffectResourceAccess::Read});
        }
        plan.graph.passes.push_back(std::move(compiled));
    }
    return plan;
}

TEST(DisplayEffectExecutionLedgerTest, RecordsAPassTheUndeclaredAndTheRepeatedAreCounted) {
    const auto plan = PlanWith({{P::Guides, 2}, {P::Scanout, 3}});
    DisplayEffectExecutionLedger ledger(plan);

    // Three kinds of refusal share one counter: a pass missing from the plan, the outcome None for
    // a declared pass, and a pass value that has no name.
    EXPECT_FALSE(ledger.Record(P::Composite, Outcome::Executed));
    EXPECT_FALSE(ledger.Record(P::Scanout, Outcome::None));
    EXPECT_FALSE(ledger.Record(static_cast<DisplayEffectPass>(15), Outcome::Executed));
    EXPECT_EQ(ledger.undeclared_records, 3u);

    EXPECT_TRUE(ledger.Record(P::Scanout, Outcome::Fused));
    // The first outcome stands. The later Failed raises only the duplicate counter, so the summary
    // still shows one fused and no failed pass.
    EXPECT_FALSE(ledger.Record(P::Scanout, Outcome::Failed));
    EXPECT_EQ(ledger.duplicate_records, 1u);
    EXPECT_EQ(ledger.outcomes[static_cast<std::size_t>(P::Scanout)], Outcome::Fused);

    const auto summary = ledger.Summary();
    EXPECT_EQ(summary.declared_count, 2u);
    EXPECT_EQ(summary.fused_count, 1u);
    EXPECT_EQ(summary.failed_count, 0u);
    // A mask has the bit of the pass's enum value; Scanout is 11.
    EXPECT_EQ(summary.fused_mask, 1u << 11);
    EXPECT_EQ(summary.undeclared_record_count, 3u);
    EXPECT_EQ(summary.duplicate_record_count, 1u);
}

TEST(DisplayEffectExecutionLedgerTest, WithoutAPlanEveryRecordIsUndeclared) {
    // With nothing declared there is nothing to leave unresolved, so the refused record appears
    // only in the undeclared counter.
    DisplayEffectExecutionLedger ledger;
    EXPECT_FALSE(ledger.Record(P::Scanout, Outcome::Executed));
    const auto summary = ledger.Summary();
    EXPECT_EQ(summary.undeclared_record_count, 1u);
    EXPECT_EQ(summary.declared_mask, 0u);
    EXPECT_EQ(summary.unresolved_count, 0u);
}

TEST(DisplayEffectExecutionLedgerTest, SummaryCountsOutcomesMasksAndActiveBindings) {
    const auto plan = PlanWith({{P::Guides, 4}, {P::Motion, 2}, {P::Scanout, 3}});
    DisplayEffectExecutionLedger ledger(plan);
    ASSERT_TRUE(ledger.Record(P::Scanout, Outcome::Executed));

    const auto summary = ledger.Summary();
    EXPECT_EQ(summary.declared_count, 3u);
    // Guides, Motion and Scanout are bits 0, 6 and 11.
    EXPECT_EQ(summary.declared_mask, (1u << 0) | (1u << 6) | (1u << 11));
    EXPECT_EQ(summary.executed_count, 1u);
    EXPECT_EQ(summary.executed_mask, 1u << 11);
    // Declared passes without a record are unresolved, here Guides and Motion.
    EXPECT_EQ(summary.unresolved_count, 2u);
    EXPECT_EQ(summary.unresolved_mask, (1u << 0) | (1u << 6));
    // Only Scanout's three uses count; the 4 and 2 of the unresolved passes are left out.
    EXPECT_EQ(summary.active_binding_count, 3u);
}

TEST(DisplayEffectExecutionLedgerTest, OnlyExecutedReusedAndFusedPassesHaveActiveBindings) {
    // The use counts are powers of two, so the sum shows which passes contributed: 1 + 2 + 4 = 7
    // means Guides, HiZ and Reflections.
    const auto plan = PlanWith({{P::Guides, 1}, {P::HiZ, 2}, {P::Reflections, 4}, {P::Outline, 8}, {P::Composite, 16},
                                {P::Scanout, 32}});
    DisplayEffectExecutionLedger ledger(plan);
    ASSERT_TRUE(ledger.Record(P::Guides, Outcome::Executed));
    ASSERT_TRUE(ledger.Record(P::HiZ, Outcome::Reused));
    ASSERT_TRUE(ledger.Record(P::Reflections, Outcome::Fused));
    ASSERT_TRUE(ledger.Record(P::Outline, Outcome::Skipped));
    ASSERT_TRUE(ledger.Record(P::Composite, Outcome::Failed));
    // An outcome beyond the known ones is kept but only declared.
    ASSERT_TRUE(ledger.Record(P::Scanout, static_cast<Outcome>(6)));

    const auto summary = ledger.Summary();
    EXPECT_EQ(summary.active_binding_count, 7u);
    // Six passes are declared but only five fall into a named count. The sixth has an unknown
    // outcome, which also keeps it from being unresolved.
    EXPECT_EQ(summary.executed_count + summary.reused_count + summary.fused_count + summary.skipped_count +
                  summary.failed_count,
              5u);
    EXPECT_EQ(summary.skipped_mask, 1u << 4);
    EXPECT_EQ(summary.failed_mask, 1u << 5);
    EXPECT_EQ(summary.unresolved_count, 0u);
    EXPECT_EQ(summary.declared_count, 6u);
}

}  // namespace
