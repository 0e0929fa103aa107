#pragma once

#include <array>
#include <cstdint>

struct VkImageView_T;

namespace Fast::Renderer3ds {

// The frame's point-shadow slots as the surface-lighting block takes them: the shadow face of each of
// the eight slots, the history they belong to, then two vectors the block carries verbatim
// (`point_shadow`, `point_shadow_atlas`) for the uber program's point-shadow receiver. All zero while
// no point-shadow history exists.
struct PicaPointShadowAssignment {
    std::array<VkImageView_T*, 8> faceViews{};  // null for a slot without a face
    std::uint64_t historyStamp = 0;
    std::array<float, 4> pointShadow{};       // the light count, 2.0, then zero
    std::array<float, 4> pointShadowAtlas{};  // 1 / face count, 1 / slot count, 1 / 64, 1.0
};

}  // namespace Fast::Renderer3ds
