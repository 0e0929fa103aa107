#include "tavro_native/pica/composition/tavro_native_pica_pending_composition_spans.h"

#include <algorithm>
#include <utility>

namespace TavroNativeGame {
namespace {

using Span = TavroPicaCommandListCompositionSpan;

constexpr std::uint8_t kUiLayer = static_cast<std::uint8_t>(TavroPicaCompositionLayer::Ui);

bool Overlap(const Span& a, const Span& b) { return a.begin < b.end && b.begin < a.end; }

bool OverlapOrTouch(const Span& a, const Span& b) { return a.begin <= b.end && b.begin <= a.end; }

bool Inside(const Span& inner, const Span& outer) { return inner.begin >= outer.begin && inner.end <= outer.end; }

// The fields after the layer; light bindings are left out.
bool SameAttributionAfterLayer(const Span& a, const Span& b) {
    return a.composition_provenance == b.composition_provenance && a.composition_source_pc == b.composition_source_pc &&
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
    // A user-interface span may only cut through user-interface spans of its own attribution.
    if (ui) {
        for (const Span& pending : spans_) {
            if (Overlap(pending, span) && !Inside(pending, span) &&
                (pending.composition_layer != kUiLayer || !SameAttributionAfterLayer(pending, span))) {
                ++stats.overlapping_packet_spans;
                return false;
            }
        }
    }

    removals_.clear();
    std::uint64_t merged = 0;
    for (std::size_t i = 0; i < spans_.size(); ++i) {
        const Span& pending = spans_[i];
        if (!OverlapOrTouch(pending, span)) {
            continue;
        }
        if (ui && Inside(pending, span)) {
            removals_.push_back(i);
        } else if (TavroPicaCompositionSpansHaveSameComposition(pending, span)) {
            span.begin = std::min(span.begin, pending.begin);
            span.end = std::max(span.end, pending.end);
            removals_.push_back(i);
            ++merged;
        } else if (Overlap(pending, span)) {
            ++stats.overlapping_packet_spans;
            return false;
        }
    }

    if (!removals_.empty()) {
        std::size_t kept = removals_.front();
        std::size_t next_removal = 0;
        for (std::size_t i = removals_.front(); i < spans_.size(); ++i) {
            if (next_removal < removals_.size() && removals_[next_removal] == i) {
                ++next_removal;
            } else {
                spans_[kept++] = std::move(spans_[i]);
            }
        }
        spans_.resize(kept);
    }
    stats.coalesced_packet_spans += merged;
    if (spans_.size() >= kCapacity) {
        spans_.pop_front();
        ++stats.evicted_packet_spans;
    }
    spans_.push_back(std::move(span));
    return true;
}

bool TavroPicaPendingCompositionSpans::Take(std::uint32_t address, std::uint32_t size, std::vector<Span>& out,
                                            std::string* error, TavroPicaCompositionTrackerStats& stats) {
    out.clear();
    const std::uint64_t end = static_cast<std::uint64_t>(address) + size;
    if (address % 4 != 0 || size % 4 != 0 || end > 0xFFFFFFFFull) {
        if (error != nullptr) {
            *error = "submitted command-list range is invalid";
        }
        return false;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < spans_.size(); ++i) {
        Span& pending = spans_[i];
        if (pending.begin < end && pending.end > address) {
            if (pending.begin >= address && pending.end <= end) {
                out.push_back(std::move(pending));
                ++stats.consumed_packet_spans;
            } else {
                ++stats.partially_overlapping_submissions;
            }
        } else {
            if (kept != i) {
                spans_[kept] = std::move(pending);
            }
            ++kept;
        }
    }
    spans_.resize(kept);
    std::sort(out.begin(), out.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
    return true;
}

void TavroPicaPendingCompositionSpans::Clear() { spans_.clear(); }

}  // namespace TavroNativeGame
