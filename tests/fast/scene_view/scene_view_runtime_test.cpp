/*
 * Publishes frustums and cameras to a scene view runtime and compares the state read back with
 * hand-computed values and with matrices from a Python reference script. The runtime holds one
 * latest state: a frustum and a camera can arrive together or apart, and the matrix from world to
 * clip space needs both. Each valid publication takes the next revision, starting at 0, while an
 * invalid one changes nothing. Reset removes the state but not the revision count, so a revision
 * is not reused after it.
 */
#include "fast/scene_view/scene_view_runtime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "fast_test_support.h"

namespace {

using Fast::Renderer3ds::PicaPerspectiveCameraState;
using Fast::Tavro::SceneViewRuntime;
using Matrix4 = std::array<float, 16>;
using Vector3 = std::array<float, 3>;

// The fields follow the argument order of the publish calls, so brace lists in the tests can be
// read the same way.
struct Frustum {
    float left, right, bottom, top, near, far;
};

constexpr Frustum kReference{-1, 1, -1, 1, 1, 100};

// The two fixed numbers come back as source_block and source_return, which the first test checks.
void Publish(SceneViewRuntime& runtime, const Frustum& f) {
    runtime.PublishPerspective(0x100, 0x200, f.left, f.right, f.bottom, f.top, f.near, f.far);
}

void PublishWithCamera(SceneViewRuntime& runtime, const Frustum& f, const Vector3& eye, const Vector3& target) {
    runtime.PublishPerspectiveCamera(0x100, 0x200, f.left, f.right, f.bottom, f.top, f.near, f.far, eye, target);
}

// Sends the frustum, eye and target as 12 numbers to the script and reads 16 matrix elements back.
// The order of the numbers is the contract with the script.
Matrix4 ReferenceView(const Frustum& f, const Vector3& eye, const Vector3& target) {
    std::ostringstream arguments;
    // Nine significant digits are enough to bring any float back exactly, so the script works on
    // the same inputs as the runtime.
    arguments.precision(9);
    for (const float v : {f.left, f.right, f.bottom, f.top, f.near, f.far}) arguments << v << ' ';
    for (const float v : eye) arguments << v << ' ';
    for (const float v : target) arguments << v << ' ';
    const fast_test::CommandResult result = fast_test::RunReference("scene_view/scene_view_reference.py", arguments.str());
    EXPECT_EQ(result.status, 0) << result.output;
    std::istringstream values(result.output);
    Matrix4 matrix{};
    for (float& v : matrix) values >> v;
    // Catches output with too few or unreadable numbers, which would otherwise leave zeros in the
    // matrix.
    EXPECT_FALSE(values.fail()) << result.output;
    return matrix;
}

void ExpectMatrixNear(const Matrix4& actual, const Matrix4& expected) {
    for (std::size_t i = 0; i < 16; ++i) {
        // The tolerance is relative above magnitude 1 and absolute below it: 1e-5 for an expected
        // 0.5, but 4e-5 for an expected 4.
        EXPECT_NEAR(actual[i], expected[i], 1e-5f * std::max(1.0f, std::abs(expected[i]))) << "element " << i;
    }
}

TEST(SceneViewRuntime, ReferenceFrustumLookingDownMinusZGivesItsProjectionAsWorldToClip) {
    SceneViewRuntime runtime;
    PublishWithCamera(runtime, kReference, {0, 0, 0}, {0, 0, -1});
    const auto state = runtime.LatestPerspective();
    ASSERT_TRUE(state.has_value());
    ASSERT_TRUE(state->has_camera);

    // Elements are stored by column, so (row, column) is at column * 4 + row: (3, 2) is at 11 and
    // (2, 3) at 14. With near 1 and far 100 the depth factor is 100 / -99, which maps z = -1 to
    // depth 0 and z = -100 to 100 / 100 = 1.
    Matrix4 expected{};
    expected[0] = 1;                // (0, 0)
    expected[5] = 1;                // (1, 1)
    expected[10] = 100.0f / -99.0f;  // (2, 2)
    expected[11] = -1;              // (3, 2)
    expected[14] = 100.0f / -99.0f;  // (2, 3)
    ExpectMatrixNear(state->projection, expected);
    // A camera at the origin looking down minus Z has an identity view matrix, so the projection
    // remains unchanged.
    ExpectMatrixNear(state->world_to_clip, expected);
    ExpectMatrixNear(state->world_to_clip, ReferenceView(kReference, {0, 0, 0}, {0, 0, -1}));
    EXPECT_EQ(state->source_block, 0x100u);
    EXPECT_EQ(state->source_return, 0x200u);
}

TEST(SceneViewRuntime, OffCentreFrustumAndObliqueCameraMatchTheReference) {
    // No symmetry and no zeros, so a swapped sign, axis or row and column cannot cancel out as it
    // might with the reference frustum.
    const Frustum frustum{-0.4f, 0.9f, -0.3f, 0.5f, 0.25f, 400.0f};
    const Vector3 eye{3.5f, 2.0f, -7.25f};
    const Vector3 target{-1.0f, 0.5f, 4.0f};
    SceneViewRuntime runtime;
    PublishWithCamera(runtime, frustum, eye, target);
    const auto state = runtime.LatestPerspective();
    ASSERT_TRUE(state.has_value());
    ExpectMatrixNear(state->world_to_clip, ReferenceView(frustum, eye, target));
}

TEST(SceneViewRuntime, RevisionsCountEveryValidPublicationAndSurviveReset) {
    SceneViewRuntime runtime;
    EXPECT_FALSE(runtime.LatestPerspective().has_value());
    Publish(runtime, kReference);
    EXPECT_EQ(runtime.LatestPerspective()->revision, 0u);
    PublishWithCamera(runtime, kReference, {0, 0, 0}, {1, 0, 0});
    EXPECT_EQ(runtime.LatestPerspective()->revision, 1u);
    runtime.Reset();
    EXPECT_FALSE(runtime.LatestPerspective().has_value());
    Publish(runtime, kReference);
    // The publications before the reset took 0 and 1, so the next one gets 2 instead of starting
    // again.
    EXPECT_EQ(runtime.LatestPerspective()->revision, 2u);
}

TEST(SceneViewRuntime, InvalidPublicationsChangeNothingAndConsumeNoRevision) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const std::vector<std::pair<const char*, Frustum>> invalidFrusta{
        {"near 0", {-1, 1, -1, 1, 0, 100}},       {"negative near", {-1, 1, -1, 1, -1, 100}},
        {"far = near", {-1, 1, -1, 1, 5, 5}},     {"far < near", {-1, 1, -1, 1, 5, 4}},
        {"left = right", {1, 1, -1, 1, 1, 100}},  {"bottom = top", {-1, 1, 2, 2, 1, 100}},
        {"NaN", {nan, 1, -1, 1, 1, 100}},         {"infinite far", {-1, 1, -1, 1, 1, infinity}},
    };
    SceneViewRuntime runtime;
    Publish(runtime, kReference);
    const PicaPerspectiveCameraState before = *runtime.LatestPerspective();
    for (const auto& [what, frustum] : invalidFrusta) {
        SCOPED_TRACE(what);
        Publish(runtime, frustum);
        // The camera itself is valid here, so only the bad frustum can cause the call to be
        // ignored.
        PublishWithCamera(runtime, frustum, {0, 0, 0}, {0, 0, -1});
        EXPECT_EQ(runtime.LatestPerspective()->revision, before.revision);
        EXPECT_FALSE(runtime.LatestPerspective()->has_camera);
    }
    // A valid frustum with an unusable camera is ignored as a whole.
    PublishWithCamera(runtime, {-2, 2, -2, 2, 1, 10}, {1, 1, 1}, {1, 1, 1});
    // The frustum would set left to -2 if it were stored without its camera; the check on left
    // below rules that out.
    PublishWithCamera(runtime, {-2, 2, -2, 2, 1, 10}, {0, 0, 0}, {nan, 0, 0});
    runtime.PublishCamera({0, 0, 0}, {0, 0, 0});
    const PicaPerspectiveCameraState after = *runtime.LatestPerspective();
    EXPECT_EQ(after.revision, before.revision);
    EXPECT_EQ(after.left, before.left);
    EXPECT_FALSE(after.has_camera);

