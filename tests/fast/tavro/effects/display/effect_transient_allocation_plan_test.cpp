/*
 * Checks how image requirements and the pass lifetimes of a compiled graph are packed into shared
 * slots, and how finished plans are kept in a small cache. A plan first sorts requirements into
 * accepted, unscheduled and rejected, then lets accepted images share a slot when shape and
 * lifetimes permit. The coverage tests decide when a stored plan may serve another request, and
 * the cache builds on that rule: `Select` proposes an entry, and the caller then commits to it or
 * touches it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "allocation_counter.h"
#include "chained_passes.h"
#include "fast/tavro/effects/display/effect_transient_allocation_plan.h"
#include "fast/tavro/effects/display/effect_transient_configuration_cache.h"
#include "fast/tavro/effects/display/extension_transient_allocation.h"

namespace {

using namespace effects_test;
using Fast::Tavro::BuildEffectTransientAllocationPlan;
using Fast::Tavro::EffectTransientAllocationCovers;
using Fast::Tavro::EffectTransientAllocationPlan;
using Fast::Tavro::EffectTransientConfigurationCache;
using Fast::Tavro::EffectTransientImageRequirement;
using Fast::Tavro::SameEffectTransientAllocation;

constexpr std::uint32_t kRgba16f = 97;

EffectTransientImageRequirement Screen(EffectResource resource, std::uint32_t usage = 0xC) {
    return {resource, kRgba16f, 64, 32, 1, 1, 1, usage};
}

// Ambient occlusion lives in passes 0-1, reflections in 2-3 (apart) or 1-3 (overlapping).
CompiledEffectGraph TwoOutputs(bool overlapping) {
    // Pass b reads one image while writing the other, so both are live in pass 1, and that single
    // common pass is enough to forbid a shared slot. The empty pass c keeps the last read at pass
    // 3 in both variants.
    if (overlapping) {
        return Chain({{"a", {Write(R::AmbientOcclusionOutput)}},
                      {"b", {Read(R::AmbientOcclusionOutput), Write(R::ReflectionOutput)}},
                      {"c", {}},
                      {"d", {Read(R::ReflectionOutput)}}});
    }
    return Chain({{"a", {Write(R::AmbientOcclusionOutput)}},
                  {"b", {Read(R::AmbientOcclusionOutput)}},
                  {"c", {Write(R::ReflectionOutput)}},
                  {"d", {Read(R::ReflectionOutput)}}});
}

TEST(EffectTransientAllocationPlanTest, RequirementsAreAcceptedUnscheduledOrRejected) {
    const auto graph = TwoOutputs(false);
    ASSERT_EQ(graph.error, "");
    auto no_samples = Screen(R::ReflectionOutput);
    no_samples.samples = 0;
    auto no_usage = Screen(R::ReflectionOutput, 0);
    // The masks hold one bit per resource: 13 for ambient occlusion, 14 for reflections. A
    // repeated resource keeps its first requirement and rejects the second, so it is both accepted
    // and in the rejected mask. The shadow map is rejected, not reported as unscheduled, although
    // the chain does not use it either. `None` has no bit, so just the count shows its rejection.
    // A plan is complete when nothing was unscheduled or rejected, which holds for an empty list
    // too.
    const struct {
        const char* name;
        std::vector<EffectTransientImageRequirement> requirements;
        std::uint32_t accepted;
        std::uint64_t unscheduled_mask;
        std::uint64_t rejected_mask;
        std::uint32_t rejected_count;
        bool complete;
    } cases[] = {
        {"none", {}, 0, 0, 0, 0, true},
        {"both", {Screen(R::AmbientOcclusionOutput), Screen(R::ReflectionOutput)}, 2, 0, 0, 0, true},
        {"not in the graph", {Screen(R::AmbientOcclusionOutput), Screen(R::MotionVectors)}, 1, 1ull << 16, 0, 0, false},
        {"repeated", {Screen(R::AmbientOcclusionOutput), Screen(R::AmbientOcclusionOutput)}, 1, 0, 1ull << 13, 1, false},
        {"zero samples", {no_samples}, 0, 0, 1ull << 14, 1, false},
        {"zero usage", {no_usage}, 0, 0, 1ull << 14, 1, false},
        {"temporal history", {Screen(R::DirectionalShadowMapOutput)}, 0, 0, 1ull << 11, 1, false},
        {"no resource", {Screen(R::None)}, 0, 0, 0, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plan = BuildEffectTransientAllocationPlan(graph, c.requirements);
        const auto& summary = plan.Summary();
        EXPECT_EQ(summary.requirement_count, c.requirements.size());
        EXPECT_EQ(summary.resource_count, c.accepted);
        EXPECT_EQ(plan.ResourceCount(), c.accepted);
        EXPECT_EQ(summary.unscheduled_resource_mask, c.unscheduled_mask);
        EXPECT_EQ(summary.rejected_resource_mask, c.rejected_mask);
        EXPECT_EQ(summary.rejected_count, c.rejected_count);
        EXPECT_EQ(plan.Complete(), c.complete);
    }
}

TEST(EffectTransientAllocationPlanTest, AFailedGraphRejectsEveryRequirement) {
    auto graph = TwoOutputs(false);
    // The lifetimes stay intact and just the error text is set, so the rejection of both otherwise
    // acceptable requirements comes from the error alone.
    graph.error = "broken";
    const std::vector requirements{Screen(R::AmbientOcclusionOutput), Screen(R::ReflectionOutput)};
    const auto plan = BuildEffectTransientAllocationPlan(graph, requirements);
    EXPECT_EQ(plan.Summary().requirement_count, 2u);
    EXPECT_EQ(plan.Summary().rejected_count, 2u);
    EXPECT_EQ(plan.ResourceCount(), 0u);
    EXPECT_FALSE(plan.Complete());
}

TEST(EffectTransientAllocationPlanTest, SlotsAreSharedOnlyByFollowingLifetimesOfOneImageShape) {
    // Mip and sample counts are varied on the graph whose lifetimes do not overlap, so a second
    // slot in those cases can come only from the differing shape.
    auto more_mips = Screen(R::ReflectionOutput);
    more_mips.mip_levels = 2;
    auto multisampled = Screen(R::ReflectionOutput);
    multisampled.samples = 4;
    const struct {
        const char* name;
        bool overlapping;
        EffectTransientImageRequirement second;
        std::uint64_t slots;
    } cases[] = {
        {"following", false, Screen(R::ReflectionOutput, 0x4), 1},
        {"overlapping", true, Screen(R::ReflectionOutput, 0x4), 2},
        {"other mip count", false, more_mips, 2},
        {"other sample count", false, multisampled, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto graph = TwoOutputs(c.overlapping);
        ASSERT_EQ(graph.error, "");
        const std::vector requirements{Screen(R::AmbientOcclusionOutput, 0x8), c.second};
        const auto plan = BuildEffectTransientAllocationPlan(graph, requirements);
        ASSERT_TRUE(plan.Complete());
        ASSERT_EQ(plan.SlotCount(), c.slots);
        // Each image placed in an already existing slot is one opportunity: two images in one slot
        // give 1, in two slots 0.
        EXPECT_EQ(plan.Summary().alias_opportunity_count, 2 - c.slots);
        // The peak depends on lifetimes alone. With another mip count two slots are needed
        // although just one image is live at a time.
        EXPECT_EQ(plan.Summary().peak_live_resource_count, c.overlapping ? 2u : 1u);
        if (c.slots == 1) {
            const auto& slot = plan.SlotAt(0);
            // A shared slot must serve both images, so its usage is the union 0x8 | 0x4 = 0xC and
            // its passes run from the first start, 0, to the last end, 3. The reflection entry
            // keeps its own usage of 0x4.
            EXPECT_EQ(slot.usage, 0xCu);
            EXPECT_EQ(slot.count, 2u);
            EXPECT_EQ(slot.resource_mask, (1ull << 13) | (1ull << 14));
            EXPECT_EQ(slot.first_pass, 0u);
            EXPECT_EQ(slot.last_pass, 3u);
            EXPECT_EQ(plan.Find(R::ReflectionOutput)->slot, 0);
            EXPECT_EQ(plan.Find(R::ReflectionOutput)->usage, 0x4u);
        }
    }
}

TEST(ExtensionTransientAllocationTest, AResourceTheGraphOnlyReadsIsUnscheduled) {
    const Fast::Renderer::ExtensionResourceIdentity id{7, 1, 1};
    Fast::Renderer::CompiledExtensionResourceGraph graph;
    graph.pass_count = 2;
    // The lifetime spans passes 0 to 1 with two reads and no write. Without a write the image gets
    // no place, and it must not raise the peak either, despite its two passes.
    graph.lifetimes.push_back({id, 0, 1, 2, 0});
    const Fast::Renderer::ExtensionTransientImageRequirement requirement{id, 3, 9, 1, 1, kRgba16f, 64, 32, 1, 1, 1, 0xC};
    const auto allocation =
        Fast::Renderer::CompileExtensionTransientAllocation(graph, std::span(&requirement, 1));
    EXPECT_EQ(allocation.resource_count, 0u);
    EXPECT_EQ(allocation.unscheduled_count, 1u);
    ASSERT_EQ(allocation.unscheduled.size(), 1u);
    EXPECT_EQ(allocation.unscheduled[0], id);
    EXPECT_EQ(allocation.peak_live_resource_count, 0u);
}

TEST(EffectTransientAllocationCoversTest, StoredMayKeepApartButNeverMerge) {
    // The overlapping graph forces two slots and the other graph allows one, for identical
    // requirements. The two plans therefore differ in slot sharing and lifetimes, not in the
    // images asked for.
    const auto apart = BuildEffectTransientAllocationPlan(
        TwoOutputs(true), std::vector{Screen(R::AmbientOcclusionOutput), Screen(R::ReflectionOutput)});
    const auto shared = BuildEffectTransientAllocationPlan(
        TwoOutputs(false), std::vector{Screen(R::AmbientOcclusionOutput), Screen(R::ReflectionOutput)});
    ASSERT_EQ(apart.SlotCount(), 2u);
    ASSERT_EQ(shared.SlotCount(), 1u);
    // The stored plan comes first. Two separate slots can serve images that could have shared one,
    // but one slot cannot hold two images that are both live in pass 1.
    EXPECT_TRUE(EffectTransientAllocationCovers(apart, shared));
    EXPECT_FALSE(EffectTransientAllocationCovers(shared, apart));
    EXPECT_FALSE(SameEffectTransientAllocation(apart, shared));

    const auto other_usage = BuildEffectTransientAllocationPlan(
        TwoOutputs(true), std::vector{Screen(R::AmbientOcclusionOutput, 0x4), Screen(R::ReflectionOutput)});
    // The stored usage 0xC contains the requested 0x4, yet this is no match: usage has to agree,
    // not merely include what is asked for. An empty plan is not covered either.
    EXPECT_FALSE(EffectTransientAllocationCovers(apart, other_usage));
    EXPECT_FALSE(EffectTransientAllocationCovers(apart, EffectTransientAllocationPlan{}));
}

// A script of cache operations: each step either commits, touches, removes, clears or asks Select.
TEST(EffectTransientConfigurationCacheTest, SelectFollowsIdentityCoverageFreeEntriesAndAge) {
    const auto graph = TwoOutputs(false);
    // Plans from this helper differ in width alone, which is enough to stop one from covering
    // another, so each needs an entry of its own.
    const auto wide = [&](std::uint32_t width) {
        auto ao = Screen(R::AmbientOcclusionOutput);
        ao.width = width;
        return BuildEffectTransientAllocationPlan(graph, std::vector{ao});
    };
    const auto apart = BuildEffectTransientAllocationPlan(
        TwoOutputs(true), std::vector{Screen(R::AmbientOcclusionOutput), Screen(R::ReflectionOutput)});
    const auto shared = BuildEffectTransientAllocationPlan(
        graph, std::vector{Screen(R::AmbientOcclusionOutput), Screen(R::ReflectionOutput)});

    enum Op { Commit, Touch, Remove, Clear, Select };
    struct StepOp {
        Op op;
        // Entry acted on; Select and Clear do not use it.
        std::uint64_t index;
        // Read by Commit and Select alone, so the other steps may leave it null.
        const EffectTransientAllocationPlan* plan;
        std::uint64_t expected_index;  // Select only
        bool reusable, evicts, covering;
    };
    const EffectTransientAllocationPlan a = wide(64), b = wide(128), c = wide(256), d = wide(512), e = wide(1024);
    // Once entries 0 to 3 are filled, age decides. The accepted commits and touches stamp entry 0
    // with 3, entry 2 with 4, entry 3 with 5 and entry 1 with 6, so d is offered entry 0. Touching
    // entry 0 raises it to 7, which leaves entry 2 as the oldest. Selecting changes no stamp, and
    // index 9 lies outside the cache, so e is offered entry 2 again.
    const StepOp script[] = {
        {Select, 0, &a, 0, false, false, false},  // empty cache
        {Commit, 0, &shared, 0, false, false, false},
        {Commit, 1, &apart, 0, false, false, false},
        {Select, 0, &shared, 0, true, false, false},  // identical beats the newer covering entry
        {Remove, 0, nullptr, 0, false, false, false},
        {Select, 0, &shared, 1, true, false, true},  // now only covered
        {Commit, 0, &a, 0, false, false, false},
        {Commit, 2, &b, 0, false, false, false},
        {Select, 0, &c, 3, false, false, false},  // the free entry
        {Commit, 3, &c, 0, false, false, false},
        {Touch, 1, nullptr, 0, false, false, false},  // apart becomes the most recent
        {Select, 0, &d, 0, false, true, false},       // a: the least recently used
        {Touch, 0, nullptr, 0, false, false, false},
        {Select, 0, &d, 2, false, true, false},
        {Touch, 9, nullptr, 0, false, false, false},  // ignored
        {Commit, 9, &e, 0, false, false, false},      // ignored
        {Select, 0, &e, 2, false, true, false},
        {Clear, 0, nullptr, 0, false, false, false},
        {Select, 0, &a, 0, false, false, false},
    };
    EffectTransientConfigurationCache cache;
    for (std::size_t i = 0; i < std::size(script); ++i) {
        const auto& step = script[i];
        // Names the failing step, since all steps share the same checks.
        SCOPED_TRACE(testing::Message() << "step " << i);
        switch (step.op) {
        case Commit: cache.Commit(step.index, *step.plan); break;
        case Touch: cache.Touch(step.index); break;
        case Remove: cache.Remove(step.index); break;
        case Clear: cache.Clear(); break;
        case Select: {
            const auto choice = cache.Select(*step.plan);
            EXPECT_EQ(choice.index, step.expected_index);
            EXPECT_EQ(choice.reusable, step.reusable);
            EXPECT_EQ(choice.evicts, step.evicts);
            EXPECT_EQ(choice.covering, step.covering);
            break;
        }
        }
    }
    EXPECT_EQ(cache.Count(), 0u);
    const std::uint64_t clock = cache.clock;
    EXPECT_EQ(clock, 7u);  // five commits and two touches; Clear keeps it
    // The clock is raised before the entry is stamped, so the first commit after a clear gets 8
    // and stays newer than any stamp given earlier.
    cache.Commit(2, a);
    EXPECT_EQ(cache.stamps[2], clock + 1);
    EXPECT_EQ(cache.Count(), 1u);
}

TEST(EffectTransientConfigurationCacheTest, SelectingAndCommittingAllocateNothing) {
    const auto plan = BuildEffectTransientAllocationPlan(
        TwoOutputs(false), std::vector{Screen(R::AmbientOcclusionOutput), Screen(R::ReflectionOutput)});
    EffectTransientConfigurationCache cache;
    // Created after the plan and the cache, so that building them is not counted. What follows
    // covers a miss, a commit, a hit, a touch and a clear.
    tavro_test::AllocationCounter counter;
    const auto choice = cache.Select(plan);
    cache.Commit(choice.index, plan);
    EXPECT_TRUE(cache.Select(plan).reusable);
    cache.Touch(choice.index);
    cache.Clear();
    EXPECT_EQ(counter.Count(), 0u);
}

}  // namespace
