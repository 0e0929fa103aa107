#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace Fast::Tavro {

// Magnitudes of the projection coefficients a draw applies to view-space x and y.
struct SampleProjection {
    float x_scale = 0.0f;
    float y_scale = 0.0f;
};

// Reads the perspective scales from a draw's vertex-shader uniform bytes (four rows of four
// little-endian floats from byte 80). None for short input, any non-finite value, a row 3 that is not
// perspective, or a layout that is neither upright nor a quarter turn.
std::optional<SampleProjection> DecodePicaPerspectiveProjection(std::span<const std::uint8_t> bytes);

}  // namespace Fast::Tavro
