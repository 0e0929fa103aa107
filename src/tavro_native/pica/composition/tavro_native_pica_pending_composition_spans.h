#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tavro_native/pica/composition/tavro_pica_composition_tracker_stats.h"
#include "tavro_native/pica/tavro_pica_composition_span.h"

namespace TavroNativeGame {

// The spans recorded until the command lists that hold them are submitted, oldest first. They never
// overlap one another, so a list's spans can be handed to the front end as they are.
class TavroPicaPendingCompositionSpans {
public:
    static constexpr std::size_t kCapacity = 16384;

    // Merges the span with touching or overlapping spans of the same composition, lets a user-interface
    // span replace the spans it covers, and rejects it when it would overlap another composition. The
    // whole walk is worked out before anything changes, so a rejected span leaves the queue as it was.
    bool Record(TavroPicaCommandListCompositionSpan span, TavroPicaCompositionTrackerStats& stats);

    // Moves the spans wholly inside [address, address + size) to out, sorted by begin, and drops the
    // spans that cross its ends. An invalid range leaves the queue untouched.
    bool Take(std::uint32_t address, std::uint32_t size, std::vector<TavroPicaCommandListCompositionSpan>& out,
              std::string* error, TavroPicaCompositionTrackerStats& stats);

    void Clear();

    // Oldest first.
    std::span<const TavroPicaCommandListCompositionSpan> Spans() const {
        return std::span(spans_).subspan(first_);
    }

private:
    struct Range {
        std::uint32_t begin = 0;
        std::uint32_t end = 0;
    };

    void RemoveMarked();
    void DropOldest();

    // Pending from first_ on; the evicted ones before it are erased in batches. The ranges mirror the
    // spans so that walking the queue touches only them.
    std::vector<TavroPicaCommandListCompositionSpan> spans_;
    std::vector<Range> ranges_;
    std::size_t first_ = 0;
    std::vector<std::size_t> removals_;  // kept between calls so recording does not allocate
};

}  // namespace TavroNativeGame
