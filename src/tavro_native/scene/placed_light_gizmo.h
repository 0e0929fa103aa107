#pragma once

// Placed lights drawn as line gizmos: every light's shape in its colour and, through the selected
// light, its move axes and turn circles.

#include <array>
#include <cstdint>
#include <vector>

#include "tavro_native/scene/scene_environment_profile.h"
#include "tavro_native/scene/world_debug_line_set.h"

namespace TavroNativeGame {

// A selected id that names no light selects the first one; `eye` keeps the shapes at a constant
// apparent size.
Fast::Tavro::WorldDebugLineSet BuildPlacedLightGizmo(const std::vector<PlacedLight>& lights, std::uint32_t selectedId,
                                                     const std::array<float, 3>& eye);

}  // namespace TavroNativeGame
