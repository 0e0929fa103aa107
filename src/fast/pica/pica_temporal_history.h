#pragma once

// Matches each draw of this host frame with the same draw of the previous one, for motion vectors and
// temporal reconstruction, and refuses the match whenever it could be wrong. Render thread only.

#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "fast/pica/pica_composition_target_reference.h"
#include "fast/records/pica_composition_sequence_view.h"
#include "fast/records/pica_draw_view.h"
#include "fast/records/pica_frame_temporal_sample.h"

namespace Fast::Renderer3ds {

struct PicaTemporalHistoryKey {
    PicaCompositionTargetReference target;
    PicaTemporalIdentity temporal_identity;
    std::uint64_t epoch = 0;  // the sample's history epoch at capture; 0 in the per-sequence maps

    friend auto operator<=>(const PicaTemporalHistoryKey&, const PicaTemporalHistoryKey&) = default;
};

// What must be unchanged for a previous frame's entry to stand for this draw.
struct PicaTemporalVertexState {
    std::uint64_t canonical_vertex_program = 0;
    std::uint64_t vertex_shader = 0;
    // Topology, index form, counts, viewport and depth mode, then every stream's and attribute's layout.
    std::vector<std::uint64_t> layout_signature;
    std::vector<std::vector<std::uint8_t>> vertex_streams;
    std::vector<std::uint8_t> index_bytes;

    static PicaTemporalVertexState Capture(const PicaDrawView& view);
};

struct PicaTemporalHistoryEntry {
    PicaTemporalVertexState vertex_state;
    std::vector<std::uint8_t> vertex_uniforms;
    std::array<float, 2> jitter{};  // the sub-pixel offset applied to the draw, in device units
};

enum class PicaTemporalTrackStatus : std::uint8_t {
    Tracked = 0,
    MissingIdentity = 1,    // zero instance, part or lifetime
    AmbiguousIdentity = 2,  // another draw of the sequence has the same target and identity
    NotPrepared = 3,        // not announced by a sequence prepared in this host frame, or not as announced
    SampleUnavailable = 4,
    HistoryReset = 5,  // the sample starts a new history: stored, nothing previous used
    NoPrevious = 6,
    ProgramChanged = 7,
    GeometryChanged = 8,
    UniformsChanged = 9,  // a different uniform length, or no uniforms
    DuplicateDraw = 10,   // already tracked in this sequence
};

struct PicaTemporalTrackResult {
    PicaTemporalTrackStatus status = PicaTemporalTrackStatus::NotPrepared;
    // Only with Tracked; valid until a PrepareSequence begins another host frame.
    const PicaTemporalHistoryEntry* previous = nullptr;
};

class PicaTemporalHistory {
public:
    // Opens the history for one sequence, before any of its draws is submitted. False only when a
    // target of the sequence was already presented in this host frame.
    bool PrepareSequence(const PicaCompositionSequenceView& sequence, std::uint64_t frameCounter);
    // Classifies one draw of the prepared sequence and keeps its entry for the next host frame.
    PicaTemporalTrackResult Track(const PicaDrawView& view, std::uint64_t frameCounter,
                                  const PicaFrameTemporalSample& sample, const std::array<float, 2>& jitter);

    // Sequences refused for a target presented twice in a host frame, over the history's life.
    std::uint64_t DuplicateTargetCount() const { return duplicate_target_count_; }

private:
    std::uint64_t duplicate_target_count_ = 0;
    std::uint64_t frame_counter_ = 0;
    std::map<PicaTemporalHistoryKey, PicaTemporalHistoryEntry> previous_entries_;
    std::map<PicaTemporalHistoryKey, PicaTemporalHistoryEntry> current_entries_;
    std::map<PicaTemporalHistoryKey, std::uint64_t> key_counts_;
    std::map<std::uint64_t, PicaTemporalHistoryKey> sequence_draws_;
    std::set<std::uint64_t> tracked_draws_;
    std::set<PicaCompositionTargetReference> presented_targets_;
};

}  // namespace Fast::Renderer3ds
