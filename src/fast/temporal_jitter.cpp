/*
 * Produces a repeating sequence of sub-pixel offsets and shifts a clip matrix by one of them.
 */
#include "fast/temporal_jitter.h"

#include <algorithm>
#include <cmath>

namespace Fast::Tavro {
namespace {

constexpr std::uint32_t kMaxPhases = 256;

// Mirrors the digits of index behind the point: 6 in base 2 is 110, giving 0 * 0.5 + 1 * 0.25 + 1
// * 0.125 = 0.375.
float RadicalInverse(std::uint32_t index, std::uint32_t base) {
    float weight = 1.0f;
    float result = 0.0f;
    while (index > 0) {
        weight /= static_cast<float>(base);
        result += static_cast<float>(index % base) * weight;
        index /= base;
    }
    return result;
}

}  // namespace

TemporalJitter TemporalJitterForFrame(std::uint64_t frame, std::uint32_t phaseCount) {
    const std::uint32_t phases = std::clamp<std::uint32_t>(phaseCount, 1, kMaxPhases);
    // The + 1 skips index 0, whose inverse is 0 in both bases and would give the corner (-0.5,
    // -0.5). Frame 0 gets about (0, -0.167).
    const auto index = static_cast<std::uint32_t>(frame % phases) + 1;
    return {RadicalInverse(index, 2) - 0.5f, RadicalInverse(index, 3) - 0.5f};
}

ClipMatrix ApplyTemporalJitterToClipMatrix(const ClipMatrix& matrix, const TemporalJitter& jitter, float width,
                                           float height) {
    ClipMatrix result = matrix;
    if (!(width > 0.0f) || !(height > 0.0f)) return result;
    // Clip space spans 2 units across the target, hence the factor 2. Scaling by w below cancels
    // the perspective divide.
    const float offset_x = 2.0f * jitter[0] / width;
    const float offset_y = 2.0f * jitter[1] / height;
    for (int column = 0; column < 4; ++column) {
        const float w = matrix[column * 4 + 3];
        result[column * 4 + 0] += w * offset_x;
        result[column * 4 + 1] += w * offset_y;
    }
    return result;
}

bool HasPerspectiveClipW(const ClipMatrix& matrix) {
    return std::fabs(matrix[3]) + std::fabs(matrix[7]) + std::fabs(matrix[11]) > 1e-6f;
}

}  // namespace Fast::Tavro
