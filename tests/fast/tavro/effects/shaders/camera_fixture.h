/*
 * Builds column-major 4x4 matrices and small vector helpers, and combines them into cameras.
 * MakeCamera multiplies a projection by a LookAt view, and SeededCameraPair calls it twice for two
 * nearby poses.
 */
#pragma once

// Seeded perspective cameras for the tests: right-handed, looking down -z, clip depth 0 to 1.

#include <array>
#include <cmath>
#include <random>

namespace effects_test {

using Matrix = std::array<float, 16>;
using Vector3 = std::array<float, 3>;

// Element (row r, column c) sits at index 4 * c + r. The result is a times b, so a column vector
// goes through b first and a second.
inline Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix out{};
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            for (int k = 0; k < 4; ++k) {
                out[4 * c + r] += a[4 * k + r] * b[4 * c + k];
            }
        }
    }
    return out;
}

// Clip w is -z. With near 1 and far 1000, a point at z = -1 gives clip z 0, and one at z = -1000
// gives clip z 1000 over w 1000, so depth 1.
inline Matrix Perspective(float x_scale, float y_scale, float near, float far) {
    Matrix m{};
    m[0] = x_scale;
    m[5] = y_scale;
    m[10] = far / (near - far);
    m[11] = -1.0f;
    m[14] = near * far / (near - far);
    return m;
}

inline Vector3 Normalised(const Vector3& v) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / length, v[1] / length, v[2] / length};
}

inline Vector3 Cross(const Vector3& a, const Vector3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

inline float Dot(const Vector3& a, const Vector3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The view direction must not be parallel to the y axis, or the cross product is zero and cannot
// be normalised.
inline Matrix LookAt(const Vector3& eye, const Vector3& target) {
    const Vector3 forward = Normalised({target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]});
    const Vector3 side = Normalised(Cross(forward, {0.0f, 1.0f, 0.0f}));
    // Already unit length, since side and forward are perpendicular unit vectors.
    const Vector3 up = Cross(side, forward);
    Matrix m{};
    for (int k = 0; k < 3; ++k) {
        m[4 * k] = side[k];
        m[4 * k + 1] = up[k];
        m[4 * k + 2] = -forward[k];
    }
    // The translation is the eye expressed in the rotated axes and negated, so the eye itself maps
    // to the origin.
    m[12] = -Dot(side, eye);
    m[13] = -Dot(up, eye);
    m[14] = Dot(forward, eye);
    m[15] = 1.0f;
    return m;
}

struct Camera {
    Vector3 eye;
    Vector3 target;
    Matrix projection;
    Matrix world_to_clip;

    Vector3 Forward() const { return Normalised({target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]}); }
};

inline Camera MakeCamera(const Vector3& eye, const Vector3& target, float near = 1.0f, float far = 1000.0f) {
    Camera camera{eye, target, Perspective(1.5f, 2.0f, near, far), {}};
    camera.world_to_clip = Multiply(camera.projection, LookAt(eye, target));
    return camera;
}

// A camera somewhere in a 200-unit box looking at a point a few hundred units away, and the same
// camera a moment later (moved and turned a little).
inline std::array<Camera, 2> SeededCameraPair(std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> position(-100.0f, 100.0f);
    std::uniform_real_distribution<float> nudge(-2.0f, 2.0f);
    const Vector3 eye{position(random), position(random), position(random)};
    // The z offset is fixed at -300 while y varies by at most 20, so the view never turns
    // vertical, which LookAt needs.
    const Vector3 target{eye[0] + position(random), eye[1] + 0.2f * position(random), eye[2] - 300.0f};
    const Vector3 eye_later{eye[0] + nudge(random), eye[1] + nudge(random), eye[2] + nudge(random)};
    const Vector3 target_later{target[0] + nudge(random), target[1] + nudge(random), target[2] + nudge(random)};
    return {MakeCamera(eye, target), MakeCamera(eye_later, target_later)};
}

}  // namespace effects_test
