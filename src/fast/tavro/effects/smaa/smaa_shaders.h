#pragma once

// Single-sample morphological antialiasing in three compute stages: luma edges, blending weights from
// the line patterns along the edges, and the blend of each pixel with its neighbours.

#include <cstdint>
#include <string>

namespace Fast::Tavro {

enum class Smaa1xStage : std::uint8_t {
    EdgeDetection = 0,
    BlendingWeights = 1,
    NeighborhoodBlending = 2,
};

// Push constants of every stage.
struct SmaaState {
    std::uint32_t extent[2] = {0, 0};
    float inverse_extent[2] = {0.0f, 0.0f};
};
static_assert(sizeof(SmaaState) == 16);

// GLSL 450 compute text of a stage (workgroup 8x8x1); empty for any other value. Set 0: the stage's
// inputs at 0 to 2, its output image at 3, the linear sampler at 4 and the point sampler at 5.
std::string BuildSmaa1xComputeShader(Smaa1xStage stage);

}  // namespace Fast::Tavro
