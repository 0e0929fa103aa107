#pragma once

#include <cstdint>

#include "fast/tavro/gi/diffuse_gi_pass_resources.h"

namespace Fast::Renderer::DiffuseGi {

// Which of an output variant's three sets the final kernel binds after `filterLevels` filter levels:
// 0 without filter levels, 1 after an odd count, 2 after an even one.
std::uint32_t PassOutputColourSet(std::uint32_t filterLevels);

// The buffer variant set `set` reads as colour: accumulated J and A, filter ping, filter pong; the
// accumulated buffer when the filter buffers do not exist.
PassResourceId PassVariantColour(std::uint32_t set, bool filterBuffers);

// The buffer the output or upsample kernel reads after `filterLevels` filter levels.
PassResourceId PassOutputColour(std::uint32_t filterLevels);

}  // namespace Fast::Renderer::DiffuseGi
