#pragma once

#include <array>
#include <cstdint>

#include "fast/tavro/gi/diffuse_gi_gather_input.h"
#include "fast/tavro/gi/diffuse_gi_gather_settings.h"
#include "fast/tavro/gi/reference/diffuse_gi_vector.h"
#include "fast/tavro/gi/reference/prepared_geometry.h"

namespace Fast::Renderer::DiffuseGi {

// One section of one receiver, in view space.
struct SectionSetup {
    std::uint8_t valid = 0;
    Vec3 position;         // receiver P
    Vec3 view;             // unit, from the receiver towards the camera
    Vec3 tangent;          // unit section direction, perpendicular to view
    Vec3 normal;           // lobe normal: shading normal when in use, else geometric
    Vec3 geometricNormal;
    double normalDotView = 0.0;     // a
    double normalDotTangent = 0.0;  // b
    std::array<double, 2> direction{};  // unit screen direction of the tangent, in pixels
    std::array<double, 2> extents{};    // screen distance searched on side +1 and side -1
};

// The section of receiver (x, y) at angle `angle` (radians).
SectionSetup SetupSection(const GatherInput& input, const PreparedGeometry& geometry, std::uint32_t x,
                          std::uint32_t y, double angle, const GatherSettings& settings);

}  // namespace Fast::Renderer::DiffuseGi
