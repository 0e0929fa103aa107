/*
 * Pairs the draws of two frames with BuildVisualDrawMatching and checks which pass made each pair,
 * the counters and the order of the pairs. Complete temporal keys are settled first; the remaining
 * draws go through visual identity, then structural layout, then pipeline layout with a least-cost
 * alignment. Results are indexed by current draw and hold the index of the previous one.
 * Hand-built frames pin down single rules, a brute-force search confirms the alignment, and random
 * frames check what must hold for any input. The last tests cover the uniform delta and index
 * comparison helpers.
 */
#include "tavro_native/planning/tavro_pica_visual_draw_matching.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <set>

#include "tavro_native/planning/matching/matching_test_plans.h"
#include "tavro_native/planning/tavro_pica_visual_draw_identity.h"
#include "tavro_native/planning/tavro_pica_visual_draw_predicates.h"

namespace {

using namespace matching_test;

using Kind = VisualDrawMatchKind;

// Counts the current draws that found a partner, independently of the matching's own counters, so
// the two can be compared.
std::uint64_t Engaged(const VisualDrawMatching& matching) {
    return static_cast<std::uint64_t>(
        std::count_if(matching.matches.begin(), matching.matches.end(), [](const auto& m) { return m.has_value(); }));
}

TEST(VisualDrawMatching, EmptyFramesMatchNothing) {
    const VisualDrawMatching both = BuildVisualDrawMatching(Frame({}), Frame({}));
    EXPECT_TRUE(both.matches.empty());
    EXPECT_EQ(both.unmatched_previous_draws, 0u);
    EXPECT_EQ(both.unmatched_current_draws, 0u);
    EXPECT_EQ(both.ambiguous_previous_draws, 0u);

    // The match list has one slot per current draw, so vanished draws show up in the previous-side
    // counter alone.
    const VisualDrawMatching gone = BuildVisualDrawMatching(Frame({Plan(1), Plan(2)}), Frame({}));
    EXPECT_TRUE(gone.matches.empty());
    EXPECT_EQ(gone.unmatched_previous_draws, 2u);
    EXPECT_EQ(gone.unmatched_current_draws, 0u);
}

TEST(VisualDrawMatching, IdenticalFramesPairEachDrawWithItselfExceptRepeatedTemporalKeys) {
    std::vector<TavroPicaVulkanDrawPlan> plans{Plan(1), Plan(2), Plan(3), Plan(3), Plan(4), Plan(5), Plan(5)};
    SetTemporal(plans[0], 7);
    SetTemporal(plans[5], 9);  // the same complete key twice: unmatched on both sides
    SetTemporal(plans[6], 9);
    TavroPicaVisualFrame previous = Frame(plans);
    // The previous frame carries its identities; the current one computes them.
    for (const auto& plan : previous.plans) previous.draw_identities.push_back(ComputeTavroPicaVisualDrawIdentity(plan));
    const VisualDrawMatching matching = BuildVisualDrawMatching(previous, Frame(plans));

    // Draws 2 and 3 share one visual identity that occurs twice in both frames, so they pair in
    // order as StrictOrdinal and are not counted as ambiguous. Draws 5 and 6 are just as alike,
    // but their repeated temporal key keeps them out of the later passes.
    const std::vector<std::optional<VisualDrawMatch>> expected{
        VisualDrawMatch{0, Kind::StrictUnique}, VisualDrawMatch{1, Kind::StrictUnique},
        VisualDrawMatch{2, Kind::StrictOrdinal}, VisualDrawMatch{3, Kind::StrictOrdinal},
        VisualDrawMatch{4, Kind::StrictUnique},  std::nullopt,
        std::nullopt};
    EXPECT_EQ(matching.matches, expected);
    EXPECT_EQ(matching.strict_unique_matched_draws, 3u);
    EXPECT_EQ(matching.strict_ordinal_matched_draws, 2u);
    EXPECT_EQ(matching.ambiguous_previous_draws, 2u);
    EXPECT_EQ(matching.ambiguous_current_draws, 2u);
    EXPECT_EQ(matching.unmatched_previous_draws, 2u);
    EXPECT_EQ(matching.unmatched_current_draws, 2u);
}

TEST(VisualDrawMatching, TemporalKeyTwiceInThePreviousFrameLeavesTheDrawUnmatched) {
    TavroPicaVulkanDrawPlan a = Plan(1);
    TavroPicaVulkanDrawPlan b = Plan(2);
    SetTemporal(a, 5);
    SetTemporal(b, 5);
    // The current draw is identical to the first previous one, yet no later pass may pair them,
    // because the repeated key makes the choice uncertain. Its key occurs once in the current
    // frame, so the current side counts no ambiguity.
    const VisualDrawMatching matching = BuildVisualDrawMatching(Frame({a, b}), Frame({a}));
    EXPECT_FALSE(matching.matches[0]);
    EXPECT_EQ(matching.ambiguous_previous_draws, 2u);
    EXPECT_EQ(matching.ambiguous_current_draws, 0u);
}

TEST(VisualDrawMatching, DrawWithoutTemporalPartIsLeftToLaterPasses) {
    TavroPicaVulkanDrawPlan a = Plan(1);
    TavroPicaVulkanDrawPlan b = Plan(2);
    // A part of 0 makes the key incomplete, so sharing it is no ambiguity and the visual identity
    // decides.
    SetTemporal(a, 5, 0);
    SetTemporal(b, 5, 0);
    const VisualDrawMatching matching = BuildVisualDrawMatching(Frame({a, b}), Frame({a}));
    EXPECT_EQ(matching.matches[0], (VisualDrawMatch{0, Kind::StrictUnique}));
    EXPECT_EQ(matching.ambiguous_previous_draws, 0u);
}

TEST(VisualDrawMatching, TemporalPairWithAnotherVertexCountStaysUnmatched) {
    TavroPicaVulkanDrawPlan previous = Plan(1);
    SetTemporal(previous, 5);
    TavroPicaVulkanDrawPlan current = previous;
    // An equal complete key is not enough for a pair: the vertex counts, 3 and 6, must agree too.
    current.vertex_count = 6;
    const VisualDrawMatching matching = BuildVisualDrawMatching(Frame({previous}), Frame({current}));
    EXPECT_FALSE(matching.matches[0]);
    EXPECT_EQ(matching.unmatched_previous_draws, 1u);
}

TEST(VisualDrawMatching, VisualGroupsOfTwoAndThreeAreCountedAndAligned) {
    const VisualDrawMatching matching =
        BuildVisualDrawMatching(Frame({Plan(1), Plan(1)}), Frame({Plan(1), Plan(1), Plan(1)}));
    // Unequal group sizes make the visual identity ambiguous, and these counters keep that record
    // even though the structural pass then pairs two of the draws. The outer pairs cost 1/12 each,
    // while the middle current draw is 1/4 away from either previous draw.
    EXPECT_EQ(matching.ambiguous_previous_draws, 2u);
    EXPECT_EQ(matching.ambiguous_current_draws, 3u);
    EXPECT_EQ(matching.strict_ordinal_matched_draws, 0u);
    EXPECT_EQ(matching.structural_ordinal_matched_draws, 2u);
    // Relative positions 1/4, 3/4 against 1/6, 3/6, 5/6: the first and last current draws are nearest.
    const std::vector<std::optional<VisualDrawMatch>> expected{
        VisualDrawMatch{0, Kind::StructuralOrdinal}, std::nullopt, VisualDrawMatch{1, Kind::StructuralOrdinal}};
    EXPECT_EQ(matching.matches, expected);
}

TEST(VisualDrawMatching, MovedVertexBufferIsMatchedStructurally) {
    TavroPicaVulkanDrawPlan moved = Plan(1);
    moved.draw_state.loaders[0].physical_address = 0x18800000u;
    moved.vertex_bindings[0].source_physical_address = 0x18800000u;
    // Confirms that the move really changes the visual identity; otherwise the strict pass would
    // pair the draws and the structural pass would go untested.
    ASSERT_NE(ComputeTavroPicaVisualDrawIdentity(moved), ComputeTavroPicaVisualDrawIdentity(Plan(1)));
    const VisualDrawMatching matching = BuildVisualDrawMatching(Frame({Plan(1)}), Frame({moved}));
    EXPECT_EQ(matching.matches[0], (VisualDrawMatch{0, Kind::StructuralOrdinal}));
    EXPECT_EQ(matching.structural_ordinal_matched_draws, 1u);
}

// Draws that share only their pipeline identity: each has its own base vertex (so no visual or
// structural identity is shared) and `source_pc` decides compatibility.
TavroPicaVulkanDrawPlan PipelineOnlyPlan(std::int32_t base_vertex, std::uint32_t source_pc) {
    TavroPicaVulkanDrawPlan plan = Plan(1);
    plan.base_vertex = base_vertex;
    // The base vertex is held in the plan and again in its draw state, and both are set to keep
    // them in agreement.
    plan.draw_state.base_vertex = static_cast<std::uint32_t>(base_vertex);
    plan.composition_source_pc = source_pc;
    return plan;
}

TEST(VisualDrawMatching, AlignmentTiesGoToTheLaterDrawAndLowerCostWins) {
    // One previous draw in the middle of its frame, two current draws equally far from it.
    const TavroPicaVisualFrame previous = Frame({PipelineOnlyPlan(1, 0)});
    TavroPicaVisualFrame current = Frame({PipelineOnlyPlan(10, 0), PipelineOnlyPlan(11, 0)});
    // The previous draw sits at 1/2 and the current ones at 1/4 and 3/4, so both pairs cost 0.25.
    VisualDrawMatching matching = BuildVisualDrawMatching(previous, current);
    EXPECT_FALSE(matching.matches[0]);
    EXPECT_EQ(matching.matches[1], (VisualDrawMatch{0, Kind::PipelineOrdinal}));

    // The uniform goes from 0 to 0.5, which raises the later pair's cost to 0.25 + 0.5 = 0.75, so
    // the earlier draw wins with 0.25.
    current.plans[1].vertex_shader.uniforms.float_uniforms[0][0] = 0.5f;
    matching = BuildVisualDrawMatching(previous, current);
    EXPECT_EQ(matching.matches[0], (VisualDrawMatch{0, Kind::PipelineOrdinal}));
    EXPECT_FALSE(matching.matches[1]);
    EXPECT_EQ(matching.pipeline_ordinal_matched_draws, 1u);
}

// Every order-preserving set of compatible pairs: the most pairs and, among those, the least cost.
std::pair<std::size_t, double> BruteForceAlignment(std::size_t m, std::size_t n,
                                                   const std::function<std::optional<double>(std::size_t, std::size_t)>& cost) {
    std::pair<std::size_t, double> best{0, 0.0};
    // Each call first weighs the pairs chosen so far as a complete answer, then tries each
    // compatible pair that lies after the last one on both sides. Starting again at i + 1 and j +
    // 1 rules out crossings and reuse. With six draws on each side there are at most 924 such
    // sets, so the full search stays cheap.
    const std::function<void(std::size_t, std::size_t, std::size_t, double)> extend =
        [&](std::size_t i0, std::size_t j0, std::size_t pairs, double total) {
            if (pairs > best.first || (pairs == best.first && total < best.second)) best = {pairs, total};
            for (std::size_t i = i0; i < m; ++i) {
                for (std::size_t j = j0; j < n; ++j) {
                    if (const auto c = cost(i, j)) extend(i + 1, j + 1, pairs + 1, total + *c);
                }
            }
        };
    extend(0, 0, 0, 0.0);
    return best;
}

TEST(VisualDrawMatching, AlignmentAgreesWithBruteForceSearch) {
    // The fixed seed repeats the same rounds on every run, so a reported round number can be
    // looked up again.
    std::mt19937 random(1234);
    for (int round = 0; round < 300; ++round) {
        const std::size_t m = random() % 7;
        const std::size_t n = random() % 7;
        std::vector<TavroPicaVulkanDrawPlan> previous_plans;
        std::vector<TavroPicaVulkanDrawPlan> current_plans;
        std::uniform_real_distribution<float> value(-2.0f, 2.0f);
        for (std::size_t i = 0; i < m; ++i) {
            previous_plans.push_back(PipelineOnlyPlan(static_cast<std::int32_t>(i), random() % 2));
            previous_plans.back().vertex_shader.uniforms.float_uniforms[random() % 4][0] = value(random);
        }
        for (std::size_t j = 0; j < n; ++j) {
            // Base vertices from 100 up cannot meet those of the previous frame, which are at most
            // 5, so no pair can form before the pipeline pass. The random source value leaves only
            // some of the pairs compatible.
            current_plans.push_back(PipelineOnlyPlan(static_cast<std::int32_t>(100 + j), random() % 2));
            current_plans.back().vertex_shader.uniforms.float_uniforms[random() % 4][0] = value(random);
        }
        // Restates the alignment cost: the distance between relative positions plus the uniform
        // delta, with no value for an incompatible pair. An empty frame never reaches the
        // division, since the search has no pair to ask about.
        const auto cost = [&](std::size_t i, std::size_t j) -> std::optional<double> {
            if (!HaveMatchingPipelineLayout(previous_plans[i], current_plans[j])) return std::nullopt;
            return std::abs((i + 0.5) / static_cast<double>(m) - (j + 0.5) / static_cast<double>(n)) +
                   NormalizedVertexUniformDelta(previous_plans[i], current_plans[j]);
        };
        const auto [best_pairs, best_cost] = BruteForceAlignment(m, n, cost);

        const VisualDrawMatching matching = BuildVisualDrawMatching(Frame(previous_plans), Frame(current_plans));
        // The brute-force search models the pipeline pass alone, so a match from another pass
        // would make the comparison meaningless.
        ASSERT_EQ(matching.pipeline_ordinal_matched_draws, Engaged(matching)) << "round " << round;
        EXPECT_EQ(Engaged(matching), best_pairs) << "round " << round;
        double total = 0.0;
        std::optional<std::uint64_t> last_previous;
        for (std::size_t j = 0; j < n; ++j) {
            const auto& match = matching.matches[j];
            if (!match) continue;
            // Partners must rise strictly with the current index, which rules out crossed pairs
            // and a previous draw used twice.
            if (last_previous) {
                EXPECT_GT(match->previous_draw, *last_previous) << "round " << round;
            }
            last_previous = match->previous_draw;
            const auto pair_cost = cost(match->previous_draw, j);
            ASSERT_TRUE(pair_cost) << "round " << round;
            total += *pair_cost;
        }
        // The total cost is compared rather than the pairs themselves, because different sets of
        // pairs may cost the same.
        EXPECT_NEAR(total, best_cost, 1e-9) << "round " << round;
    }
}

// Plans drawn from a small pool of values so that every pass finds work.
TavroPicaVulkanDrawPlan RandomPlan(std::mt19937& random) {
    TavroPicaVulkanDrawPlan plan = Plan(random() % 4);
    plan.vertex_shader.key = 1 + random() % 2;
    plan.vertex_count = random() % 4 == 0 ? 6 : 3;
    plan.base_vertex = static_cast<std::int32_t>(random() % 2);
    plan.composition_layer = static_cast<std::uint8_t>(random() % 2);
    if (random() % 3 == 0) plan.index_bytes[0] = 2;
    if (random() % 3 == 0) plan.vertex_bindings[0].bytes.resize(64);
    // The part is 0 or 1, so some of these keys are complete and others incomplete. With just
    // three instances, repeated keys are common.
    if (random() % 4 == 0) SetTemporal(plan, 1 + random() % 3, random() % 2);
    plan.vertex_shader.uniforms.float_uniforms[0][0] = static_cast<float>(random() % 5);
    return plan;
}

TEST(VisualDrawMatching, RandomFramePairsKeepTheInvariants) {
    std::mt19937 random(99);
    for (int round = 0; round < 200; ++round) {
        std::vector<TavroPicaVulkanDrawPlan> previous_plans(random() % 24);
        std::vector<TavroPicaVulkanDrawPlan> current_plans(random() % 24);
        for (auto& plan : previous_plans) plan = RandomPlan(random);
        for (auto& plan : current_plans) plan = RandomPlan(random);
        const VisualDrawMatching matching = BuildVisualDrawMatching(Frame(previous_plans), Frame(current_plans));

        // The loop below indexes both lists together, so a wrong size has to stop the test here.
        ASSERT_EQ(matching.matches.size(), current_plans.size());
        const std::uint64_t engaged = Engaged(matching);
        // Each pair belongs to exactly one pass, so the four counters must add up to the number of
        // filled slots.
        EXPECT_EQ(matching.strict_unique_matched_draws + matching.strict_ordinal_matched_draws +
                      matching.structural_ordinal_matched_draws + matching.pipeline_ordinal_matched_draws,
                  engaged);
        EXPECT_EQ(matching.unmatched_previous_draws, previous_plans.size() - engaged);
        EXPECT_EQ(matching.unmatched_current_draws, current_plans.size() - engaged);
        std::set<std::uint64_t> partners;
        for (std::size_t c = 0; c < current_plans.size(); ++c) {
            const auto& match = matching.matches[c];
            if (!match) continue;
            ASSERT_LT(match->previous_draw, previous_plans.size());
            // The insertion fails if an earlier current draw already took the same previous draw.
            EXPECT_TRUE(partners.insert(match->previous_draw).second) << "round " << round;
            const auto& p = previous_plans[match->previous_draw];
            EXPECT_TRUE(HaveMatchingPipelineLayout(p, current_plans[c])) << "round " << round;
            // StrictUnique is also the kind of a pair made by a complete temporal key, and such a
            // pair is held to the pipeline layout only. A part of 0 on the previous draw shows
            // that the visual identity made the pair, which implies an equal structural layout.
            const bool structural_pass = match->match_kind == Kind::StrictOrdinal ||
                                         match->match_kind == Kind::StructuralOrdinal ||
                                         (match->match_kind == Kind::StrictUnique && p.temporal_part == 0);
            if (structural_pass) {
                EXPECT_TRUE(HaveMatchingStructuralLayout(p, current_plans[c])) << "round " << round;
            }
        }
    }
}

TEST(NormalizedVertexUniformDelta, IsTheLargestRelativeChangeOutsideTheSkippedRegisters) {
    struct Case {
        std::size_t reg;
        float previous;
        float current;
        double expected;
    };
    // The change is divided by the larger magnitude, but by no less than 1: 0 to 0.5 gives 0.5,
    // and 100 to 110 gives 10/110. The changes from 0 to 50 would give 1.0 if registers 89, 92 and
    // 95 counted; 91 lies between them and does count. A value that is not finite on either side
    // adds nothing.
    const Case cases[] = {
        {0, 0.0f, 0.5f, 0.5},
        {91, 100.0f, 110.0f, 10.0 / 110.0},
        {89, 0.0f, 50.0f, 0.0},
        {92, 0.0f, 50.0f, 0.0},
        {95, 0.0f, 50.0f, 0.0},
        {3, 0.0f, std::numeric_limits<float>::quiet_NaN(), 0.0},
        {3, std::numeric_limits<float>::infinity(), 1.0f, 0.0},
    };
    for (const Case& c : cases) {
        TavroPicaVulkanDrawPlan previous = Plan(1);
        TavroPicaVulkanDrawPlan current = Plan(1);
        previous.vertex_shader.uniforms.float_uniforms[c.reg][2] = c.previous;
        current.vertex_shader.uniforms.float_uniforms[c.reg][2] = c.current;
        EXPECT_DOUBLE_EQ(NormalizedVertexUniformDelta(previous, current), c.expected) << "register " << c.reg;
    }
}

TEST(EqualIndexBytes, AcceptsSharedObjectsEqualVersionsOrEqualBytes) {
    TavroPicaVulkanDrawPlan a = Plan(1);
    TavroPicaVulkanDrawPlan b = Plan(1);
    EXPECT_TRUE(EqualIndexBytes(a, b));
    b.index_bytes[0] = 9;
    EXPECT_FALSE(EqualIndexBytes(a, b));
    // Equal versions at the same address settle the comparison, even though the bytes still differ
    // in the first entry.
    a.index_content_version = 4;
    b.index_content_version = 4;
    EXPECT_TRUE(EqualIndexBytes(a, b));
    // A version speaks only for its own address, so with different addresses the differing bytes
    // decide again.
    b.index_physical_address = 0x100;
    EXPECT_FALSE(EqualIndexBytes(a, b));
    a.shared_index_bytes = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2});
    // Both plans now hold the same shared object, which is enough although addresses and own bytes
    // differ.
    b.shared_index_bytes = a.shared_index_bytes;
    EXPECT_TRUE(EqualIndexBytes(a, b));
    // With the shared object gone and the addresses still different, two empty byte lists remain,
    // and they compare equal.
    a.index_bytes.clear();
    b.index_bytes.clear();
    a.shared_index_bytes.reset();
    b.shared_index_bytes.reset();
    EXPECT_TRUE(EqualIndexBytes(a, b));
}

}  // namespace
