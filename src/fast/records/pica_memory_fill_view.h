#pragma once

namespace Fast::Renderer3ds {

// One guest memory fill as it crosses to a backend; the draw-planning side defines it.
struct PicaMemoryFillView;

}  // namespace Fast::Renderer3ds
