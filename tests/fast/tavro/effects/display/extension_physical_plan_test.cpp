/*
 * Checks how lifetimes, residency policies and bindings are compiled into physical resources and
 * alias slots. `Fixture` gathers the inputs, owns the output arrays the compiler fills, and sizes
 * them before each run. The first tests pin down valid policies, the status of each failure and
 * the treatment of unsuitable bindings. The last one compares the slot assignment for random
 * lifetimes with a direct count over the passes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <tuple>
#include <vector>

#include "fast/tavro/effects/display/extension_physical_plan.h"

namespace {

using namespace Fast::Renderer;
using Plan = CompiledExtensionPhysicalPlan;

constexpr std::uint64_t kSpace = 0x5445535452455321ull;
constexpr std::uint64_t kStorageSpace = 0x5445535453544f52ull;

ExtensionResourceIdentity Id(std::uint64_t value) { return {kSpace, value, 1}; }

// Residency 3 marks a transient resource, the kind that can receive an alias slot. The storage
// class is a parameter because resources of different classes must not share one.
ExtensionPhysicalResourcePolicy Transient(std::uint64_t value, std::uint64_t storage_class = 1) {
    return {Id(value), 3, kStorageSpace, storage_class, 1};
}

// `value` names the logical resource and `image` the object bound to it, so two calls with the
// same value and different images describe conflicting bindings.
ExtensionResourceBinding Image(std::uint64_t value, std::uint64_t image, std::uint32_t width = 64,
                               std::uint32_t format = 97) {
    ExtensionResourceBinding binding;
    binding.identity = Id(value);
    binding.kind = 1;
    binding.object_space = kExtensionImageObjectSpace;
    binding.object = image;
    binding.object_version = 1;
    binding.generation = 1;
    binding.width = width;
    binding.height = 32;
    binding.format = format;
    binding.is_image = true;
    return binding;
}

struct Fixture {
    CompiledExtensionResourceGraph graph;
    std::vector<ExtensionPhysicalResourcePolicy> policies;
    std::vector<ExtensionResourceBinding> bindings;
    std::vector<ExtensionPhysicalResource> resources;
    std::vector<ExtensionPhysicalAliasSlot> slots;

    // Adds the lifetime and its policy together, so that both lists stay matched, and grows the
    // pass count to include the last pass: a lifetime ending in pass 3 needs at least 4 passes.
    void Add(ExtensionPhysicalResourcePolicy policy, std::uint64_t first, std::uint64_t last) {
        graph.lifetimes.push_back({policy.identity, first, last, 1, 1});
        policies.push_back(policy);
        graph.pass_count = std::max(graph.pass_count, last + 1);
    }

    Plan Compile() {
        // One entry per lifetime is enough even if nothing shares a slot. Assigning afresh also
        // clears the results of an earlier run. The results live in these vectors, so the fixture
        // has to outlive any use of them.
        resources.assign(graph.lifetimes.size(), {});
        slots.assign(graph.lifetimes.size(), {});
        return CompileExtensionPhysicalPlan(graph, policies, ExtensionResourceBindingTableView(bindings), resources,
                                            slots);
    }
};

TEST(ExtensionPhysicalPlanTest, PolicyValidity) {
    EXPECT_TRUE(Transient(1).Valid());
    EXPECT_TRUE((ExtensionPhysicalResourcePolicy{Id(1), 1, 0, 0, 0}).Valid());
    // A transient policy needs its storage numbers, so a final zero makes it invalid, while
    // residency 1 is valid with all of them zero. Residency 5 is refused, and so is an identity
    // whose last number is zero.
    EXPECT_FALSE((ExtensionPhysicalResourcePolicy{Id(1), 3, kStorageSpace, 1, 0}).Valid());
    EXPECT_FALSE((ExtensionPhysicalResourcePolicy{Id(1), 5, 0, 0, 0}).Valid());
    EXPECT_FALSE((ExtensionPhysicalResourcePolicy{{kSpace, 1, 0}, 1, 0, 0, 0}).Valid());
}

TEST(ExtensionPhysicalPlanTest, FailuresReportTheirStatus) {
    Fixture broken_graph;
    broken_graph.graph.error = "broken";
    EXPECT_EQ(broken_graph.Compile().status, Plan::kGraphInvalid);

    Fixture duplicate_policy;
    duplicate_policy.Add(Transient(1), 0, 0);
    // The second policy has the same identity and another storage class, so no single policy would
    // apply.
    duplicate_policy.policies.push_back(Transient(1, 2));
    EXPECT_EQ(duplicate_policy.Compile().status, Plan::kPolicyInvalid);

    Fixture bound_twice;
    bound_twice.Add(Transient(1), 0, 0);
    bound_twice.bindings = {Image(1, 10), Image(1, 11)};
    EXPECT_EQ(bound_twice.Compile().status, Plan::kBindingTableInvalid);

    Fixture small_output;
    small_output.Add(Transient(1), 0, 0);
    small_output.Add(Transient(2), 0, 0);
    // Two lifetimes meet room for one resource while the slot array is large enough, so the status
    // must come from the resource array. The call bypasses `Fixture::Compile`, which would size
    // both to fit.
    std::vector<ExtensionPhysicalResource> one(1);
    std::vector<ExtensionPhysicalAliasSlot> two(2);
    EXPECT_EQ(CompileExtensionPhysicalPlan(small_output.graph, small_output.policies, {}, one, two).status,
              Plan::kOutputTooSmall);

    // A lifetime without a policy fails after the earlier lifetimes were counted: every counter is cleared.
    Fixture missing_policy;
    missing_policy.Add(Transient(1), 0, 1);
    missing_policy.bindings.push_back(Image(1, 10));
    // Added directly to the graph because `Add` would supply a policy as well.
    missing_policy.graph.lifetimes.push_back({Id(2), 1, 2, 1, 1});
    const auto plan = missing_policy.Compile();
    EXPECT_EQ(plan.status, Plan::kPolicyInvalid);
    EXPECT_EQ(plan.resource_count, 0u);
    EXPECT_EQ(plan.declared_count, 0u);
    EXPECT_EQ(plan.resolved_count, 0u);
    EXPECT_EQ(plan.transient_image_count, 0u);
    EXPECT_EQ(plan.image_count, 0u);
}

TEST(ExtensionPhysicalPlanTest, BindingKindMustSuitTheResidency) {
    Fixture fixture;
    fixture.Add({Id(1), 0, 0, 0, 0}, 0, 0);  // semantic, bound as an image
    fixture.Add({Id(2), 1, 0, 0, 0}, 0, 0);  // external image, bound as a semantic object
    fixture.Add({Id(3), 0, 0, 0, 0}, 0, 0);  // semantic, bound as one
    fixture.bindings.push_back(Image(1, 10));
    ExtensionResourceBinding semantic;
    semantic.kind = 2;
    semantic.object_space = kExtensionSemanticObjectSpace;
    semantic.object = 5;
    semantic.object_version = 1;
    semantic.generation = 1;
    // One binding object is reused: `push_back` stores a copy, so changing the identity afterwards
    // does not affect the entry already in the list.
    semantic.identity = Id(2);
    fixture.bindings.push_back(semantic);
    semantic.identity = Id(3);
    fixture.bindings.push_back(semantic);

    const auto plan = fixture.Compile();
    // An unsuitable binding does not fail the plan. The resource is counted as missing and left
    // unbound, and the image bound to the semantic resource does not enter the image count.
    ASSERT_EQ(plan.status, Plan::kOk);
    EXPECT_EQ(plan.missing_count, 2u);
    EXPECT_EQ(plan.resolved_count, 1u);
    EXPECT_EQ(plan.image_count, 0u);
    EXPECT_FALSE(fixture.resources[0].bound);
    EXPECT_FALSE(fixture.resources[1].bound);
    EXPECT_TRUE(fixture.resources[2].bound);
    EXPECT_EQ(fixture.resources[2].binding.object, 5u);
}

// For random lifetimes, the slots of each storage class, extent and format are as few as the most
// members ever live at once, no slot holds overlapping lifetimes, and the peak matches a direct count.
TEST(ExtensionPhysicalPlanTest, AliasSlotsAndPeakMatchABruteForceCount) {
    // The fixed seed repeats the same draws on each run, so a round number printed by a failure
    // can be reproduced.
    std::mt19937_64 random(0x5eed);
    for (int round = 0; round < 300; ++round) {
        Fixture fixture;
        const std::uint64_t pass_count = 1 + random() % 12;
        const int count = 1 + static_cast<int>(random() % 20);
        for (int k = 0; k < count; ++k) {
            // Adding k, which stays below 20, to a multiple of 64 keeps identities unique even
            // when the random part repeats: a draw of 3 gives 195 for k = 2 and 198 for k = 5.
            const std::uint64_t value = 1 + random() % 1000 * 64 + static_cast<std::uint64_t>(k);
            const std::uint64_t first = random() % pass_count;
            // The remainder keeps the lifetime inside the graph: with 5 passes and first = 3, last
            // is 3 or 4. The divisor cannot be zero because first is below the pass count.
            const std::uint64_t last = first + random() % (pass_count - first);
            const bool transient = random() % 5 != 0;
            fixture.Add(transient ? Transient(value, 1 + random() % 2) : ExtensionPhysicalResourcePolicy{Id(value), 1},
                        first, last);
            // About one resource in eight stays unbound, which covers transients that count
            // towards the peak but get no slot.
            if (random() % 8 != 0) {
                fixture.bindings.push_back(Image(value, 100 + k, random() % 2 ? 64 : 128, random() % 2 ? 97 : 37));
            }
        }
        // `Add` raised the count just to the highest last pass drawn, which can be lower than the
        // number of passes chosen for this round.
        fixture.graph.pass_count = pass_count;
        const auto plan = fixture.Compile();
        ASSERT_EQ(plan.status, Plan::kOk);
        const auto written = std::span(fixture.resources).first(plan.resource_count);

        std::uint32_t brute_peak = 0;
        std::map<std::tuple<std::uint64_t, std::uint32_t, std::uint32_t>, std::uint64_t> most_live;
        std::map<std::tuple<std::uint64_t, std::uint32_t, std::uint32_t>, std::uint64_t> group_slots;
        for (std::uint64_t p = 0; p < pass_count; ++p) {
            std::uint32_t live = 0;
            std::map<std::tuple<std::uint64_t, std::uint32_t, std::uint32_t>, std::uint64_t> live_by_group;
            for (const auto& r : written) {
                if (r.residency != 3 || r.first_pass > p || p > r.last_pass) continue;
                ++live;
                // Width and format come from the binding, so an unbound transient belongs to no
                // group although it was counted as live above.
                if (r.bound) ++live_by_group[{r.storage_class, r.binding.width, r.binding.format}];
            }
            brute_peak = std::max(brute_peak, live);
            for (const auto& [group, n] : live_by_group) most_live[group] = std::max(most_live[group], n);
        }
        EXPECT_EQ(plan.peak_live_transient_count, brute_peak) << "round " << round;

        std::uint32_t placed = 0;
        for (std::uint64_t s = 0; s < plan.alias_slot_count; ++s) {
            const auto& slot = fixture.slots[s];
            ++group_slots[{slot.storage_class, slot.width, slot.format}];
            std::vector<const ExtensionPhysicalResource*> members;
            for (const auto& r : written) {
                if (r.alias_slot == static_cast<std::int32_t>(s)) members.push_back(&r);
            }
            ASSERT_EQ(members.size(), slot.count);
            // With the members in order of their first pass, comparing neighbours is enough to
            // show that no two lifetimes in the slot overlap.
            std::sort(members.begin(), members.end(), [](auto* a, auto* b) { return a->first_pass < b->first_pass; });
            for (std::size_t m = 0; m < members.size(); ++m) {
                EXPECT_EQ(members[m]->storage_class, slot.storage_class);
                EXPECT_EQ(members[m]->binding.width, slot.width);
                EXPECT_EQ(members[m]->binding.format, slot.format);
                if (m > 0) {
                    // Strictly less, because two members used in the same pass would be live
                    // together: an end at pass 3 allows a start at 4, not at 3.
                    EXPECT_LT(members[m - 1]->last_pass, members[m]->first_pass) << "round " << round;
                }
            }
            placed += slot.count;
        }
        // Members live at the same moment each need a slot, so the highest live count is a lower
        // limit, and equality shows that no slot is wasted. Comparing whole maps also catches a
        // group present on one side only.
        EXPECT_EQ(group_slots, most_live) << "round " << round;
        EXPECT_EQ(plan.alias_eligible_count, placed);
        // Each member beyond the first in a slot saves an image: 5 members in 2 slots give 3
        // opportunities.
        EXPECT_EQ(plan.alias_opportunity_count, placed - plan.alias_slot_total);
        for (const auto& r : written) {
            // A negative slot index means no slot, and the equality works both ways: bound
            // transients all have one, other resources none.
            EXPECT_EQ(r.alias_slot >= 0, r.bound && r.residency == 3) << "round " << round;
        }
    }
}

}  // namespace
