#pragma once

#include <cstdint>
#include <span>

#include "fast/records/pica_composition_draw_reference.h"

namespace Fast::Renderer3ds {

// The frame's announced draws as they cross to the backend, published before any of them is prepared
// or submitted. Non-owning: the draws stay valid only for the duration of the backend call.
struct PicaCompositionSequenceView {
    std::uint32_t schema_version = 0;  // the scheduler always sends 5
    std::uint64_t sequence_id = 0;     // fresh per publication, never 0
    std::span<const PicaCompositionDrawReference> draws;  // frame order
    bool offscreen = false;  // no draw is prepared ahead (dependency flushes and native frames)
};

}  // namespace Fast::Renderer3ds
