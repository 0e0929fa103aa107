/*
 * Turns queued actor lists into one current selection, and separately tracks a single latest
 * player record. Published lists are filtered and queued by frame id; a selection then looks up
 * two of them by sequence number, blends positions, and measures motion against the selection
 * before it. The player record bypasses the queue and works out its own previous position as it is
 * published. One mutex guards both paths, and readers receive copies.
 */
#include "fast/tavro/grass/grass_interaction_bridge.h"

#include <algorithm>
#include <cmath>

#include "fast/tavro/grass/grass_lerp.h"

namespace Fast::Tavro {
namespace {

// Identity alone is not enough: the same identity under another context counts as a different
// actor.
bool SameActor(const GrassInteractor& a, const GrassInteractor& b) {
    return a.identity == b.identity && a.context == b.context;
}

// The result points into the list, so it is valid only while that list is neither changed nor
// destroyed.
const GrassInteractor* FindActor(const std::vector<GrassInteractor>& list, const GrassInteractor& actor) {
    for (const GrassInteractor& candidate : list) {
        if (SameActor(candidate, actor)) return &candidate;
    }
    return nullptr;
}

float DistanceSquared(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    const float dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// Farther than max(12 radius, 500); a NaN distance counts as farther.
bool TooFar(const std::array<float, 3>& a, const std::array<float, 3>& b, float radius) {
    // Radius 10 gives 120, so the limit is 500; radius 50 gives 600.
    const float limit = std::max(12.0f * radius, 500.0f);
    const float distance = DistanceSquared(a, b);
    return !(distance <= limit * limit);
}

// The finite checks matter beside the sign checks, since infinity would pass a plain
// greater-than-zero test.
bool Usable(const GrassInteractor& actor) {
    return std::isfinite(actor.radius) && actor.radius > 0.0f && std::isfinite(actor.height) && actor.height > 0.0f &&
           std::isfinite(actor.position[0]) && std::isfinite(actor.position[1]) && std::isfinite(actor.position[2]);
}

}  // namespace

GrassInteractionBridge& GrassInteractionBridge::Instance() {
    static GrassInteractionBridge bridge;
    return bridge;
}

GrassInteractionBridge::GrassInteractionBridge() : lastSample_(InitialSample()) {}

// Shared by construction, a rewind in time and a full reset, so that the next sample is compared
// with the same starting state in each case.
Renderer3ds::PicaFrameTemporalSample GrassInteractionBridge::InitialSample() {
    Renderer3ds::PicaFrameTemporalSample sample;
    sample.version = 0;
    sample.subframes = 1;
    sample.alpha = 1.0f;
    return sample;
}

// Queued ids stay strictly increasing. A repeated newest id is ignored, so the first list
// published for a frame stands.
void GrassInteractionBridge::PublishFrame(std::uint64_t frameId, std::span<const GrassInteractor> interactors) {
    const std::lock_guard lock(mutex_);
    if (!frames_.empty() && frames_.back().first >= frameId) {
        if (frames_.back().first == frameId) return;
        // Time went backwards: what is queued belongs to another history.
        frames_.clear();
        // The selection goes too, so actors selected next find no predecessor and start as
        // discontinuous. The player record and the selection counter survive a rewind.
        latestActors_.clear();
        lastSample_ = InitialSample();
    }
    std::vector<GrassInteractor> kept;
    kept.reserve(interactors.size());
    for (const GrassInteractor& actor : interactors) {
        if (Usable(actor)) kept.push_back(actor);
    }
    frames_.emplace_back(frameId, std::move(kept));
    while (frames_.size() > kQueuedFrames) frames_.pop_front();
}

void GrassInteractionBridge::SelectSample(const Renderer3ds::PicaFrameTemporalSample& sample) {
    const std::lock_guard lock(mutex_);
    // Selecting the same sample again must change nothing: a second pass would measure the
    // selection against itself and turn every velocity into zero.
    if (sample.currentSequence == lastSample_.currentSequence && sample.previousSequence == lastSample_.previousSequence &&
        sample.historyEpoch == lastSample_.historyEpoch && sample.alpha == lastSample_.alpha) {
        return;
    }
    const std::vector<GrassInteractor>* newer = nullptr;
    const std::vector<GrassInteractor>* older = nullptr;
    for (const auto& [id, list] : frames_) {
        if (id == sample.currentSequence) newer = &list;
        if (id == sample.previousSequence) older = &list;
    }
    // Must be worked out before lastSample_ is overwritten, as it compares the new epoch with the
    // old one.
    const bool discontinuous = sample.historyReset || sample.historyEpoch != lastSample_.historyEpoch;
    // From here latestActors_ is refilled only from the newer list. If that frame is no longer
    // queued, the selection ends up empty and the next one has no predecessors.
    const std::vector<GrassInteractor> previous = std::move(latestActors_);
    std::vector<GrassInteractor> selected;
    lastSample_ = sample;
    ++selectionCount_;
    if (newer != nullptr) {
        selected.reserve(newer->size());
        // The older list only shapes the blended position; motion is measured against the previous
        // selection instead.
        const bool interpolate = !discontinuous && older != nullptr && older != newer;
        for (GrassInteractor actor : *newer) {
            if (interpolate) {
                const GrassInteractor* from = FindActor(*older, actor);
                // An actor that jumped between the two guest frames stays at its newer position
                // rather than sliding across the gap.
                if (from != nullptr && !TooFar(from->position, actor.position, actor.radius)) {
                    for (int axis = 0; axis < 3; ++axis) {
                        actor.position[axis] = GrassLerp(from->position[axis], actor.position[axis], sample.alpha);
                    }
                }
            }
            // Compared after blending, so both positions are as selected, and the difference is
            // the movement between two selections.
            const GrassInteractor* before = discontinuous ? nullptr : FindActor(previous, actor);
            actor.discontinuity =
                discontinuous || before == nullptr || TooFar(before->position, actor.position, actor.radius) ? 1 : 0;
            if (actor.discontinuity) {
                actor.previousPosition = actor.position;
                actor.velocity = {};
            } else {
                // The published velocity is replaced by the measured one: moving from 100 to 102
                // in 0.5 seconds gives 4. A zero frame time gives zero velocity instead of a
                // division by zero.
                actor.previousPosition = before->position;
                for (int axis = 0; axis < 3; ++axis) {
                    actor.velocity[axis] = sample.frameSeconds > 0.0f
                                               ? (actor.position[axis] - actor.previousPosition[axis]) / sample.frameSeconds
                                               : 0.0f;
                }
            }
            // The stamp counts selections, not guest frames, and replaces the published frame
            // number.
            actor.frame = selectionCount_;
            selected.push_back(actor);
        }
    }
    latestActors_ = std::move(selected);
}

std::vector<GrassInteractor> GrassInteractionBridge::LatestActors() const {
    const std::lock_guard lock(mutex_);
    return latestActors_;
}

// Unlike a rewind, this also drops the player record and restarts the selection count, so the next
// selection is stamped 1.
void GrassInteractionBridge::Reset() {
    const std::lock_guard lock(mutex_);
    latestPlayer_.reset();
    frames_.clear();
    latestActors_.clear();
    lastSample_ = InitialSample();
    selectionCount_ = 0;
}

void GrassInteractionBridge::PublishJorv(const std::array<float, 3>& position, const std::array<float, 3>& velocity,
                                         float radius, float height, std::uint64_t frame, std::uint64_t identity,
                                         std::uint64_t context) {
    // std::max hands a NaN first argument back, so a NaN is floored on its own.
    radius = std::isnan(radius) ? 0.01f : std::max(radius, 0.01f);
    height = std::isnan(height) ? 0.01f : std::max(height, 0.01f);
    const std::lock_guard lock(mutex_);
    GrassInteractor player;
    player.kind = 0;
    player.identity = identity;
    player.context = context;
    player.position = position;
    player.velocity = velocity;
    player.radius = radius;
    player.height = height;
    player.frame = frame;
    if (!latestPlayer_) {
        player.previousPosition = position;
        player.discontinuity = 1;
    } else {
        const GrassInteractor& stored = *latestPlayer_;
        const bool changed = identity != stored.identity || context != stored.context;
        // Publishing again within one frame keeps the stored previous position and flag. Taking
        // the stored position instead would lose the movement since the frame before.
        if (frame == stored.frame && !changed) {
            player.previousPosition = stored.previousPosition;
            player.discontinuity = stored.discontinuity;
        } else {
            // With frame 10 stored, frames 11 to 14 continue the motion if the actor is near
            // enough; 15 or 9 counts as a jump, which makes the previous position equal the new
            // one.
            const bool jump = changed || frame < stored.frame || frame > stored.frame + 4 ||
                              TooFar(stored.position, position, radius);
            player.discontinuity = jump ? 1 : 0;
            player.previousPosition = jump ? position : stored.position;
        }
    }
    latestPlayer_ = player;
}

void GrassInteractionBridge::PublishJorv(const std::array<float, 3>& position, float radius, float height,
                                         std::uint64_t frame) {
    // The short form always publishes zero velocity under identity 1 and context 0, so switching
    // to it from another identity or context marks a discontinuity.
    PublishJorv(position, {}, radius, height, frame, 1, 0);
}

// Empty until the first player is published, and again after a reset.
std::optional<GrassInteractor> GrassInteractionBridge::LatestJorv() const {
    const std::lock_guard lock(mutex_);
    return latestPlayer_;
}

}  // namespace Fast::Tavro
