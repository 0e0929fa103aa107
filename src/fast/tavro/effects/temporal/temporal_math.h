#pragma once

#include <array>

namespace Fast::Tavro {

// Gauss-Jordan inverse of a column-major 4x4 matrix with partial pivoting. Returns false, leaving
// `out` untouched, when the best pivot of a column is below 1e-8.
bool InvertTemporalMatrix(const std::array<float, 16>& in, std::array<float, 16>& out);

// Blend weight of last frame's colour; capped at 0.98 so that the current frame always contributes.
float TemporalHistoryWeight(float history_weight, float disocclusion, float reactive, bool history_valid);

struct CameraMotionUv {
    std::array<float, 2> motion{};
    bool invalid = true;
};

// Motion, in UV, from this frame's pixel to where its surface point was last frame, for an upright
// surface without jitter. `depth` is the linear view depth and `forward` the unit view direction.
CameraMotionUv ComputeCameraMotionUv(const std::array<float, 2>& uv, float depth,
                                     const std::array<float, 16>& inverse_current_world_to_clip,
                                     const std::array<float, 16>& previous_world_to_clip,
                                     const std::array<float, 3>& eye, const std::array<float, 3>& forward,
                                     bool history_valid);

}  // namespace Fast::Tavro
