#pragma once

#include <cstdint>
#include <vector>

#include "fast/tavro/settings/grass_rules.h"

namespace Fast::Tavro {

// The first mask rule whose target has this hash, width and height (name and texture units take
// no part), or null.
const GrassMaskRule* FindGrassMaskRule(const std::vector<GrassMaskRule>& masks, std::uint64_t hash,
                                       std::uint16_t width, std::uint16_t height);

}  // namespace Fast::Tavro
