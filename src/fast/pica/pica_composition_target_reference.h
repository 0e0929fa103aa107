#pragma once

// The keys the composition schedule and the temporal history take from an announced or submitted
// draw: its render target, and its identity across frames.

#include <compare>
#include <cstdint>

#include "fast/records/pica_composition_draw_reference.h"
#include "fast/records/pica_draw_view.h"

namespace Fast::Renderer3ds {

// One render target; two references name the same target only when all seven fields agree.
struct PicaCompositionTargetReference {
    std::uint64_t target_namespace = 0;  // targets of different replays never match
    std::uint32_t color_physical_address = 0;
    std::uint32_t depth_physical_address = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t color_format = 0;
    std::uint8_t depth_format = 0;

    friend auto operator<=>(const PicaCompositionTargetReference&, const PicaCompositionTargetReference&) = default;
};

// What draw planning says a draw is across frames; compared field by field.
struct PicaTemporalIdentity {
    std::uint64_t owner = 0;
    std::uint64_t instance = 0;
    std::uint64_t part = 0;
    std::uint64_t slot = 0;
    std::uint64_t lifetime = 0;

    friend auto operator<=>(const PicaTemporalIdentity&, const PicaTemporalIdentity&) = default;
};

PicaCompositionTargetReference CompositionTargetOf(const PicaCompositionDrawReference& draw);
PicaCompositionTargetReference CompositionTargetOf(const PicaDrawView& view);
PicaTemporalIdentity TemporalIdentityOf(const PicaCompositionDrawReference& draw);
PicaTemporalIdentity TemporalIdentityOf(const PicaDrawView& view);

}  // namespace Fast::Renderer3ds
