#pragma once

// Whether a draw projects with a perspective matrix, read from its vertex uniform bytes. Pure.

#include <cstdint>
#include <span>

namespace Fast::Tavro {

// Float register 8 (bytes 128 to 143) is the projection's w row: (0, 0, +-1, 0) for a perspective
// projection, (0, 0, 0, 1) for an orthographic one. False when fewer than 144 bytes are given.
bool UsesPicaPerspectiveProjection(std::span<const std::uint8_t> vertex_uniform_bytes);

}  // namespace Fast::Tavro
