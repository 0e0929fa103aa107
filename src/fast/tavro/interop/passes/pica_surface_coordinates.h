#pragma once

#include <array>
#include <cstdint>

namespace Fast::Tavro {

// How a guest surface lies relative to the upright picture: a surface given with coordinates is stored
// rotated by 90 degrees; bit 0 of the value says its vertical axis is reversed as well.
struct PicaSurfaceCoordinates {
    std::uint8_t value = 0;

    bool Flipped() const { return (value & 1u) != 0; }
    friend bool operator==(const PicaSurfaceCoordinates&, const PicaSurfaceCoordinates&) = default;
};

// A surface of surfaceWidth x surfaceHeight shows an upright picture of surfaceHeight x surfaceWidth.
// The surface pixel an upright pixel (x, y) shows.
inline std::array<std::uint32_t, 2> SurfacePixelFromUpright(std::array<std::uint32_t, 2> upright,
                                                            std::uint32_t surfaceWidth, std::uint32_t surfaceHeight,
                                                            PicaSurfaceCoordinates coordinates) {
    return {surfaceWidth - 1 - upright[1], coordinates.Flipped() ? surfaceHeight - 1 - upright[0] : upright[0]};
}

// The upright pixel a surface pixel (x, y) shows.
inline std::array<std::uint32_t, 2> UprightPixelFromSurface(std::array<std::uint32_t, 2> surface,
                                                            std::uint32_t surfaceWidth, std::uint32_t surfaceHeight,
                                                            PicaSurfaceCoordinates coordinates) {
    return {coordinates.Flipped() ? surfaceHeight - 1 - surface[1] : surface[1], surfaceWidth - 1 - surface[0]};
}

// A motion vector measured on the surface, along the upright picture's axes; the jitter turns alike.
inline std::array<float, 2> UprightMotionFromSurface(std::array<float, 2> motion, PicaSurfaceCoordinates coordinates) {
    return {coordinates.Flipped() ? -motion[1] : motion[1], -motion[0]};
}

}  // namespace Fast::Tavro
