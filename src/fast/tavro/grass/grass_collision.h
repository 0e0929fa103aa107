#pragma once

// Direct contact of one blade with one interactor's collider: the bend that pushes the blade away
// from the nearest point of the collider's swept path. The GPU compaction repeats it per blade.

#include <array>

#include "fast/records/grass_interactor.h"
#include "fast/tavro/settings/interactive_grass_settings.h"

namespace Fast::Tavro {

struct GrassCollisionResponse {
    std::array<float, 2> bend{};  // world x, z
    float strength = 0.0f;        // before the MaximumBend limit
    bool contact = false;
};

GrassCollisionResponse ResolveGrassCollision(const std::array<float, 3>& root, float bladeHeight,
                                             const GrassInteractor& interactor,
                                             const InteractiveGrassSettings& settings);

}  // namespace Fast::Tavro
