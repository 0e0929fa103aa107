#pragma once

// Test-only definitions of the views the renderer core only declares: the interfaces pass them by
// reference and never read them, so a test needs nothing but distinct objects. When an owner defines
// one of them, this header stops compiling and the tests move to the real record.

#include <cstdint>

#include "fast/records/pica_composition_draw_reference.h"
#include "fast/records/pica_draw_view.h"
#include "fast/records/pica_frame_temporal_sample.h"
#include "fast/records/pica_memory_fill_view.h"

namespace Fast::Renderer3ds {

struct PicaFrameTemporalSample {
    std::uint64_t host_frame = 0;
};

}  // namespace Fast::Renderer3ds
