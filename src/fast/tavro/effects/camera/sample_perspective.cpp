/*
 * Adapts a camera state to what a draw used: one function rescales the projection, the other
 * replaces the view. Both change a copy and return the input camera when the sample is unusable.
 * Matrices are stored by column, and projection and world_to_clip change together so that they
 * keep describing the same frustum.
 */
#include "fast/tavro/effects/camera/sample_perspective.h"

#include <algorithm>
#include <cmath>

#include "fast/directional_shadow_matrix.h"

namespace Fast::Tavro {

namespace {

constexpr float kZero = 1e-6f;

bool UsableFactor(float factor) { return std::isfinite(factor) && factor > 0.25f && factor < 4.0f; }

void ScaleRows(std::array<float, 16>& m, float row0, float row1) {
    for (int c = 0; c < 4; ++c) {
        m[4 * c] *= row0;
        m[4 * c + 1] *= row1;
    }
}

}  // namespace

Renderer3ds::PicaPerspectiveCameraState ApplySampleProjection(const Renderer3ds::PicaPerspectiveCameraState& camera,
                                                              const SampleProjection& projection) {
    const float a = std::fabs(camera.projection[0]);
    // Magnitudes are compared, so the camera's own sign survives: projection[0] of -2 with a
    // sampled 3 gives cx 1.5 and a result of -3.
    const float b = std::fabs(camera.projection[5]);
    if (a <= kZero || b <= kZero) {
        return camera;
    }
    const float cx = projection.x_scale / a;
    const float cy = projection.y_scale / b;
    if (!UsableFactor(cx) || !UsableFactor(cy)) {
        return camera;
    }
    Renderer3ds::PicaPerspectiveCameraState result = camera;
    ScaleRows(result.projection, cx, cy);
    ScaleRows(result.world_to_clip, cx, cy);
    // A larger scale means a narrower frustum, so the extents are divided: cx 2 turns a left of -1
    // into -0.5.
    result.left /= cx;
    result.right /= cx;
    result.bottom /= cy;
    result.top /= cy;
    return result;
}

Renderer3ds::PicaPerspectiveCameraState ResolveSamplePerspective(
    const Renderer3ds::PicaPerspectiveCameraState& camera, const std::array<float, 16>& view) {
    std::array<float, 16> inverse{};
    if (!InvertDirectionalShadowMatrix(view, inverse)) {
        return camera;
    }
    // Elements 8 to 10 of the inverse are the view's z axis in world space; its length is divided
    // out below in case the view carries scale.
    const float length = std::sqrt(inverse[8] * inverse[8] + inverse[9] * inverse[9] + inverse[10] * inverse[10]);
    if (!(length > 1e-12f)) {
        return camera;
    }
    Renderer3ds::PicaPerspectiveCameraState result = camera;
    // No longer the runtime's camera of that revision.
    result.revision = 0;
    result.world_to_clip = MultiplyDirectionalShadowMatrices(camera.projection, view);
    // The inverse takes the view origin to the eye, its last column; a w of 0 is replaced by 1 to
    // avoid dividing by zero.
    const float w = inverse[15] != 0.0f ? inverse[15] : 1.0f;
    result.eye = {inverse[12] / w, inverse[13] / w, inverse[14] / w};
    float distance = 1.0f;
    if (camera.has_camera) {
        const float dx = camera.target[0] - camera.eye[0];
        const float dy = camera.target[1] - camera.eye[1];
        const float dz = camera.target[2] - camera.eye[2];
        // The old distance from eye to target is kept, with a floor that stops the target from
        // collapsing onto the eye.
        distance = std::max(0.001f, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    // The view looks down its negative z axis.
    for (int k = 0; k < 3; ++k) {
        result.target[k] = result.eye[k] - inverse[8 + k] / length * distance;
    }
    result.has_camera = true;
    return result;
}

}  // namespace Fast::Tavro
