#pragma once

#include <cstdint>

#include "fast/records/pica_draw_view.h"

namespace Fast::Tavro {

// One "OUTLINE_DRAW" line on standard error per draw of the frames from CORVANE_OUTLINE_TRACE_FIRST
// to CORVANE_OUTLINE_TRACE_LAST (read once per process), for telling which draws should get outlines.
void TraceOutlineDraw(std::uint64_t frame, const Fast::Renderer3ds::PicaDrawView& view, bool perspective,
                      bool guide);

}  // namespace Fast::Tavro
