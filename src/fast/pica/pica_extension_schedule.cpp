/*
 * Links extension passes to the composition schedule. A pass's plan is resolved to an anchor, and
 * that anchor can then be turned into a boundary that carries the target's surface identity and
 * whether the schedule has got there. The functions hold no state, so a boundary's reached flag
 * describes the schedule at the time of the call only.
 */
#include "fast/pica/pica_extension_schedule.h"

#include <array>

#include "fast/tavro/effects/scene/extension_surface_digest.h"

namespace Fast::Renderer3ds {

using Fast::Renderer::ExtensionPassSchedulePlan;
using Fast::Renderer::ExtensionScheduleBoundary;
using Fast::Renderer::ExtensionSurfaceIdentity;

namespace {

// Keeps SameAnchor honest: a field added to the anchor must be added to the comparison.
static_assert(sizeof(PicaCompositionStageAnchor) == 56, "compare every field of the stage anchor");

// Compares values, not addresses, so a copy of the schedule's anchor is accepted too.
bool SameAnchor(const PicaCompositionStageAnchor& a, const PicaCompositionStageAnchor& b) {
    return a.stage == b.stage && a.target == b.target && a.draw_index == b.draw_index &&
           a.draw_identity == b.draw_identity && a.at_target_end == b.at_target_end;
}

}  // namespace

ExtensionSurfaceIdentity BuildPicaExtensionSurfaceIdentity(const PicaCompositionTargetReference& target) {
    const std::array<std::uint64_t, 7> words = {
        target.target_namespace, target.color_physical_address, target.depth_physical_address, target.width,
        target.height,           target.color_format,           target.depth_format,
    };
    // Two targets with the same namespace and colour address but another size or format share the
    // first two words; only the digest can tell them apart.
    return {target.target_namespace, target.color_physical_address, Fast::Renderer::ExtensionSurfaceDigest(words)};
}

ExtensionScheduleBoundary BuildPicaExtensionScheduleBoundary(const PicaCompositionSchedule& schedule,
                                                             const PicaCompositionStageAnchor& anchor) {
    if (!schedule.Valid()) return {};
    const PicaCompositionStageAnchor* first = schedule.FindAnchor(anchor.stage, anchor.target);
    // A later anchor for the same stage and target differs from the first one in some field and
    // gets the empty boundary.
    if (first == nullptr || !SameAnchor(*first, anchor)) return {};
    ExtensionScheduleBoundary boundary;
    boundary.sequence_id = schedule.SequenceId();
    boundary.surface = BuildPicaExtensionSurfaceIdentity(anchor.target);
    boundary.stage = anchor.stage;
    boundary.target_end = anchor.at_target_end;
    // A target-end anchor may still index the next target's draw; it stands before none of its own.
    boundary.draw_ordinal = anchor.at_target_end ? 0 : anchor.draw_identity;
    boundary.reached = schedule.Reached(anchor);
    return boundary;
}

const PicaCompositionStageAnchor* FindPicaEffectPassAnchor(const PicaCompositionSchedule& schedule,
                                                           const ExtensionPassSchedulePlan& plan,
                                                           const PicaCompositionTargetReference& target) {
    if (!schedule.Valid() || !plan.Valid()) return nullptr;
    const PicaCompositionStageAnchor* anchor = schedule.FindAnchor(plan.Stage(), target);
    // The fallback is tried only when the plan's own stage has no anchor for the target, not when
    // that anchor exists but has yet to be reached.
    if (anchor == nullptr && plan.FallbackStage()) anchor = schedule.FindAnchor(*plan.FallbackStage(), target);
    return anchor;
}

}  // namespace Fast::Renderer3ds
