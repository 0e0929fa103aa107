#pragma once

// Which draw of the previous visual frame shows the same object as each draw of the current one.
// Draws are named by their index in the frames' plans; nothing outlives a call.

#include <cstdint>
#include <optional>
#include <vector>

#include "tavro_native/planning/tavro_pica_visual_frame.h"

namespace TavroNativeGame {

enum class VisualDrawMatchKind : std::uint8_t {
    StrictUnique = 0,       // the same temporal instance, or a visual identity unique on both sides
    StrictOrdinal = 1,      // repeated visual identity, paired in order
    StructuralOrdinal = 2,  // structural identity, paired in order or aligned
    PipelineOrdinal = 3,    // pipeline identity, aligned
};

struct VisualDrawMatch {
    std::uint64_t previous_draw = 0;
    VisualDrawMatchKind match_kind = VisualDrawMatchKind::StrictUnique;

    friend bool operator==(const VisualDrawMatch&, const VisualDrawMatch&) = default;
};

struct VisualDrawMatching {
    std::vector<std::optional<VisualDrawMatch>> matches;  // one per current draw
    std::uint64_t strict_unique_matched_draws = 0;
    std::uint64_t strict_ordinal_matched_draws = 0;
    std::uint64_t structural_ordinal_matched_draws = 0;
    std::uint64_t pipeline_ordinal_matched_draws = 0;
    // Diagnostics only: a draw counted here may still be matched by a later pass.
    std::uint64_t ambiguous_previous_draws = 0;
    std::uint64_t ambiguous_current_draws = 0;
    std::uint64_t unmatched_previous_draws = 0;
    std::uint64_t unmatched_current_draws = 0;
};

// Five passes, strictest first: temporal instance, visual identity, structural identity in equal
// groups, structural alignment, pipeline alignment. Every pair satisfies HaveMatchingPipelineLayout.
VisualDrawMatching BuildVisualDrawMatching(const TavroPicaVisualFrame& previous, const TavroPicaVisualFrame& current);

}  // namespace TavroNativeGame
