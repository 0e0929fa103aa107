#pragma once

// Pictures moved between a render target's native extent and the guest framebuffer extent. Pure;
// safe from any thread. Both throw std::invalid_argument for a refused source or target.

#include <cstdint>
#include <span>
#include <vector>

namespace Fast::Renderer3ds {

// Linear when enlarging an axis, a box average when shrinking it; equal extents copy.
std::vector<std::uint8_t> ResamplePicaRgba8(std::span<const std::uint8_t> rgba8, std::uint32_t source_width,
                                            std::uint32_t source_height, std::uint32_t width, std::uint32_t height);

// Nearest neighbour of one value per pixel (depth or stencil planes).
template <typename T>
std::vector<T> ResamplePicaNearest(std::span<const T> plane, std::uint32_t source_width, std::uint32_t source_height,
                                   std::uint32_t width, std::uint32_t height);

extern template std::vector<float> ResamplePicaNearest<float>(std::span<const float>, std::uint32_t, std::uint32_t,
                                                              std::uint32_t, std::uint32_t);
extern template std::vector<std::uint8_t> ResamplePicaNearest<std::uint8_t>(std::span<const std::uint8_t>,
                                                                            std::uint32_t, std::uint32_t,
                                                                            std::uint32_t, std::uint32_t);

}  // namespace Fast::Renderer3ds
