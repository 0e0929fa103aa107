#pragma once

#include <cstdint>

namespace Fast::Renderer3ds {

// Chosen once per frame from the compiled effect graph; values stay below 128. Any non-zero value asks for
// the six base guides (locations 1 to 6).
using PicaAttachmentRequirements = std::uint8_t;

// Also asks for the diffuse albedo guide at location 7.
inline constexpr PicaAttachmentRequirements kPicaDiffuseAlbedoRequirement = 0x40;

// Colour attachments a target carries: the colour alone without requirements, the seven guides with the
// diffuse albedo bit, the six base guides otherwise.
constexpr std::uint32_t PicaColorAttachmentCount(PicaAttachmentRequirements requirements) {
    if (requirements == 0) return 1;
    return (requirements & kPicaDiffuseAlbedoRequirement) != 0 ? 8 : 7;
}

}  // namespace Fast::Renderer3ds
