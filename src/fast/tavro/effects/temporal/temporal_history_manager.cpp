/*
 * Keeps one record per view, holding the latest input and the state answered for it, and judges
 * each new frame against that record. Prepare looks the view up, has CompareWithRecord search for
 * a discontinuity, fills the state and then overwrites the record, so a comparison is with the
 * last prepared frame. Reset and Invalidate drop records, after which the next Prepare for a
 * dropped view starts without history.
 */
#include "fast/tavro/effects/temporal/temporal_history_manager.h"

#include <algorithm>
#include <cmath>

#include "fast/tavro/effects/temporal/temporal_math.h"

namespace Fast::Tavro {

namespace {

constexpr float kProjectionTolerance = 1e-4f;
constexpr float kCameraCutSquaredDistance = 90000.0f;  // 300 world units

float LargestDifference(const std::array<float, 16>& a, const std::array<float, 16>& b) {
    float largest = 0.0f;
    for (std::size_t i = 0; i < a.size(); ++i) {
        largest = std::max(largest, std::fabs(a[i] - b[i]));
    }
    return largest;
}

float SquaredDistance(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    const float dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// The first mismatch names the reason, so a resize that also alters the projection is reported as
// ExtentChanged.
TemporalResetReason CompareWithRecord(const TemporalViewInput& recorded, const TemporalViewInput& input) {
    if (recorded.sample_source != input.sample_source) {
        return TemporalResetReason::SourceChanged;
    }
    if (recorded.width != input.width || recorded.height != input.height) {
        return TemporalResetReason::ExtentChanged;
    }
    if (LargestDifference(recorded.projection, input.projection) > kProjectionTolerance) {
        return TemporalResetReason::ProjectionChanged;
    }
    // Eye and target are tested apart, since a camera turning on the spot moves only its target. A
    // move of (200, 0, 200) gives 80000 and passes; (200, 0, 250) gives 102500 and is a cut.
    if (SquaredDistance(recorded.eye, input.eye) > kCameraCutSquaredDistance ||
        SquaredDistance(recorded.target, input.target) > kCameraCutSquaredDistance) {
        return TemporalResetReason::CameraCut;
    }
    return TemporalResetReason::None;
}

}  // namespace

std::uint64_t TemporalHistoryManager::KeyHash(const SceneViewKey& key) {
    constexpr std::uint64_t kGoldenRatio = 0x9e3779b9u;
    std::uint64_t h = key.target_namespace;
    h ^= std::uint64_t{key.target_word_a} + kGoldenRatio + (h << 6) + (h >> 2);
    h ^= std::uint64_t{key.target_word_b} + kGoldenRatio + (h << 6) + (h >> 2);
    return h;
}

TemporalViewState TemporalHistoryManager::Prepare(const TemporalViewInput& frameInput) {
    const auto found = records_.find(frameInput.key);
    // Must come before anything else: a second pass would compare the frame with itself and
    // replace the previous matrix by the current one, losing the motion.
    if (found != records_.end() && found->second.input.frame == frameInput.frame) {
        return found->second.state;
    }
    // A repeated picture was drawn with the recorded sample and jitter, not with this frame's: a host
    // frame between two guest frames would otherwise reset the history twice.
    TemporalViewInput input = frameInput;
    if (input.picture_repeated && found != records_.end()) {
        input.sample_source = found->second.input.sample_source;
        input.jitter_uv = found->second.input.jitter_uv;
    }

    TemporalViewState state;
    state.current_world_to_clip = input.world_to_clip;
    // Previous starts equal to current, so a reset state describes a view that did not move.
    state.previous_world_to_clip = input.world_to_clip;
    state.current_jitter_uv = input.jitter_uv;
    state.previous_jitter_uv = input.jitter_uv;
    state.epoch = epoch_;

    // The inverse comes first: a singular view resets even a view seen for the first time.
    TemporalResetReason reason = TemporalResetReason::None;
    if (!InvertTemporalMatrix(input.world_to_clip, state.inverse_current_world_to_clip)) {
        reason = TemporalResetReason::SingularView;
    } else if (found == records_.end()) {
        reason = TemporalResetReason::NoHistory;
    } else {
        reason = CompareWithRecord(found->second.input, input);
    }

    state.reset_reason = reason;
    state.history_valid = reason == TemporalResetReason::None;
    state.history_reset = !state.history_valid;
    // None is reached only through the branch that has a record, so `found` can be dereferenced.
    // It is read before the record is overwritten below.
    if (state.history_valid) {
        state.previous_world_to_clip = found->second.input.world_to_clip;
        state.previous_jitter_uv = found->second.input.jitter_uv;
    }

    // Stored even after a reset, so that the next frame has something to compare with. The input
    // kept is the adjusted one, which lets a run of repeated pictures carry the drawn picture's
    // source and jitter along.
    records_.insert_or_assign(input.key, Record{input, state});
    return state;
}

void TemporalHistoryManager::Reset() {
    // States carry this number, so one prepared before the reset can be told from one prepared
    // after it. Invalidate leaves it alone.
    ++epoch_;
    records_.clear();
}

void TemporalHistoryManager::Invalidate(const SceneViewKey& key) { records_.erase(key); }

}  // namespace Fast::Tavro
