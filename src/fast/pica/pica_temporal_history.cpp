/*
 * Pairs draws of the current host frame with their counterparts from the frame before, using full
 * copies of their state kept in two maps. PrepareSequence comes first: it rotates the maps when
 * the frame counter changes and registers the key of each draw in an on-screen sequence. Track
 * then accepts a draw only if it matches that registration, compares it with the previous entry,
 * and stores its own copy for the next rotation. Both work on the same per-sequence maps, so a
 * sequence's draws must be tracked before the next one is prepared.
 */
#include "fast/pica/pica_temporal_history.h"

#include <algorithm>
#include <bit>
#include <ranges>
#include <utility>

namespace Fast::Renderer3ds {
namespace {

PicaTemporalTrackResult Status(PicaTemporalTrackStatus status) { return {status, nullptr}; }

// The layout signature counts as part of the program here, so a changed viewport, topology or
// vertex count is reported as ProgramChanged and not as GeometryChanged.
bool SameProgram(const PicaTemporalVertexState& a, const PicaTemporalVertexState& b) {
    return a.canonical_vertex_program == b.canonical_vertex_program && a.vertex_shader == b.vertex_shader &&
           a.layout_signature == b.layout_signature;
}

// Compares contents byte for byte, so vertices rewritten on the CPU end the match even when
// program and layout are the same.
bool SameGeometry(const PicaTemporalVertexState& a, const PicaTemporalVertexState& b) {
    return a.vertex_streams == b.vertex_streams && a.index_bytes == b.index_bytes;
}

}  // namespace

PicaTemporalVertexState PicaTemporalVertexState::Capture(const PicaDrawView& view) {
    PicaTemporalVertexState state;
    state.canonical_vertex_program = view.identity.vertex_program;
    state.vertex_shader = view.vertex_shader_key;
    std::vector<std::uint64_t>& signature = state.layout_signature;
    // 15 fixed values, 4 per binding and 5 per attribute, in step with the inserts below: 2
    // bindings and 3 attributes give 15 + 8 + 15 = 38.
    signature.reserve(15 + 4 * view.vertex_bindings.size() + 5 * view.vertex_attributes.size());
    // The binding and attribute counts sit at fixed places in the prefix, so two draws that split
    // their lists differently cannot yield equal signatures. Values are taken as bit patterns,
    // which makes a difference of one bit a change.
    signature.insert(signature.end(),
                     {view.topology, view.indexed, view.indices_are_16_bit ? 1u : 0u,
                      std::bit_cast<std::uint32_t>(view.base_vertex), view.vertex_count, view.vertex_bindings.size(),
                      view.vertex_attributes.size(), std::bit_cast<std::uint32_t>(view.viewport_corner[0]),
                      std::bit_cast<std::uint32_t>(view.viewport_corner[1]),
                      std::bit_cast<std::uint32_t>(view.viewport_extent[0]),
                      std::bit_cast<std::uint32_t>(view.viewport_extent[1]),
                      std::bit_cast<std::uint32_t>(view.viewport_extent[2]),
                      std::bit_cast<std::uint32_t>(view.viewport_extent[3]), view.z_buffering_disabled,
                      view.flipped});
    state.vertex_streams.reserve(view.vertex_bindings.size());
    for (const PicaVertexBindingView& binding : view.vertex_bindings) {
        signature.insert(signature.end(),
                         {binding.binding, binding.stride, binding.per_instance, binding.bytes.size()});
        // An owned copy, because the entry is read again in the next host frame, when the view's
        // bytes may be gone.
        state.vertex_streams.emplace_back(binding.bytes.begin(), binding.bytes.end());
    }
    for (const PicaVertexAttributeView& attribute : view.vertex_attributes) {
        signature.insert(signature.end(), {attribute.location, attribute.binding, attribute.format,
                                           attribute.component_count, attribute.byte_offset});
    }
    state.index_bytes.assign(view.index_bytes.begin(), view.index_bytes.end());
    return state;
}

bool PicaTemporalHistory::PrepareSequence(const PicaCompositionSequenceView& sequence, std::uint64_t frameCounter) {
    // Further sequences of the same host frame skip this block and add to the same entries and
    // presented targets.
    if (frameCounter != frame_counter_) {
        // Only the immediately preceding host frame is continuous with this one.
        if (frameCounter == frame_counter_ + 1) {
            // Going from frame 7 to 8 keeps the entries of 7 as previous; going from 7 to 9, or
            // backwards, drops them. The clear below is still needed after the move, which leaves
            // the map in an unspecified state.
            previous_entries_ = std::move(current_entries_);
        } else {
            previous_entries_.clear();
        }
        current_entries_.clear();
        presented_targets_.clear();
        frame_counter_ = frameCounter;
    }
    // Reset before either early return, so after an offscreen or refused sequence no draw is
    // registered and Track answers NotPrepared.
    key_counts_.clear();
    sequence_draws_.clear();
    tracked_draws_.clear();
    // Dependency flushes take no part: their draws report NotPrepared.
    if (sequence.offscreen) return true;

    std::set<PicaCompositionTargetReference> targets;
    // Collected into a set first, so that several draws into one target within this sequence do
    // not count as a repeated presentation.
    for (const PicaCompositionDrawReference& draw : sequence.draws) targets.insert(CompositionTargetOf(draw));
    if (std::ranges::any_of(targets, [this](const auto& target) { return presented_targets_.contains(target); })) {
        ++duplicate_target_count_;
        return false;
    }
    // Merged only once the whole sequence has passed, so a refused one marks none of its targets
    // as presented.
    presented_targets_.merge(targets);
    for (const PicaCompositionDrawReference& draw : sequence.draws) {
        const PicaTemporalHistoryKey key{CompositionTargetOf(draw), TemporalIdentityOf(draw), 0};
        // Two draws with an equal key raise the count to 2, and Track then refuses both, since
        // either could be the other's predecessor.
        ++key_counts_[key];
        sequence_draws_.try_emplace(draw.submission_id, key);
    }
    return true;
}

PicaTemporalTrackResult PicaTemporalHistory::Track(const PicaDrawView& view, std::uint64_t frameCounter,
                                                   const PicaFrameTemporalSample& sample,
                                                   const std::array<float, 2>& jitter) {
    using enum PicaTemporalTrackStatus;
    const PicaTemporalIdentity identity = TemporalIdentityOf(view);
    if (identity.instance == 0 || identity.part == 0 || identity.lifetime == 0) return Status(MissingIdentity);
    const auto announced = sequence_draws_.find(view.submission_id);
    const PicaTemporalHistoryKey key{CompositionTargetOf(view), identity, 0};
    // Passing this test also proves that key_counts_ holds the key, which the at() below relies
    // on.
    if (announced == sequence_draws_.end() || frameCounter != frame_counter_ || announced->second != key) {
        return Status(NotPrepared);
    }
    if (key_counts_.at(key) != 1) return Status(AmbiguousIdentity);
    // The id is used up here, so a draw refused by a later check cannot be tracked again in this
    // sequence.
    if (!tracked_draws_.insert(view.submission_id).second) return Status(DuplicateDraw);
    if (!sample.Available()) return Status(SampleUnavailable);
    if (view.identity.vertex_program == 0 && view.vertex_shader_key == 0) return Status(ProgramChanged);

    PicaTemporalHistoryKey stored = key;
    // With the epoch in the key, entries stored under another epoch are not found and the draw
    // reports NoPrevious.
    stored.epoch = sample.historyEpoch;
    PicaTemporalHistoryEntry entry{PicaTemporalVertexState::Capture(view),
                                   {view.vertex_uniform_bytes.begin(), view.vertex_uniform_bytes.end()},
                                   jitter};
    PicaTemporalTrackResult result{NoPrevious, nullptr};
    const auto previous = previous_entries_.find(stored);
    // A reset wins over an entry that does exist; the draw is still stored below, to serve as the
    // predecessor in the next frame.
    if (sample.historyReset) {
        result.status = HistoryReset;
    } else if (previous != previous_entries_.end()) {
        const PicaTemporalHistoryEntry& before = previous->second;
        if (!SameProgram(before.vertex_state, entry.vertex_state)) {
            result.status = ProgramChanged;
        } else if (!SameGeometry(before.vertex_state, entry.vertex_state)) {
            result.status = GeometryChanged;
        } else if (before.vertex_uniforms.size() != entry.vertex_uniforms.size() || entry.vertex_uniforms.empty()) {
            // Only the length: the uniforms are what moves.
            result.status = UniformsChanged;
        } else {
            // Points into previous_entries_, which the insertion below leaves alone.
            result = {Tracked, &before};
        }
    }
    // Stored after a mismatch too, so a draw that changed once can match again one frame later.
    current_entries_.insert_or_assign(stored, std::move(entry));
    return result;
}

}  // namespace Fast::Renderer3ds
