/*
 * Compiles a frame's ordered draws into a schedule that says where each rendering stage belongs,
 * then checks execution against it. Compile validates and copies the draws, groups neighbours with
 * equal state into runs, and collects each target's draws so that ClassifyTarget can place the
 * stage anchors. Anchors and runs refer to draws by position in the whole sequence, not within a
 * target. During execution ConsumeDraw must receive the same draws in the same order, and its
 * count is what Reached compares with an anchor. Pointers from the find methods point into the
 * schedule's own vectors and end with the next Reset or Compile.
 */
#include "fast/pica/pica_composition_schedule.h"

#include <algorithm>
#include <array>
#include <bit>
#include <unordered_set>

#include "tavro_native/pica/tavro_pica_content_hash.h"
#include "fast/pica/pica_fail.h"

namespace Fast::Renderer3ds {
namespace {

using Fast::Renderer::ExtensionStage;

constexpr std::uint8_t kScene = static_cast<std::uint8_t>(PicaCompositionDomain::Scene);
constexpr std::uint8_t kUi = static_cast<std::uint8_t>(PicaCompositionDomain::Ui);
constexpr std::uint8_t kUnknownLayer = static_cast<std::uint8_t>(PicaCompositionLayer::Unknown);
constexpr std::uint8_t kOpaqueWorld = static_cast<std::uint8_t>(PicaCompositionLayer::OpaqueWorld);
constexpr std::uint8_t kTransparentWorld = static_cast<std::uint8_t>(PicaCompositionLayer::TransparentWorld);
constexpr std::uint8_t kAtmosphere = static_cast<std::uint8_t>(PicaCompositionLayer::Atmosphere);
constexpr std::uint8_t kUiLayer = static_cast<std::uint8_t>(PicaCompositionLayer::Ui);

// Submission identities carry structure in their high bits; hashing all eight bytes spreads them.
struct IdentityHash {
    std::size_t operator()(std::uint64_t identity) const {
        const auto bytes = std::bit_cast<std::array<std::uint8_t, 8>>(identity);
        return static_cast<std::size_t>(TavroNativeGame::TavroPicaContentHash(bytes));
    }
};

// An unknown layer passes in either domain here and is dealt with per target in ClassifyTarget.
// The comparison with kAtmosphere relies on the world layers being numbered no higher than
// Atmosphere.
bool LayerFitsDomain(std::uint8_t domain, std::uint8_t layer) {
    if (layer == kUnknownLayer) return true;
    if (layer == kUiLayer) return domain == kUi;
    return layer <= kAtmosphere && domain == kScene;
}

// Everything a run shares, which is everything but the identity.
bool SameRunState(const PicaCompositionDrawReference& a, const PicaCompositionDrawReference& b) {
    return CompositionTargetOf(a) == CompositionTargetOf(b) && a.composition_domain == b.composition_domain &&
           a.composition_layer == b.composition_layer && a.composition_provenance == b.composition_provenance &&
           a.composition_source_pc == b.composition_source_pc &&
           a.composition_native_value == b.composition_native_value &&
           a.native_projected_shadow == b.native_projected_shadow &&
           a.native_actor_geometry == b.native_actor_geometry &&
           a.native_actor_identity == b.native_actor_identity && a.isolated_lighting == b.isolated_lighting &&
           TemporalIdentityOf(a) == TemporalIdentityOf(b) && a.static_shadow_actor == b.static_shadow_actor;
}

// Starts a run of one draw; Compile raises the count. Later draws are compared but not copied, so
// a field added here must also be compared in SameRunState, or the run would misdescribe them.
PicaCompositionRun RunOf(const PicaCompositionDrawReference& draw, std::uint64_t position) {
    PicaCompositionRun run;
    run.target = CompositionTargetOf(draw);
    run.first_draw = position;
    run.draw_count = 1;
    run.domain = draw.composition_domain;
    run.layer = draw.composition_layer;
    run.provenance = draw.composition_provenance;
    run.source_pc = draw.composition_source_pc;
    run.native_value = draw.composition_native_value;
    run.native_projected_shadow = draw.native_projected_shadow;
    run.native_actor_geometry = draw.native_actor_geometry;
    run.native_actor_identity = draw.native_actor_identity;
    run.isolated_lighting = draw.isolated_lighting;
    run.temporal_identity = TemporalIdentityOf(draw);
    run.static_shadow_caster = draw.static_shadow_actor;
    return run;
}

void CountLayer(PicaCompositionTargetSchedule& target, std::uint8_t layer) {
    ++target.draw_count;
    switch (layer) {
    case kOpaqueWorld: ++target.opaque_world_count; break;
    case kTransparentWorld: ++target.transparent_world_count; break;
    case kAtmosphere: ++target.atmosphere_count; break;
    case kUiLayer: ++target.ui_count; break;
    // Any value not listed above counts as unknown, and one such draw is enough for ClassifyTarget
    // to give up on the target.
    default: ++target.unknown_count; break;
    }
}

}  // namespace

// Keeps SameCompositionDraw honest: a field added to the record must be added to the comparison.
static_assert(sizeof(PicaCompositionDrawReference) == 112, "compare every field of the draw reference");

bool SameCompositionDraw(const PicaCompositionDrawReference& a, const PicaCompositionDrawReference& b) {
    return a.submission_id == b.submission_id && SameRunState(a, b);
}

void PicaCompositionSchedule::Reset() {
    draws_.clear();
    runs_.clear();
    anchors_.clear();
    published_geometry_anchors_.clear();
    targets_.clear();
    sequence_id_ = 0;
    purpose_ = 0;
    consumed_draw_count_ = 0;
    execution_mismatch_count_ = 0;
    valid_ = false;
}

bool PicaCompositionSchedule::Compile(const PicaCompositionSequenceView& sequence, std::string* error) {
    Reset();
    const std::uint8_t purpose = sequence.offscreen ? kDependencyFlush : kPresentation;
    if (sequence.schema_version != 5) return PicaFail(error, "native PICA composition sequence schema is unsupported");
    if (sequence.sequence_id == 0) return PicaFail(error, "native PICA composition sequence identity is missing");
    // Only an offscreen sequence may be empty. It compiles to a valid schedule with no runs,
    // targets or anchors.
    if (sequence.draws.empty() && purpose != kDependencyFlush) {
        return PicaFail(error, "native PICA composition sequence has no draws");
    }

    draws_.reserve(sequence.draws.size());
    std::unordered_set<std::uint64_t, IdentityHash> identities;
    identities.reserve(sequence.draws.size());
    for (const PicaCompositionDrawReference& draw : sequence.draws) {
        const char* refusal = nullptr;
        // Zero is refused because AnchorAt uses identity 0 for a position with no draw. The failed
        // insert catches duplicates, which would make a lookup by draw identity ambiguous.
        if (draw.submission_id == 0 || !identities.insert(draw.submission_id).second) {
            refusal = "native PICA composition sequence has an invalid draw identity";
        } else if (draw.width == 0 || draw.height == 0) {
            refusal = "native PICA composition sequence has an invalid target extent";
        } else if (!LayerFitsDomain(draw.composition_domain, draw.composition_layer)) {
            refusal = "native PICA composition layer contradicts its domain";
        }
        if (refusal) {
            // Draws ahead of the refused one are already stored, so they are cleared again and the
            // schedule stays invalid.
            Reset();
            return PicaFail(error, refusal);
        }
        draws_.push_back(draw);
    }
    sequence_id_ = sequence.sequence_id;
    purpose_ = purpose;

    std::vector<std::vector<std::uint64_t>> positions;  // per target, its draws' sequence positions
    for (std::uint64_t i = 0; i < draws_.size(); ++i) {
        const PicaCompositionDrawReference& draw = draws_[i];
        // Comparing with the run's first draw is enough, since the rest of the run equals it. Only
        // neighbours merge: states A A B A give three runs, starting at 0, 2 and 3.
        if (!runs_.empty() && SameRunState(draws_[runs_.back().first_draw], draw)) {
            ++runs_.back().draw_count;
        } else {
            runs_.push_back(RunOf(draw, i));
        }
        const PicaCompositionTargetReference target = CompositionTargetOf(draw);
        // Targets are kept in order of first appearance, and positions must grow in step with them
        // because both share one index.
        auto found = std::find_if(targets_.begin(), targets_.end(),
                                  [&](const PicaCompositionTargetSchedule& entry) { return entry.target == target; });
        if (found == targets_.end()) {
            targets_.push_back({.target = target});
            positions.emplace_back();
            // The push may have moved the vector's storage, so the iterator is taken again.
            found = targets_.end() - 1;
        }
        CountLayer(*found, draw.composition_layer);
        positions[static_cast<std::size_t>(found - targets_.begin())].push_back(i);
    }
    // Classification needs the complete counts and positions of a target, so it cannot run inside
    // the loop above.
    for (std::size_t t = 0; t < targets_.size(); ++t) ClassifyTarget(targets_[t], positions[t]);
    valid_ = true;
    return true;
}

// An index equal to the draw count gives identity 0. An anchor at a target's end may still carry
// an identity when the sequence goes on, and that draw then belongs to another target.
PicaCompositionStageAnchor PicaCompositionSchedule::AnchorAt(ExtensionStage stage,
                                                             const PicaCompositionTargetReference& target,
                                                             std::uint64_t drawIndex, bool atTargetEnd) const {
    const std::uint64_t identity = drawIndex < draws_.size() ? draws_[drawIndex].submission_id : 0;
    return {stage, target, drawIndex, identity, atTargetEnd};
}

// The local indices k, f, l, u and j count within this target's draws, and positions turns them
// into sequence positions. Anchors are added as checks pass, so a target refused late keeps its
// early anchors: NoncontiguousWorld and NoncanonicalTail targets still have PreLighting and a
// published geometry point.
void PicaCompositionSchedule::ClassifyTarget(PicaCompositionTargetSchedule& schedule,
                                             std::span<const std::uint64_t> positions) {
    using Class = PicaCompositionTargetClass;
    const PicaCompositionTargetReference& target = schedule.target;
    const std::size_t n = positions.size();
    const auto domain = [&](std::size_t k) { return draws_[positions[k]].composition_domain; };
    const auto layer = [&](std::size_t k) { return draws_[positions[k]].composition_layer; };
    const std::uint64_t drawCount = draws_.size();

    if (schedule.unknown_count != 0) {
        schedule.target_class = Class::UnknownLayer;
        return;
    }
    std::size_t k = 0;
    while (k < n && domain(k) != kScene) ++k;
    if (k == n) {
        schedule.target_class = Class::NonScene;
        return;
    }
    // The value n means none found; f and l become the first and last opaque world draws.
    std::size_t f = n;
    std::size_t l = n;
    for (k = 0; k < n; ++k) {
        if (layer(k) != kOpaqueWorld) continue;
        if (f == n) f = k;
        l = k;
    }
    if (f == n) {
        schedule.target_class = Class::MissingOpaqueWorld;
        return;
    }

    anchors_.push_back(AnchorAt(ExtensionStage::PreLighting, target, positions[f], false));

    // The pre-UI point: after the target's last draw, or at the start of a UI block that ends it.
    std::size_t u = 0;
    while (u < n && domain(u) != kUi) ++u;
    if (u == n) {
        // For a target with draws 2, 3 and 5 this is 6, right after its own last draw even if
        // other targets follow.
        const std::uint64_t after = positions[n - 1] + 1;
        anchors_.push_back(AnchorAt(ExtensionStage::TargetBegin, target, after, true));
        anchors_.push_back(AnchorAt(ExtensionStage::TargetEnd, target, after, true));
    } else {
        // If anything but UI follows the first UI draw, there is no single point before the UI and
        // neither anchor is added.
        bool uiTail = true;
        for (k = u; k < n; ++k) uiTail = uiTail && domain(k) == kUi;
        if (uiTail) {
            anchors_.push_back(AnchorAt(ExtensionStage::TargetBegin, target, positions[u], false));
            anchors_.push_back(AnchorAt(ExtensionStage::TargetEnd, target, positions[u], false));
        }
    }

    // Geometry is published at the end of the first opaque block.
    std::size_t j = f + 1;
    while (j < n && layer(j) == kOpaqueWorld) ++j;
    // Kept in a separate list so that FindAnchor does not return it for LateGeometry. With no
    // later draw in this target, the point is the end of the whole sequence.
    published_geometry_anchors_.push_back(j < n ? AnchorAt(ExtensionStage::LateGeometry, target, positions[j], false)
                                                : AnchorAt(ExtensionStage::LateGeometry, target, drawCount, true));

    // A single foreign draw between the first and last opaque ones, UI included, breaks the world
    // block.
    for (k = f; k <= l; ++k) {
        if (domain(k) != kScene || layer(k) != kOpaqueWorld) {
            schedule.target_class = Class::NoncontiguousWorld;
            return;
        }
    }
    std::size_t firstAtmosphere = n;
    std::size_t lastTransparent = n;
    // The tail must be transparent draws, then atmosphere, with UI allowed anywhere between.
    // Transparent, UI, atmosphere passes; atmosphere, transparent does not.
    for (k = l + 1; k < n; ++k) {
        if (domain(k) == kUi) continue;
        const bool canonical = domain(k) == kScene && (layer(k) == kAtmosphere ||
                                                       (layer(k) == kTransparentWorld && firstAtmosphere == n));
        if (!canonical) {
            schedule.target_class = Class::NoncanonicalTail;
            return;
        }
        if (layer(k) == kAtmosphere) {
            if (firstAtmosphere == n) firstAtmosphere = k;
        } else {
            lastTransparent = k;
        }
    }

    schedule.target_class = Class::WorldStage;
    struct Point {
        std::uint64_t draw_index;
        bool at_target_end;
    };
    const auto before = [&](std::size_t k) { return Point{positions[k], false}; };
    // Moves to this target's next draw whatever its layer, or to the end of the sequence. With
    // positions 0, 1 and 4 of 6 draws, after(1) is draw 4 and after(2) is index 6 at the target's
    // end.
    const auto after = [&](std::size_t last) { return last + 1 < n ? before(last + 1) : Point{drawCount, true}; };
    const auto anchor = [&](ExtensionStage stage, Point point) {
        anchors_.push_back(AnchorAt(stage, target, point.draw_index, point.at_target_end));
    };
    const Point afterOpaque = after(l);
    anchor(ExtensionStage::PostLighting, afterOpaque);
    anchor(ExtensionStage::LateGeometry, afterOpaque);
    // Composition goes before the first atmosphere draw, else after the last transparent one, else
    // right after the opaque block. Opaque 0, transparent 1, atmosphere 2 gives index 2.
    const Point afterTransparent = firstAtmosphere != n  ? before(firstAtmosphere)
                                   : lastTransparent != n ? after(lastTransparent)
                                                          : afterOpaque;
    anchor(ExtensionStage::Composition, afterTransparent);
    anchor(ExtensionStage::PostComposition, afterTransparent);
    // Waits for the whole sequence, not just this target, and exists only for WorldStage targets.
    anchors_.push_back(AnchorAt(ExtensionStage::Scanout, target, drawCount, true));
}

const PicaCompositionTargetSchedule* PicaCompositionSchedule::FindTarget(
    const PicaCompositionTargetReference& target) const {
    for (const auto& entry : targets_) {
        if (entry.target == target) return &entry;
    }
    return nullptr;
}

const PicaCompositionStageAnchor* PicaCompositionSchedule::FindAnchor(
    ExtensionStage stage, const PicaCompositionTargetReference& target) const {
    // ClassifyTarget adds a stage to this list at most once per target, so the first match is the
    // only one.
    for (const auto& anchor : anchors_) {
        if (anchor.stage == stage && anchor.target == target) return &anchor;
    }
    return nullptr;
}

const PicaCompositionStageAnchor* PicaCompositionSchedule::FindAnchorBeforeDraw(
    ExtensionStage stage, const PicaCompositionTargetReference& target, std::uint64_t drawIdentity) const {
    for (const auto& anchor : anchors_) {
        // End anchors are skipped because their identity, if they have one, names another target's
        // draw.
        if (anchor.stage == stage && anchor.target == target && !anchor.at_target_end &&
            anchor.draw_identity == drawIdentity) {
            return &anchor;
        }
    }
    return nullptr;
}

const PicaCompositionStageAnchor* PicaCompositionSchedule::FindTargetEndAnchor(
    ExtensionStage stage, const PicaCompositionTargetReference& target) const {
    const PicaCompositionStageAnchor* anchor = FindAnchor(stage, target);
    // Null covers both a missing anchor and one that sits before a draw.
    return anchor && anchor->at_target_end ? anchor : nullptr;
}

bool PicaCompositionSchedule::Reached(const PicaCompositionStageAnchor& anchor) const {
    // An anchor lies before its draw: index 2 is reached once draws 0 and 1 are consumed, and
    // index 0 at once.
    return valid_ && consumed_draw_count_ >= anchor.draw_index;
}

const PicaCompositionStageAnchor* PicaCompositionSchedule::FindPublishedGeometryAnchor(
    const PicaCompositionTargetReference& target) const {
    for (const auto& anchor : published_geometry_anchors_) {
        if (anchor.target == target) return &anchor;
    }
    return nullptr;
}

// Advances only on an exact match. After a mismatch the same entry is still expected, so the count
// that Reached uses never runs past an unconfirmed draw.
bool PicaCompositionSchedule::ConsumeDraw(const PicaCompositionDrawReference& draw, std::string* error) {
    if (!valid_ || consumed_draw_count_ >= draws_.size()) {
        ++execution_mismatch_count_;
        return PicaFail(error, "native PICA draw has no matching composition schedule entry");
    }
    if (!SameCompositionDraw(draws_[consumed_draw_count_], draw)) {
        ++execution_mismatch_count_;
        return PicaFail(error, "native PICA draw contradicts its composition schedule");
    }
    ++consumed_draw_count_;
    return true;
}

PicaCompositionScheduleStats PicaCompositionSchedule::Stats() const {
    PicaCompositionScheduleStats stats;
    stats.published_draw_count = static_cast<std::uint32_t>(draws_.size());
    stats.consumed_draw_count = static_cast<std::uint32_t>(consumed_draw_count_);
    stats.run_count = static_cast<std::uint32_t>(runs_.size());
    stats.target_count = static_cast<std::uint32_t>(targets_.size());
    // Published geometry anchors are not part of this count.
    stats.stage_anchor_count = static_cast<std::uint32_t>(anchors_.size());
    for (const auto& target : targets_) {
        switch (target.target_class) {
        case PicaCompositionTargetClass::WorldStage: ++stats.world_stage_target_count; break;
        case PicaCompositionTargetClass::NonScene: ++stats.non_scene_target_count; break;
        case PicaCompositionTargetClass::UnknownLayer: ++stats.unknown_layer_target_count; break;
        case PicaCompositionTargetClass::MissingOpaqueWorld: ++stats.missing_opaque_world_target_count; break;
        case PicaCompositionTargetClass::NoncontiguousWorld: ++stats.noncontiguous_world_target_count; break;
        case PicaCompositionTargetClass::NoncanonicalTail: ++stats.noncanonical_tail_target_count; break;
        }
    }
    stats.execution_mismatch_count = execution_mismatch_count_;
    return stats;
}

}  // namespace Fast::Renderer3ds