    Publish(runtime, kReference);
    // Exactly one more than before, so none of the rejected calls used up a number.
    EXPECT_EQ(runtime.LatestPerspective()->revision, before.revision + 1);
}

TEST(SceneViewRuntime, AFrustumKeepsTheCameraPublishedBeforeIt) {
    SceneViewRuntime runtime;
    Publish(runtime, kReference);
    EXPECT_FALSE(runtime.LatestPerspective()->has_camera);
    // Without a camera the matrix stays all zeros rather than holding the bare projection.
    EXPECT_EQ(runtime.LatestPerspective()->world_to_clip, Matrix4{});

    const Vector3 eye{1, 2, 3};
    const Vector3 target{0, 1, -5};
    PublishWithCamera(runtime, kReference, eye, target);
    const Frustum wider{-2, 2, -1, 1, 0.5f, 50};
    // Carries no camera, yet the matrix must be rebuilt from the new frustum and the eye and
    // target already held.
    Publish(runtime, wider);
    const auto state = runtime.LatestPerspective();
    ASSERT_TRUE(state->has_camera);
    EXPECT_EQ(state->eye, eye);
    EXPECT_EQ(state->target, target);
    EXPECT_EQ(state->left, -2.0f);
    ExpectMatrixNear(state->world_to_clip, ReferenceView(wider, eye, target));
}

