/*
 * Carries a pixel back into last frame and weighs the history found there. ComputeCameraMotionUv
 * takes an inverse of the kind InvertTemporalMatrix yields, casts a ray through the pixel, places
 * the surface point on it and projects that point with last frame's matrix. The functions share no
 * state, and unusable input shows in what they return: false, a zero weight or a motion still
 * marked invalid.
 */
#include "fast/tavro/effects/temporal/temporal_math.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Fast::Tavro {

namespace {

std::array<float, 4> Transform(const std::array<float, 16>& m, const std::array<float, 4>& v) {
    std::array<float, 4> out{};
    for (int r = 0; r < 4; ++r) {
        out[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r] * v[3];
    }
    return out;
}

}  // namespace

bool InvertTemporalMatrix(const std::array<float, 16>& in, std::array<float, 16>& out) {
    // The left half holds the matrix by rows; the right half starts as the identity and ends as
    // the inverse.
    float a[4][8] = {};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            a[r][c] = in[4 * c + r];
        }
        a[r][4 + r] = 1.0f;
    }
    for (int i = 0; i < 4; ++i) {
        int pivot_row = i;
        for (int r = i + 1; r < 4; ++r) {
            if (std::fabs(a[r][i]) > std::fabs(a[pivot_row][i])) {
                pivot_row = r;
            }
        }
        // Written so that NaN fails as well.
        if (!(std::fabs(a[pivot_row][i]) >= 1e-8f)) {
            return false;
        }
        if (pivot_row != i) {
            std::swap(a[pivot_row], a[i]);
        }
        const float pivot = a[i][i];
        for (float& value : a[i]) {
            value /= pivot;
        }
        // Rows above the pivot are cleared too, so no back substitution is needed.
        for (int k = 0; k < 4; ++k) {
            if (k == i) {
                continue;
            }
            const float factor = a[k][i];
            for (int c = 0; c < 8; ++c) {
                a[k][c] -= factor * a[i][c];
            }
        }
    }
    // `in` was copied at the start and `out` is written only here, so both may be the same array.
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            out[4 * c + r] = a[r][4 + c];
        }
    }
    return true;
}

float TemporalHistoryWeight(float history_weight, float disocclusion, float reactive, bool history_valid) {
    if (!history_valid) {
        return 0.0f;
    }
    // Each factor can only lower the weight: 0.9 with disocclusion 0.5 and reactive 0.2 gives 0.9
    // * 0.5 * 0.8 = 0.36.
    return std::clamp(history_weight, 0.0f, 0.98f) * (1.0f - std::clamp(disocclusion, 0.0f, 1.0f)) *
           (1.0f - std::clamp(reactive, 0.0f, 1.0f));
}

CameraMotionUv ComputeCameraMotionUv(const std::array<float, 2>& uv, float depth,
                                     const std::array<float, 16>& inverse_current_world_to_clip,
                                     const std::array<float, 16>& previous_world_to_clip,
                                     const std::array<float, 3>& eye, const std::array<float, 3>& forward,
                                     bool history_valid) {
    constexpr float kEpsilon = 1e-7f;
    CameraMotionUv result;
    if (!history_valid || !std::isfinite(depth) || !(depth > 0.0f)) {
        return result;
    }
    // The point at clip depth 1 serves only to fix the ray's direction; its own distance cancels
    // out below.
    const std::array<float, 4> p =
        Transform(inverse_current_world_to_clip, {uv[0] * 2.0f - 1.0f, uv[1] * 2.0f - 1.0f, 1.0f, 1.0f});
    if (!(std::fabs(p[3]) >= kEpsilon)) {
        return result;
    }
    std::array<float, 3> ray{};
    float projected = 0.0f;
    for (int k = 0; k < 3; ++k) {
        ray[k] = p[k] / p[3] - eye[k];
        projected += ray[k] * forward[k];
    }
    if (!(projected > kEpsilon)) {
        return result;
    }
    std::array<float, 4> world{0.0f, 0.0f, 0.0f, 1.0f};
    for (int k = 0; k < 3; ++k) {
        // `depth` runs along `forward`, not along the ray. With ray (3, 0, 4), forward (0, 0, 1)
        // and depth 8, projected is 4 and the point lies at eye + (6, 0, 8).
        world[k] = eye[k] + ray[k] * depth / projected;
    }
    const std::array<float, 4> q = Transform(previous_world_to_clip, world);
    // A point behind last frame's camera has negative w, and dividing by it would mirror the point
    // onto the screen.
    if (!(q[3] > kEpsilon)) {
        return result;
    }
    const float previous_u = q[0] / q[3] * 0.5f + 0.5f;
    const float previous_v = q[1] / q[3] * 0.5f + 0.5f;
    // Both borders count as inside, and NaN fails because the test is written in the positive.
    if (!(previous_u >= 0.0f && previous_u <= 1.0f && previous_v >= 0.0f && previous_v <= 1.0f)) {
        return result;
    }
    // Previous minus current: adding the motion to `uv` gives the place to sample in last frame's
    // image.
    result.motion = {previous_u - uv[0], previous_v - uv[1]};
    result.invalid = false;
    return result;
}

}  // namespace Fast::Tavro
