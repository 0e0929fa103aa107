#pragma once

#include <cstdint>

namespace Fast::Tavro {

// Where grass blades stand and how large they are (world units). Placements hash all eleven
// fields in this order, so the order is part of the placement version.
struct GrassGenerationSettings {
    float InstancesPerSquareMeter = 8.0f;
    float MinimumSpacing = 8.0f;
    std::uint32_t Seed = 1;
    float IndividualRandomness = 1.0f;
    float ClusterStrength = 0.0f;
    float ClusterScale = 300.0f;
    float ClusterCoverage = 0.65f;
    float BladeHeightMin = 18.0f;
    float BladeHeightMax = 42.0f;
    float BladeWidthMin = 1.8f;
    float BladeWidthMax = 4.5f;
};

}  // namespace Fast::Tavro
