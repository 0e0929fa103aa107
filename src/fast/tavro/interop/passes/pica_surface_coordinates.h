#pragma once

#include <cstdint>

namespace Fast::Tavro {

// How a guest surface lies relative to the upright picture: a surface given with coordinates is stored
// rotated by 90 degrees; bit 0 of the value says its vertical axis is reversed as well.
struct PicaSurfaceCoordinates {
    std::uint8_t value = 0;

    bool Flipped() const { return (value & 1u) != 0; }
    friend bool operator==(const PicaSurfaceCoordinates&, const PicaSurfaceCoordinates&) = default;
};

}  // namespace Fast::Tavro
