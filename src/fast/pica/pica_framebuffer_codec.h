#pragma once

// Guest framebuffer bytes (8x8 Morton tiles, guest row 0 at the bottom) to and from linear pictures
// (rows top to bottom, RGBA8 colour, f32 depth, u8 stencil). Pure; safe from any thread. Every
// function throws std::runtime_error before it writes anything when its input is refused.

#include <cstdint>
#include <span>
#include <vector>

namespace Fast::Renderer3ds {

// Bytes per pixel of a guest colour format (0 RGBA8 .. 4 RGBA4), 0 for anything else.
std::uint32_t PicaColorFormatBytesPerPixel(std::uint8_t format);
// Bytes per pixel of a guest depth format (0 D16, 2 D24, 3 D24S8), 0 for anything else.
std::uint32_t PicaDepthFormatBytesPerPixel(std::uint8_t format);

std::vector<std::uint8_t> DecodePicaFramebuffer(std::span<const std::uint8_t> bytes, std::uint32_t width,
                                                std::uint32_t height, std::uint8_t format);

// `stencil` is left empty unless the format is D24S8.
void DecodePicaDepthStencil(std::span<const std::uint8_t> bytes, std::uint32_t width, std::uint32_t height,
                            std::uint8_t format, std::vector<float>& depth, std::vector<std::uint8_t>& stencil);

// Nearest-neighbour from the source extent to width x height on the way.
std::vector<std::uint8_t> EncodePicaFramebuffer(std::span<const std::uint8_t> rgba8, std::uint32_t source_width,
                                                std::uint32_t source_height, std::uint32_t width,
                                                std::uint32_t height, std::uint8_t format);

// `stencil` is empty (stencil bytes 0) or exactly width x height.
std::vector<std::uint8_t> EncodePicaDepthStencil(std::span<const float> depth, std::span<const std::uint8_t> stencil,
                                                 std::uint32_t width, std::uint32_t height, std::uint8_t format);

}  // namespace Fast::Renderer3ds
