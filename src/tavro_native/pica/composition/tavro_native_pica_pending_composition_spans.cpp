/*
 * Holds finished spans until a submitted command list covers them. spans_ and ranges_ are parallel
 * arrays whose live entries begin at first_, so each change must be made to both. Record keeps the
 * live ranges from overlapping by joining, replacing or refusing, and evicts the oldest when full.
 * Take removes all that a list touches but hands out just the spans wholly inside it.
 */
#include "tavro_native/pica/composition/tavro_native_pica_pending_composition_spans.h"

#include <algorithm>
#include <utility>

namespace TavroNativeGame {
namespace {

using Span = TavroPicaCommandListCompositionSpan;

constexpr std::uint8_t kUiLayer = static_cast<std::uint8_t>(TavroPicaCompositionLayer::Ui);

template <typename A, typename B>
bool Overlap(const A& a, const B& b) {
    // Ranges exclude their end, so 0x100-0x140 and 0x140-0x180 touch without overlapping.
    return a.begin < b.end && b.begin < a.end;
}

template <typename A, typename B>
bool OverlapOrTouch(const A& a, const B& b) {
    return a.begin <= b.end && b.begin <= a.end;
}

template <typename A, typename B>
bool Inside(const A& inner, const B& outer) {
    return inner.begin >= outer.begin && inner.end <= outer.end;
}

// The fields after the layer; light bindings are left out.
bool SameAttributionAfterLayer(const Span& a, const Span& b) {
    return a.composition_provenance == b.composition_provenance &&
           a.composition_source_pc == b.composition_source_pc &&
           a.composition_native_value == b.composition_native_value &&
           a.native_projected_shadow == b.native_projected_shadow &&
           a.native_actor_geometry == b.native_actor_geometry && a.native_actor_identity == b.native_actor_identity &&
           a.isolated_lighting == b.isolated_lighting && a.temporal_owner == b.temporal_owner &&
           a.temporal_instance == b.temporal_instance && a.temporal_part == b.temporal_part &&
           a.temporal_slot == b.temporal_slot && a.temporal_lifetime == b.temporal_lifetime &&
           a.temporal_slot_base_address == b.temporal_slot_base_address;
}

}  // namespace

bool TavroPicaPendingCompositionSpans::Record(Span span, TavroPicaCompositionTrackerStats& stats) {
    const bool ui = span.composition_layer == kUiLayer;
    const std::size_t count = spans_.size();
    // A user-interface span may only cut through user-interface spans of its own attribution.
    if (ui) {
        for (std::size_t i = first_; i < count; ++i) {
            // A UI span at 0x140-0x200 is refused if a world span lies at 0x100-0x180, but one at
            // 0x140-0x180 is wholly covered and gets replaced below.
            if (Overlap(ranges_[i], span) && !Inside(ranges_[i], span) &&
                (spans_[i].composition_layer != kUiLayer || !SameAttributionAfterLayer(spans_[i], span))) {
                ++stats.overlapping_packet_spans;
                return false;
            }
        }
    }

    // Worked out on the widening range alone; nothing changes until the span is accepted.
    Range range{span.begin, span.end};
    std::uint64_t merged = 0;
    removals_.clear();
    for (std::size_t i = first_; i < count; ++i) {
        const Range pending = ranges_[i];
        if (!OverlapOrTouch(pending, range)) continue;
        // Comes before the composition test, so covered spans are replaced whatever their layer
        // and are not counted as merged.
        if (ui && Inside(pending, range)) {
            removals_.push_back(i);
        } else if (TavroPicaCompositionSpansHaveSameComposition(spans_[i], span)) {
            // Same-composition neighbours become one: 0x100-0x140 and 0x140-0x180 give
            // 0x100-0x180. Later entries are compared with this wider range.
            range.begin = std::min(range.begin, pending.begin);
            range.end = std::max(range.end, pending.end);
            removals_.push_back(i);
            ++merged;
        } else if (Overlap(pending, range)) {
            ++stats.overlapping_packet_spans;
            return false;
        }
    }
    span.begin = range.begin;
    span.end = range.end;
    // Done before the capacity test, so that room freed by merging can save the oldest span from
    // eviction.
    RemoveMarked();
    stats.coalesced_packet_spans += merged;
    if (spans_.size() - first_ >= kCapacity) {
        DropOldest();
        ++stats.evicted_packet_spans;
    }
    spans_.push_back(std::move(span));
    ranges_.push_back(range);
    return true;
}

bool TavroPicaPendingCompositionSpans::Take(std::uint32_t address, std::uint32_t size, std::vector<Span>& out,
                                            std::string* error, TavroPicaCompositionTrackerStats& stats) {
    out.clear();
    const std::uint64_t end = static_cast<std::uint64_t>(address) + size;
    // A list may end exactly at the end of the address space, as the front end allows.
    if (address % 4 != 0 || size % 4 != 0 || end > 0x100000000ull) {
        if (error != nullptr) {
            *error = "submitted command-list range is invalid";
        }
        return false;
    }
    removals_.clear();
    for (std::size_t i = first_; i < spans_.size(); ++i) {
        const Range pending = ranges_[i];
        if (pending.begin >= end || pending.end <= address) continue;
        if (pending.begin >= address && pending.end <= end) {
            out.push_back(std::move(spans_[i]));
            ++stats.consumed_packet_spans;
        } else {
            // A span crossing the list's edge, such as 0x1C0-0x240 against a list at 0x100-0x200,
            // is dropped without being handed out.
            ++stats.partially_overlapping_submissions;
        }
        removals_.push_back(i);
    }
    RemoveMarked();
    // Pending spans lie in the order they were recorded, which need not be address order.
    std::sort(out.begin(), out.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
    return true;
}

void TavroPicaPendingCompositionSpans::Clear() {
    spans_.clear();
    ranges_.clear();
    first_ = 0;
}

// Closes the gaps of the spans listed in removals_ (ascending), keeping the order of the rest.
void TavroPicaPendingCompositionSpans::RemoveMarked() {
    if (removals_.empty()) return;
    // Starts at the first gap, as nothing before it moves. With five spans and removals 1 and 3,
    // spans 2 and 4 move to places 1 and 2, and the size becomes 3.
    std::size_t kept = removals_.front();
    std::size_t next = 0;
    for (std::size_t i = removals_.front(); i < spans_.size(); ++i) {
        if (next < removals_.size() && removals_[next] == i) {
            ++next;
            continue;
        }
        spans_[kept] = std::move(spans_[i]);
        ranges_[kept] = ranges_[i];
        ++kept;
    }
    spans_.resize(kept);
    ranges_.resize(kept);
}

void TavroPicaPendingCompositionSpans::DropOldest() {
    spans_[first_] = {};  // releases its light snapshots now
    ++first_;
    // The dead slots at the front are erased only once they reach a quarter of the capacity, so
    // most evictions avoid shifting the whole array.
    if (first_ >= kCapacity / 4) {
        spans_.erase(spans_.begin(), spans_.begin() + static_cast<std::ptrdiff_t>(first_));
        ranges_.erase(ranges_.begin(), ranges_.begin() + static_cast<std::ptrdiff_t>(first_));
        first_ = 0;
    }
}

}  // namespace TavroNativeGame
