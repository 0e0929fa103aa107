#pragma once

#include "fast/tavro/gi/reference/diffuse_gi_vector.h"

namespace Fast::Renderer::DiffuseGi {

// The luma weights every stage of the technique uses.
inline double Luminance(const Rgb& c) { return (0.2126 * c.r + 0.7152 * c.g) + 0.0722 * c.b; }

}  // namespace Fast::Renderer::DiffuseGi
