#pragma once

#include <cstdint>

#include "fast/tavro/shadows/pica_scene_topology.h"

namespace Fast {

// The guest primitive mode as the scene records take it: lists (and geometry primitives) and strips.
// Throws std::runtime_error for a fan, which would need index expansion, and for modes 4 and above.
Renderer3ds::PicaSceneTopology ToPicaSceneTopology(std::uint8_t topology);

}  // namespace Fast
