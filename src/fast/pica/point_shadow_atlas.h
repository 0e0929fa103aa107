#pragma once

// The point-light shadow atlas: one row per shadowed light (a slot), one column per cube face; a tile
// is the face plus a 2-texel border on every side. Face matrices and face culling work in world space.

#include <array>
#include <cstdint>

#include "fast/records/shadow_bounds.h"

namespace Fast::Renderer3ds {

inline constexpr std::uint32_t kPointShadowMaxSlots = 8;
inline constexpr std::uint32_t kPointShadowFaceCount = 6;
inline constexpr float kPointShadowNearFraction = 0.015625f;  // near = far / 64

// One candidate light; identity 0 is no light.
struct PointShadowLight {
    std::uint64_t identity = 0;
    std::array<float, 3> position{};
    float reach = 0.0f;
    float intensity = 0.0f;
};

// One shadowed light in an atlas row: 32 bytes without gaps, hashed byte for byte.
struct PointShadowSlot {
    std::uint64_t identity = 0;  // 0: empty
    std::array<float, 3> position{};
    float reach = 0.0f;
    float far = 0.0f;
    float near = 0.0f;

    friend bool operator==(const PointShadowSlot&, const PointShadowSlot&) = default;
};
static_assert(sizeof(PointShadowSlot) == 32);

bool PointShadowSlotValid(const PointShadowSlot& slot);

struct PointShadowLayout {
    std::uint32_t faceSize = 0;
    std::uint32_t tileSize = 0;
    std::uint32_t slotCount = 0;
    std::uint32_t atlasWidth = 0;
    std::uint32_t atlasHeight = 0;

    friend bool operator==(const PointShadowLayout&, const PointShadowLayout&) = default;
};

// All zero when faceSize is 0 or slotCount is outside 1..8.
PointShadowLayout BuildPointShadowLayout(std::uint32_t faceSize, std::uint32_t slotCount);

// Every relation of the five members; any other value is no layout.
bool PointShadowLayoutValid(const PointShadowLayout& layout);

struct PointShadowFace {
    std::array<float, 3> forward;
    std::array<float, 3> right;
    std::array<float, 3> up;
};

// The six faces: +X, -X, +Y, -Y, +Z, -Z.
const PointShadowFace* PointShadowFaces();

// World to the face's clip space, column-major: depth 0 at `near` along the face axis, 1 at `far`,
// the frustum widened so the border texels hold real depth. All zero for a face above 5, an invalid
// slot or an invalid layout.
std::array<float, 16> BuildPointShadowFaceMatrix(const PointShadowSlot& slot, std::uint32_t face,
                                                 const PointShadowLayout& layout);

// Whether a box can reach the face's widened frustum; invalid bounds reach every face.
bool PointShadowFaceIntersects(const PointShadowSlot& slot, std::uint32_t face, const PointShadowLayout& layout,
                               const ShadowBounds& bounds);

// Whether the box reaches any of the six faces: PointShadowFaceIntersects for faces 0 to 5, with the
// checks the faces share made once.
bool PointShadowBoxReachesSlot(const PointShadowSlot& slot, const PointShadowLayout& layout,
                               const ShadowBounds& bounds);

}  // namespace Fast::Renderer3ds
