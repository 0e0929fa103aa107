#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace Tavro::Renderer {

// ETC1 intensity modifiers (small, large) by table index.
inline constexpr std::array<std::pair<std::uint8_t, std::uint8_t>, 8> kEtc1ModifierTable{{
    {2, 8}, {5, 17}, {9, 29}, {13, 42}, {18, 60}, {24, 80}, {33, 106}, {47, 183},
}};

// Decodes one tiled PICA texture level (format 0 to 13) into width x height RGBA8 pixels, row 0 first.
// Reads only the bytes the image addresses and refuses short data before allocating. Clears `rgba`
// first; on failure it stays empty and the message goes to `error` when it is not null.
bool DecodePicaTextureRgba8(std::uint8_t format, std::uint16_t width, std::uint16_t height,
                            std::span<const std::uint8_t> data, std::vector<std::uint8_t>& rgba, std::string* error);

}  // namespace Tavro::Renderer
