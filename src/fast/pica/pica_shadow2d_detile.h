#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Fast::Tavro {

// Untiles the 8 x 8 tiles of a PICA shadow texture into linear 32-bit texels. Not built in this
// version: it always returns false with "not built in this version" and leaves `texels` untouched.
bool DetilePicaShadow2d(std::span<const std::uint8_t> bytes, std::uint32_t width, std::uint32_t height,
                        std::vector<std::uint32_t>& texels, std::string* error);

}  // namespace Fast::Tavro
