#pragma once

namespace Fast::Renderer3ds {

// One announced draw of a composition sequence; the presentation scheduler defines it.
struct PicaCompositionDrawReference;

}  // namespace Fast::Renderer3ds
