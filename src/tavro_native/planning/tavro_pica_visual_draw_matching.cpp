/*
 * Pairs draws of the current frame with draws of the previous one by running passes from the
 * strictest evidence to the loosest. Each pass groups the draws still open by a key or an identity
 * hash, looks up the same group on the other side and records pairs through MatchingPass::Pair,
 * which marks both sides consumed so that later passes skip them. A hash merely proposes a group;
 * a layout predicate decides on each pair before it is recorded. The passes share the two consumed
 * sets and the result, so their order decides which evidence wins.
 */
#include "tavro_native/planning/tavro_pica_visual_draw_matching.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <map>
#include <unordered_map>

#include "tavro_native/planning/tavro_pica_visual_draw_alignment.h"
#include "tavro_native/planning/tavro_pica_visual_draw_identity.h"
#include "tavro_native/planning/tavro_pica_visual_draw_layout_identities.h"
#include "tavro_native/planning/tavro_pica_visual_draw_predicates.h"

namespace TavroNativeGame {

namespace {

using Plans = std::vector<TavroPicaVulkanDrawPlan>;
using DrawIdentityFunction = std::uint64_t (*)(const TavroPicaVulkanDrawPlan&);
using DrawPredicate = bool (*)(const TavroPicaVulkanDrawPlan&, const TavroPicaVulkanDrawPlan&);

// One identity per draw of a frame, taken from a list the frame supplies or computed on first read.
class VisualIdentityValues {
public:
    // A supplied list must hold one entry per plan, because reads index it unchecked. Without a
    // list the values are computed lazily. The object keeps a reference to the plans, so they must
    // outlive it.
    VisualIdentityValues(const Plans& plans, DrawIdentityFunction compute,
                         const std::vector<std::uint64_t>* precomputed = nullptr)
        : precomputed_(precomputed), plans_(plans), compute_(compute) {
        static const std::vector<std::uint64_t> kNone;
        // A frame without draws points at a shared empty list, so neither cache vector is sized
        // and a supplied list is ignored.
        if (plans.empty()) {
            precomputed_ = &kNone;
        } else if (!precomputed_) {
            values_.resize(plans.size());
            computed_.resize(plans.size());
        }
    }

    std::uint64_t operator[](std::size_t draw) {
        if (precomputed_) return (*precomputed_)[draw];
        // A separate flag marks what is computed, since 0 is a valid identity and cannot mean "not
        // yet". The structural values are read by two passes, and this way each draw is hashed at
        // most once.
        if (!computed_[draw]) {
            values_[draw] = compute_(plans_[draw]);
            computed_[draw] = true;
        }
        return values_[draw];
    }

private:
    const std::vector<std::uint64_t>* precomputed_;
    const Plans& plans_;
    DrawIdentityFunction compute_;
    std::vector<std::uint64_t> values_;
    std::vector<bool> computed_;
};

VisualIdentityValues ResolveVisualDrawIdentities(const TavroPicaVisualFrame& frame) {
    // A list whose length differs from the plans cannot be indexed by draw, so it is dropped and
    // the identities are computed instead. Only the length is checked; the values are taken as
    // they are.
    const bool usable = frame.draw_identities.size() == frame.plans.size();
    return VisualIdentityValues(frame.plans, ComputeTavroPicaVisualDrawIdentity,
                                usable ? &frame.draw_identities : nullptr);
}

using ConsumedSet = std::vector<bool>;
using IdentityGroups = std::unordered_map<std::uint64_t, std::vector<std::size_t>>;

// Draws are visited by rising index, so each group lists its draws in frame order, which the
// pairing by position relies on. With draw 0 consumed and draws 1 and 2 both hashing to 7, the
// result is one group, 7 with {1, 2}. Consumed draws are not even hashed.
IdentityGroups GroupUnconsumed(const ConsumedSet& consumed, VisualIdentityValues& identities) {
    IdentityGroups groups;
    groups.max_load_factor(1.0f);
    for (std::size_t draw = 0; draw < consumed.size(); ++draw) {
        if (!consumed[draw]) groups[identities[draw]].push_back(draw);
    }
    return groups;
}

// The frames and the state one matching call threads through its passes.
struct MatchingPass {
    const Plans& previous;
    const Plans& current;
    ConsumedSet& previous_consumed;
    ConsumedSet& current_consumed;
    VisualDrawMatching& matching;