TEST(SceneViewRuntime, PublishingOnlyACameraUsesTheHeldFrustum) {
    SceneViewRuntime runtime;
    // No frustum has been published yet. The camera is stored and takes revision 0, but the matrix
    // has to stay zero until a frustum arrives.
    runtime.PublishCamera({0, 0, 0}, {0, 0, -1});
    auto state = runtime.LatestPerspective();
    ASSERT_TRUE(state.has_value());
    EXPECT_TRUE(state->has_camera);
    EXPECT_EQ(state->revision, 0u);
    EXPECT_EQ(state->world_to_clip, Matrix4{});

    Publish(runtime, kReference);
    runtime.PublishCamera({4, 1, 0}, {0, 0, 0});
    state = runtime.LatestPerspective();
    // Camera, frustum and camera again took 0, 1 and 2: a publication of only a camera counts like
    // the others.
    EXPECT_EQ(state->revision, 2u);
    ExpectMatrixNear(state->world_to_clip, ReferenceView(kReference, {4, 1, 0}, {0, 0, 0}));
}

TEST(SceneViewRuntime, ACameraLookingStraightUpHasNoWorldToClip) {
    SceneViewRuntime runtime;
    // The view direction is parallel to the Y axis that serves as up, so no sideways axis can be
    // derived from the two.
    PublishWithCamera(runtime, kReference, {0, 0, 0}, {0, 5, 0});
    const auto state = runtime.LatestPerspective();
    ASSERT_TRUE(state.has_value());
    EXPECT_TRUE(state->has_camera);
    // The camera is still reported as present, so has_camera alone does not tell a reader that the
    // matrix is usable.
    EXPECT_EQ(state->world_to_clip, Matrix4{});
}

TEST(SceneViewRuntime, InstanceIsOneProcessWideRuntime) {
    EXPECT_EQ(&SceneViewRuntime::Instance(), &SceneViewRuntime::Instance());
}

}  // namespace
