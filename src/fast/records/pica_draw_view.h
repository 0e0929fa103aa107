#pragma once

namespace Fast::Renderer3ds {

// One guest draw as it crosses to a backend; the draw-planning side defines it.
struct PicaDrawView;

}  // namespace Fast::Renderer3ds
