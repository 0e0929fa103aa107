#pragma once

#include <string>

namespace Fast::Tavro {

// Why GTAO darkens nothing in view, or empty while it darkens something. `nearest` is the nearest view
// depth of a surface GTAO shades (depth in view and a normal to shade; not finite or at least 1e38 when
// there is none) and `lowestVisibility` the lowest visibility it wrote; depths are in the fade's units.
std::string AmbientOcclusionReachNote(float fadeEnd, float nearest, float lowestVisibility);

}  // namespace Fast::Tavro
