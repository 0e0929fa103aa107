#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace Fast::Tavro {

// One world-space segment; colour is linear RGBA with alpha as opacity.
struct WorldDebugLine {
    std::array<float, 3> from{};
    std::array<float, 3> to{};
    std::array<float, 4> color{};
};

// Lines to draw into the world; `width` is in pixels at a 720-pixel target and scales with the
// smaller target side, `hiddenOpacity` (0..1) dims the parts behind surfaces.
struct WorldDebugLineSet {
    std::vector<WorldDebugLine> lines;
    float width = 2.0f;
    float hiddenOpacity = 0.35f;
};

// One corner of a line's screen quad, 64 bytes; the line pass reads the first four members as
// "clip_from", "clip_to", "color" and "corner".
struct WorldDebugLineVertex {
    std::array<float, 4> clipFrom{};
    std::array<float, 4> clipTo{};
    std::array<float, 4> color{};
    std::array<float, 2> corner{};  // x: 0 the from end, 1 the to end; y: the side, -1 or +1
    std::array<float, 2> reserved{};
};
static_assert(sizeof(WorldDebugLineVertex) == 64);

inline constexpr std::size_t kMaximumWorldDebugLines = 16384;

// Six vertices (two triangles) per drawable line of the first 16,384, in clip space of the
// column-major `viewProjection`, clipped at the near plane, turned a quarter for the presented image
// and shifted by `clipOffset` (clip units). Lines with a non-finite end or wholly behind the near
// plane are dropped.
std::vector<WorldDebugLineVertex> BuildWorldDebugLineVertices(const WorldDebugLineSet& set,
                                                              const std::array<float, 16>& viewProjection,
                                                              const std::array<float, 2>& clipOffset);

}  // namespace Fast::Tavro
