/*
 * Decides whether a pass may run at a given anchor of the frame. A plan is checked once when
 * built; resolving it against a boundary gives either an authorisation or a status for the first
 * test that failed. The authorisation carries a copy of the anchor, so it can be validated and
 * matched later without the plan or the boundary.
 */
#include "fast/tavro/effects/portable/extension_pass_schedule.h"

namespace Fast::Renderer {

namespace {

constexpr std::uint8_t kHighestStage = static_cast<std::uint8_t>(ExtensionStage::Scanout);

std::uint8_t StageValue(ExtensionStage stage) { return static_cast<std::uint8_t>(stage); }

// Shared by boundaries and authorisations: an anchor at the target end stands before no draw.
bool AnchorShapeValid(std::uint64_t sequence_id, const ExtensionSurfaceIdentity& surface, ExtensionStage stage,
                      bool target_end, std::uint64_t draw_ordinal) {
    // Ordinal 0 with target_end and ordinal 7 without it both pass; ordinal 0 without target_end,
    // or 7 with it, fails.
    return sequence_id != 0 && surface.digest != 0 && StageValue(stage) <= kHighestStage &&
           (draw_ordinal == 0) == target_end;
}

}  // namespace

std::uint64_t StableExtensionPassId(std::string_view name) {
    if (name.empty()) {
        return 0;
    }
    std::uint64_t hash = 0x14650fb0739d0383ull;
    for (const char c : name) {
        // The cast keeps bytes above 127 from being sign-extended where char is signed, which
        // would make the id differ between platforms.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

bool ExtensionScheduleBoundary::StructurallyValid() const {
    return AnchorShapeValid(sequence_id, surface, stage, target_end, draw_ordinal);
}

bool ExtensionPassAuthorization::Valid() const {
    return pass_id != 0 && AnchorShapeValid(sequence_id, surface, stage, target_end, draw_ordinal);
}

bool ExtensionPassAuthorization::Matches(std::uint64_t expected_pass_id, ExtensionStage expected_stage,
                                         const ExtensionSurfaceIdentity& expected_surface) const {
    return Valid() && pass_id == expected_pass_id && stage == expected_stage && surface == expected_surface;
}

ExtensionPassSchedulePlan BuildExtensionPassSchedulePlan(std::uint64_t pass_id, ExtensionStage stage,
                                                         std::optional<ExtensionStage> fallback) {
    ExtensionPassSchedulePlan plan;
    if (StageValue(stage) > kHighestStage || pass_id == 0 ||
        (fallback && (StageValue(*fallback) > kHighestStage || StageValue(*fallback) <= StageValue(stage)))) {
        return plan;
    }
    plan.pass_id_ = pass_id;
    plan.stage_ = stage;
    plan.fallback_stage_ = fallback;
    plan.valid_ = true;
    return plan;
}

ExtensionScheduleResolution ExtensionPassSchedulePlan::Resolve(const ExtensionScheduleBoundary& boundary) const {
    if (!valid_) {
        return {ExtensionScheduleStatus::InvalidPlan, {}};
    }
    if (!boundary.StructurallyValid()) {
        return {ExtensionScheduleStatus::InvalidBoundary, {}};
    }
    // An empty fallback never equals a stage, so a plan without one accepts its own stage only.
    if (boundary.stage != stage_ && boundary.stage != fallback_stage_) {
        return {ExtensionScheduleStatus::StageMismatch, {}};
    }
    if (!boundary.reached) {
        return {ExtensionScheduleStatus::NotReached, {}};
    }
    // The stage recorded is the boundary's, not the plan's first choice. A pass deferred to its
    // fallback must therefore call Matches with the fallback stage.
    return {
        ExtensionScheduleStatus::Authorized,
        {pass_id_, boundary.sequence_id, boundary.surface, boundary.stage, boundary.target_end, boundary.draw_ordinal}};
}

}  // namespace Fast::Renderer
