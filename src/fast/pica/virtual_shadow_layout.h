#pragma once

#include <array>
#include <cstdint>

namespace Fast::Renderer3ds {

inline constexpr std::uint32_t kVirtualShadowMaximumLevels = 10;

struct VirtualShadowLevel {
    std::array<std::int32_t, 2> origin{};  // global page coordinates of the grid's first page
    float pageWorldSize = 0.0f;            // 64 * 2^level

    friend bool operator==(const VirtualShadowLevel&, const VirtualShadowLevel&) = default;
};

// The directional shadow's clipmap: the light's view-projection and up to ten 8 x 8 page grids around
// the camera. The all-zero value (no levels) is the invalid layout.
struct VirtualShadowLayout {
    std::array<float, 16> worldToLight{};  // column-major; x, y in world units, depth 0..1
    std::array<float, 3> direction{};      // unit, toward the light
    std::array<float, 3> cameraLight{};
    std::array<VirtualShadowLevel, kVirtualShadowMaximumLevels> levels{};
    std::uint32_t levelCount = 0;
    std::uint32_t resolution = 0;  // texels per side of the page atlas tile
    float depthRange = 0.0f;       // half the world depth the normalized depth spans
    float extent = 0.0f;

    friend bool operator==(const VirtualShadowLayout&, const VirtualShadowLayout&) = default;
};

// The layout around `center` for a light toward `direction`; invalid for a resolution outside
// 1024..4096 or not a multiple of 128, an extent outside (0, 65536], a non-finite or far centre or a
// degenerate direction. A direction within 1e-5 of `previous`'s is snapped to it, so that an unchanged
// light keeps a bit-identical matrix.
VirtualShadowLayout BuildVirtualShadowLayout(const std::array<float, 3>& center, const std::array<float, 3>& direction,
                                             std::uint32_t resolution, float extent,
                                             const VirtualShadowLayout* previous);

}  // namespace Fast::Renderer3ds
