#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Fast::Tavro {

// Untiles the 8 x 8 tiles of a PICA shadow texture (each dimension padded to whole tiles) into
// width x height linear little-endian 32-bit texels, rows in guest order. On failure `texels` is empty.
bool DetilePicaShadow2d(std::span<const std::uint8_t> bytes, std::uint32_t width, std::uint32_t height,
                        std::vector<std::uint32_t>& texels, std::string* error);

}  // namespace Fast::Tavro