    // Both draws must still be free: an earlier match of c would be overwritten, and p would serve
    // two current draws. The counter must be the one that belongs to the kind.
    void Pair(std::size_t p, std::size_t c, VisualDrawMatchKind kind, std::uint64_t& counter) {
        matching.matches[c] = VisualDrawMatch{p, kind};
        previous_consumed[p] = true;
        current_consumed[c] = true;
        ++counter;
    }
};

// The temporal key: the instance and the render target it was drawn into.
using TemporalKey = std::array<std::uint64_t, 13>;

// The owner and the slot may be 0 and still count as complete; they take part in the key all the
// same.
bool HasCompleteTemporalInstance(const TavroPicaVulkanDrawPlan& plan) {
    return plan.temporal_instance != 0 && plan.temporal_part != 0 && plan.temporal_lifetime != 0;
}

// Target addresses and corners are part of the key, so one instance drawn into two targets forms
// two groups instead of one ambiguous group. The corners pass through 16 bits, so -1 becomes 65535
// and fits the unsigned element without a narrowing error.
TemporalKey TemporalKeyOf(const TavroPicaVulkanDrawPlan& plan) {
    const TavroPicaDecodedDrawState& state = plan.draw_state;
    return {plan.temporal_owner,
            plan.temporal_instance,
            plan.temporal_part,
            plan.temporal_slot,
            plan.temporal_lifetime,
            state.color_physical_address,
            state.depth_physical_address,
            state.width,
            state.height,
            state.color_format,
            state.depth_format,
            static_cast<std::uint16_t>(state.corner_x),
            static_cast<std::uint16_t>(state.corner_y)};
}

// Every draw with a complete temporal instance is consumed here, matched or not.
std::map<TemporalKey, std::vector<std::size_t>> GroupTemporal(const Plans& plans, ConsumedSet& consumed,
                                                              std::uint64_t& ambiguous) {
    std::map<TemporalKey, std::vector<std::size_t>> groups;
    for (std::size_t draw = 0; draw < plans.size(); ++draw) {
        if (!HasCompleteTemporalInstance(plans[draw])) continue;
        groups[TemporalKeyOf(plans[draw])].push_back(draw);
        consumed[draw] = true;
    }
    for (const auto& [key, draws] : groups) {
        // The whole group counts, not the surplus: three draws with one key add 3.
        if (draws.size() >= 2) ambiguous += draws.size();
    }
    return groups;
}

// Pairs an instance only if its key occurs exactly once in each frame. Because GroupTemporal has
// already consumed the draws, one that fails here stays unmatched for good: a draw with a known
// instance is never paired by mere similarity.
void MatchTemporalInstances(MatchingPass& pass) {
    VisualDrawMatching& matching = pass.matching;
    const auto previous_groups = GroupTemporal(pass.previous, pass.previous_consumed, matching.ambiguous_previous_draws);
    const auto current_groups = GroupTemporal(pass.current, pass.current_consumed, matching.ambiguous_current_draws);
    for (const auto& [key, current_draws] : current_groups) {
        if (current_draws.size() != 1) continue;
        const auto found = previous_groups.find(key);
        if (found == previous_groups.end() || found->second.size() != 1) continue;
        const std::size_t p = found->second.front();
        const std::size_t c = current_draws.front();
        // The key says nothing about shaders, vertex count or composition, so an instance that
        // changed its pipeline between the frames is rejected here.
        if (HaveMatchingPipelineLayout(pass.previous[p], pass.current[c])) {
            pass.Pair(p, c, VisualDrawMatchKind::StrictUnique, matching.strict_unique_matched_draws);
        }
    }
}

// Says how a pass reports its pairs: one kind and counter for groups of one, another for larger
// groups. Both counters may refer to the same variable. Null ambiguity pointers switch that count
// off, so the structural pass does not count draws the visual pass has already reported.
struct CardinalityKinds {
    VisualDrawMatchKind single_kind;
    VisualDrawMatchKind multiple_kind;
    std::uint64_t& single_counter;
    std::uint64_t& multiple_counter;
    std::uint64_t* ambiguous_previous;
    std::uint64_t* ambiguous_current;
};

// Pairs groups of equal size by position: previous draws {2, 5} and current draws {3, 6} give 3
// with 2 and 6 with 5. The groups are built before the loop and a draw belongs to just one of
// them, so marking draws consumed inside the loop cannot disturb other groups.
void MatchEqualCardinalityGroups(MatchingPass& pass, VisualIdentityValues& previous_identities,
                                 VisualIdentityValues& current_identities, const CardinalityKinds& kinds) {
    const IdentityGroups previous_groups = GroupUnconsumed(pass.previous_consumed, previous_identities);
    const IdentityGroups current_groups = GroupUnconsumed(pass.current_consumed, current_identities);
    for (const auto& [identity, current_draws] : current_groups) {
        const auto found = previous_groups.find(identity);
        if (found == previous_groups.end()) continue;
        const std::vector<std::size_t>& previous_draws = found->second;
        // With unequal sizes a draw was added or dropped, and pairing by position could shift the
        // rest. Two previous and three current draws add 2 and 3 to the ambiguity counts, and all
        // five stay free for later passes.
        if (previous_draws.size() != current_draws.size()) {
            if (kinds.ambiguous_previous && previous_draws.size() >= 2) {
                *kinds.ambiguous_previous += previous_draws.size();
            }
            if (kinds.ambiguous_current && current_draws.size() >= 2) {
                *kinds.ambiguous_current += current_draws.size();
            }
            continue;
        }
        // The group's size decides the kind, even if some of its pairs fail the check below.
        const bool single = current_draws.size() == 1;
        for (std::size_t k = 0; k < current_draws.size(); ++k) {
            const std::size_t p = previous_draws[k];
            const std::size_t c = current_draws[k];
            // Whatever identity formed the group, the pair must agree in structure.
            if (!HaveMatchingStructuralLayout(pass.previous[p], pass.current[c])) continue;
            pass.Pair(p, c, single ? kinds.single_kind : kinds.multiple_kind,
                      single ? kinds.single_counter : kinds.multiple_counter);
        }
    }
}

// Handles groups whose sizes may differ by handing AlignVisualDraws a cost for a pair of positions
// within the groups. A pair that fails the predicate gets no cost at all, rather than a high one.
void MatchMonotonicGroups(MatchingPass& pass, VisualIdentityValues& previous_identities,
                          VisualIdentityValues& current_identities, DrawPredicate compatible,
                          VisualDrawMatchKind kind, std::uint64_t& counter) {
    const IdentityGroups previous_groups = GroupUnconsumed(pass.previous_consumed, previous_identities);
    const IdentityGroups current_groups = GroupUnconsumed(pass.current_consumed, current_identities);
    // These are the sizes of the whole frames, not of the groups. They cannot be 0 when the cost
    // is computed, since a group then exists on both sides.
    const double previous_count = static_cast<double>(pass.previous.size());
    const double current_count = static_cast<double>(pass.current.size());
    for (const auto& group : current_groups) {
        // A named reference, not a binding: the lambda below captures it.
        const std::vector<std::size_t>& current_draws = group.second;
        const auto found = previous_groups.find(group.first);
        if (found == previous_groups.end()) continue;
        const std::vector<std::size_t>& previous_draws = found->second;
        const VisualAlignment alignment =
            AlignVisualDraws(previous_draws.size(), current_draws.size(),
                             [&](std::size_t i, std::size_t j) -> std::optional<double> {
                                 const std::size_t p = previous_draws[i];
                                 const std::size_t c = current_draws[j];
                                 const TavroPicaVulkanDrawPlan& previous_plan = pass.previous[p];
                                 const TavroPicaVulkanDrawPlan& current_plan = pass.current[c];
                                 if (!compatible(previous_plan, current_plan)) return std::nullopt;
                                 // Compares the relative places of the two draws in their frames,
                                 // measured at the middle of each slot. Draw 2 of 10 lies at 0.25
                                 // and draw 5 of 20 at 0.275, so the cost is 0.025. This part
                                 // stays below 1, while the uniform change added to it can reach
                                 // 2.
                                 const double position = std::abs((static_cast<double>(p) + 0.5) / previous_count -
                                                                  (static_cast<double>(c) + 0.5) / current_count);
                                 return position + NormalizedVertexUniformDelta(previous_plan, current_plan);
                             });
        // The alignment speaks in positions within the groups, so they are translated back to draw
        // indices before pairing.
        for (const auto& [i, j] : alignment.pairs) pass.Pair(previous_draws[i], current_draws[j], kind, counter);
    }
}

}  // namespace

VisualDrawMatching BuildVisualDrawMatching(const TavroPicaVisualFrame& previous, const TavroPicaVisualFrame& current) {
    VisualDrawMatching matching;
    matching.matches.resize(current.plans.size());
    ConsumedSet previous_consumed(previous.plans.size());
    ConsumedSet current_consumed(current.plans.size());
    MatchingPass pass{previous.plans, current.plans, previous_consumed, current_consumed, matching};

    // Must come first: it takes the draws with a complete instance out of reach of the identity
    // passes.
    MatchTemporalInstances(pass);

    VisualIdentityValues previous_visual = ResolveVisualDrawIdentities(previous);
    VisualIdentityValues current_visual = ResolveVisualDrawIdentities(current);
    MatchEqualCardinalityGroups(pass, previous_visual, current_visual,
                                {VisualDrawMatchKind::StrictUnique, VisualDrawMatchKind::StrictOrdinal,
                                 matching.strict_unique_matched_draws, matching.strict_ordinal_matched_draws,
                                 &matching.ambiguous_previous_draws, &matching.ambiguous_current_draws});

    VisualIdentityValues previous_structural(previous.plans, ComputeStructuralDrawIdentity);
    VisualIdentityValues current_structural(current.plans, ComputeStructuralDrawIdentity);
    MatchEqualCardinalityGroups(pass, previous_structural, current_structural,
                                {VisualDrawMatchKind::StructuralOrdinal, VisualDrawMatchKind::StructuralOrdinal,
                                 matching.structural_ordinal_matched_draws, matching.structural_ordinal_matched_draws,
                                 nullptr, nullptr});
    // Takes what the equal groups left over, and reuses the structural values already computed
    // above.
    MatchMonotonicGroups(pass, previous_structural, current_structural, HaveMatchingStructuralLayout,
                         VisualDrawMatchKind::StructuralOrdinal, matching.structural_ordinal_matched_draws);

    VisualIdentityValues previous_pipeline(previous.plans, ComputePipelineDrawIdentity);
    VisualIdentityValues current_pipeline(current.plans, ComputePipelineDrawIdentity);
    MatchMonotonicGroups(pass, previous_pipeline, current_pipeline, HaveMatchingPipelineLayout,
                         VisualDrawMatchKind::PipelineOrdinal, matching.pipeline_ordinal_matched_draws);

    // Each match uses a different previous draw, so the count cannot exceed either frame and the
    // subtractions cannot wrap. With 5 previous draws, 6 current ones and 4 matches, 1 and 2
    // remain unmatched.
    std::uint64_t engaged = 0;
    for (const std::optional<VisualDrawMatch>& match : matching.matches) engaged += match.has_value();
    matching.unmatched_previous_draws = previous.plans.size() - engaged;
    matching.unmatched_current_draws = current.plans.size() - engaged;
    return matching;
}

}  // namespace TavroNativeGame
