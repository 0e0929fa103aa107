#pragma once

#include <array>
#include <cstdint>

#include "fast/tavro/gi/reference/diffuse_gi_vector.h"

namespace Fast::Renderer::DiffuseGi {

// One evaluated candidate position of a section: the angular pieces it covers as seen from the receiver
// and the radiance it sends.
struct Candidate {
    double distance = 0.0;  // screen distance from the receiver's texel centre, pixels
    std::int32_t side = 1;  // +1 or -1
    std::int32_t offsetX = 0;
    std::int32_t offsetY = 0;
    std::uint32_t pieceCount = 0;  // 0, 1 or 2
    std::array<double, 2> pieceLow{};   // radians in [-pi, pi]
    std::array<double, 2> pieceHigh{};
    Rgb radiance;  // zero when it faces away
    Vec3 front;    // nearest point, view space
    Vec3 back;     // the front pushed back by the thickness
    std::uint32_t level = 0;  // hierarchy level of the footprint, 0 for a texel
    std::int32_t cellX = 0;
    std::int32_t cellY = 0;
};

}  // namespace Fast::Renderer::DiffuseGi
