#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace Tavro::Renderer {

// Images larger than this are refused before any pixel memory is allocated.
inline constexpr std::uint32_t kMaxReplacementSide = 16384;
inline constexpr std::uint64_t kMaxReplacementPixels = 67'108'864;

bool ExceedsReplacementLimit(std::uint64_t width, std::uint64_t height);

// Reads only the header and, for uncompressed formats, the stored indices: the reason the bytes
// must not reach the decoder (a size beyond the limit, pixel data or palette cut short, indices
// past the palette, data the decoder would leave unwritten, an unsupported format), or nothing
// when decoding them is safe. PNG, JPEG, BMP and TGA are recognised.
std::optional<std::string> ImageRefusal(std::span<const std::uint8_t> bytes);

}  // namespace Tavro::Renderer
