#pragma once

#include <array>
#include <cstdint>

struct VkImage_T;

namespace Fast::Renderer3ds {

// The frame's point-shadow atlas as a receiver draw takes it: the atlas (set 0 binding 27), the light
// of each atlas row (a receiver light uses the row holding its identity), then the two vectors the
// surface-lighting block carries verbatim for the receiver text.
struct PicaPointShadowAssignment {
    VkImage_T* atlas = nullptr;
    std::uint32_t atlasWidth = 0;
    std::uint32_t atlasHeight = 0;
    std::array<std::uint64_t, 8> slotIdentities{};  // 0: an empty or invalid row
    std::array<float, 4> pointShadow{};             // range, strength, face texels, 2.0 border texels
    std::array<float, 4> pointShadowAtlas{};        // 1 / width, 1 / height, 1 / 64 near fraction, 1.0
};

// The row of the light `identity` (0 matches nothing), or -1.
inline float PicaPointShadowRow(const PicaPointShadowAssignment* shadows, std::uint64_t identity) {
    if (shadows == nullptr || identity == 0) return -1.0f;
    for (std::size_t row = 0; row < shadows->slotIdentities.size(); ++row) {
        if (shadows->slotIdentities[row] == identity) return static_cast<float>(row);
    }
    return -1.0f;
}

}  // namespace Fast::Renderer3ds
