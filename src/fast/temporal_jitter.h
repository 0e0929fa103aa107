#pragma once

#include <array>
#include <cstdint>

namespace Fast::Tavro {

// Sub-pixel offset (x, y) in render-target pixels, each in [-0.5, 0.5).
using TemporalJitter = std::array<float, 2>;
// 4 x 4 column-major: element index = column * 4 + row; row 3 produces clip w.
using ClipMatrix = std::array<float, 16>;

// Halton (2, 3) point of the frame, starting at the second point and repeating every phaseCount
// frames (clamped to 1..256).
TemporalJitter TemporalJitterForFrame(std::uint64_t frame, std::uint32_t phaseCount);

// The matrix followed by a clip-space translation that moves every vertex by the jitter in pixels
// after the perspective divide; an empty target size leaves it unchanged.
ClipMatrix ApplyTemporalJitterToClipMatrix(const ClipMatrix& matrix, const TemporalJitter& jitter, float width,
                                           float height);

// Whether clip w depends on x, y or z: only such (perspective) transforms are jittered.
bool HasPerspectiveClipW(const ClipMatrix& matrix);

}  // namespace Fast::Tavro
