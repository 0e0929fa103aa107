#pragma once

#include "fast/tavro/settings/grass_rules.h"

namespace Fast::Tavro {

// Brings one mask rule into range in place: mode, strength, channel and wrap; the input and output
// levels; the twin-only fields back to 1, 0 and 0; at most 16 active rectangles, each inside 0..1
// with its edges ordered, empty ones removed. Identity, target, inversion, slope and normal offset
// are left alone.
void NormalizeGrassMaskRule(GrassMaskRule& mask);

}  // namespace Fast::Tavro
