/*
 * Holds one perspective camera state, assembled from frustum and eye/target publications that
 * arrive together or apart, in either order. A publication is validated first, then merged with
 * the held state under the mutex and stamped with the next revision. The world-to-clip matrix is
 * computed once both a valid frustum and a camera are known. Readers get a copy, so they hold no
 * lock while using it.
 */
#include "fast/scene_view/scene_view_runtime.h"

#include <cmath>

namespace Fast::Tavro {

namespace {

using Renderer3ds::PicaPerspectiveCameraState;
using Vector3 = std::array<float, 3>;
using Matrix4 = std::array<float, 16>;

// Column-major element (row, column).
constexpr std::size_t At(std::size_t row, std::size_t column) { return column * 4 + row; }

// The finite check comes first because a NaN bound would pass the inequality tests. The rest keeps
// the divisors in Projection (r - l, t - b, n - f) away from zero. Left may exceed right, which
// mirrors the picture; a near plane of 0 is refused.
bool IsFrustumValid(float left, float right, float bottom, float top, float near, float far) {
    for (const float value : {left, right, bottom, top, near, far}) {
        if (!std::isfinite(value)) return false;
    }
    return left != right && bottom != top && near > 0.0f && far > near;
}

// Eye and target have to be more than about 1e-6 apart, the length below which Normalized gives
// up, so that the view has a forward direction.
bool IsCameraValid(const Vector3& eye, const Vector3& target) {
    float squaredDistance = 0.0f;
    for (std::size_t i = 0; i < 3; ++i) {
        if (!std::isfinite(eye[i]) || !std::isfinite(target[i])) return false;
        const float delta = target[i] - eye[i];
        squaredDistance += delta * delta;
    }
    return squaredDistance > 1e-12f;
}

Matrix4 Projection(float l, float r, float b, float t, float n, float f) {
    Matrix4 m{};
    m[At(0, 0)] = 2.0f * n / (r - l);
    m[At(1, 1)] = 2.0f * n / (t - b);
    m[At(0, 2)] = (r + l) / (r - l);
    m[At(1, 2)] = (t + b) / (t - b);
    // Depth runs from 0 at the near plane to 1 at the far plane. With n = 1 and f = 101, this
    // element and the one at (2, 3) are both -1.01: z = -1 gives 1.01 - 1.01 = 0, and z = -101
    // gives 102.01 - 1.01 = 101, which divided by w = 101 is 1.
    m[At(2, 2)] = f / (n - f);
    // Copies -z into w, so the later divide by w shrinks distant points.
    m[At(3, 2)] = -1.0f;
    m[At(2, 3)] = n * f / (n - f);
    return m;
}

float Dot(const Vector3& a, const Vector3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Vector3 Cross(const Vector3& a, const Vector3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The zero vector when too short to give a direction.
Vector3 Normalized(const Vector3& v) {
    const float length = std::sqrt(Dot(v, v));
    if (length <= 1e-6f) return {};
    return {v[0] / length, v[1] / length, v[2] / length};
}

// Projection x look-at view into the state's world-to-clip matrix. A camera looking straight up or
// down has no side axis: the matrix is left as it was.
void UpdateWorldToClip(PicaPerspectiveCameraState& state) {
    const Vector3& eye = state.eye;
    const Vector3 forward = Normalized({state.target[0] - eye[0], state.target[1] - eye[1], state.target[2] - eye[2]});
    // The operand order makes side point right: forward (0, 0, -1) crossed with (0, 1, 0) gives
    // (1, 0, 0). Swapping the operands would mirror the view.
    const Vector3 side = Normalized(Cross(forward, {0.0f, 1.0f, 0.0f}));
    if (side == Vector3{}) return;
    // Side and forward are perpendicular unit vectors, so their cross product already has unit
    // length.
    const Vector3 up = Cross(side, forward);

    Matrix4 view{};
    const std::array<Vector3, 3> rows{side, up, Vector3{-forward[0], -forward[1], -forward[2]}};
    for (std::size_t row = 0; row < 3; ++row) {
        for (std::size_t column = 0; column < 3; ++column) view[At(row, column)] = rows[row][column];
        // Moves the eye to the origin. For an eye at (0, 0, 5) looking at the world origin, the
        // third row is (0, 0, 1) and this is -5, so the world origin lands at view z = -5, in
        // front of the camera.
        view[At(row, 3)] = -Dot(rows[row], eye);
    }
    view[At(3, 3)] = 1.0f;

    const Matrix4 projection =
        Projection(state.left, state.right, state.bottom, state.top, state.near, state.far);
    for (std::size_t row = 0; row < 4; ++row) {
        for (std::size_t column = 0; column < 4; ++column) {
            float sum = 0.0f;
            for (std::size_t k = 0; k < 4; ++k) sum += projection[At(row, k)] * view[At(k, column)];
            state.world_to_clip[At(row, column)] = sum;
        }
    }
}

// Leaves the revision at 0 and the camera absent; the publishing method fills both in.
PicaPerspectiveCameraState FrustumState(std::uint32_t sourceBlock, std::uint32_t sourceReturn, float left,
                                        float right, float bottom, float top, float near, float far) {
    PicaPerspectiveCameraState state;
    state.source_block = sourceBlock;
    state.source_return = sourceReturn;
    state.left = left;
    state.right = right;
    state.bottom = bottom;
    state.top = top;
    state.near = near;
    state.far = far;
    state.projection = Projection(left, right, bottom, top, near, far);
    return state;
}

}  // namespace

namespace {

// Constant-initialised, so it exists before any other static object could publish or read.
constinit SceneViewRuntime gSceneViewRuntime;

}  // namespace

SceneViewRuntime& SceneViewRuntime::Instance() { return gSceneViewRuntime; }

void SceneViewRuntime::PublishPerspective(std::uint32_t sourceBlock, std::uint32_t sourceReturn, float left,
                                          float right, float bottom, float top, float near, float far) {
    if (!IsFrustumValid(left, right, bottom, top, near, far)) return;
    PicaPerspectiveCameraState state = FrustumState(sourceBlock, sourceReturn, left, right, bottom, top, near, far);
    const std::lock_guard lock(mMutex);
    // Carries the held camera into the new state. This has to happen under the lock that also
    // covers the store, or a camera published in between would be overwritten by the older one.
    if (mState && mState->has_camera) {
        state.eye = mState->eye;
        state.target = mState->target;
        state.has_camera = true;
        UpdateWorldToClip(state);
    }
    state.revision = mNextRevision++;
    mState = state;
}

void SceneViewRuntime::PublishPerspectiveCamera(std::uint32_t sourceBlock, std::uint32_t sourceReturn, float left,
                                                float right, float bottom, float top, float near, float far,
                                                const std::array<float, 3>& eye,
                                                const std::array<float, 3>& target) {
    if (!IsFrustumValid(left, right, bottom, top, near, far) || !IsCameraValid(eye, target)) return;
    PicaPerspectiveCameraState state = FrustumState(sourceBlock, sourceReturn, left, right, bottom, top, near, far);
    state.eye = eye;
    state.target = target;
    state.has_camera = true;
    // Depends only on this call's arguments, so it can run before the lock is taken.
    UpdateWorldToClip(state);
    const std::lock_guard lock(mMutex);
    // Taken under the same lock as the store, so a state with a higher revision is also the one
    // stored later.
    state.revision = mNextRevision++;
    mState = state;
}

void SceneViewRuntime::PublishCamera(const std::array<float, 3>& eye, const std::array<float, 3>& target) {
    if (!IsCameraValid(eye, target)) return;
    const std::lock_guard lock(mMutex);
    // A camera may arrive before the first frustum. The new state's bounds are all 0, which the
    // frustum check below rejects, so the matrix waits for PublishPerspective.
    if (!mState) mState.emplace();
    mState->eye = eye;
    mState->target = target;
    mState->has_camera = true;
    if (IsFrustumValid(mState->left, mState->right, mState->bottom, mState->top, mState->near, mState->far)) {
        UpdateWorldToClip(*mState);
    }
    mState->revision = mNextRevision++;
}

// Empty before the first accepted publication and again after Reset.
std::optional<Renderer3ds::PicaPerspectiveCameraState> SceneViewRuntime::LatestPerspective() const {
    const std::lock_guard lock(mMutex);
    return mState;
}

// The camera is forgotten as well, so a frustum published alone afterwards has no camera until one
// is published.
void SceneViewRuntime::Reset() {
    const std::lock_guard lock(mMutex);
    mState.reset();
}

}  // namespace Fast::Tavro
