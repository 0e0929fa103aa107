/*
 * Checks how a camera is adjusted by a projection or a view taken from a sample.
 * ApplySampleProjection is checked against factors worked out by hand, and
 * ResolveSamplePerspective against a reference script fed the same seeded cameras and views. Both
 * functions return a new state, so refused input shows up as an unchanged copy of the camera.
 * RuntimeCamera supplies the common starting state, whose revision of 17 tells an untouched camera
 * from a resolved one.
 */
#include "fast/tavro/effects/camera/sample_perspective.h"

#include <cmath>
#include <random>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "shaders/camera_fixture.h"
#include "shaders/reference_script.h"

namespace Fast::Tavro {
namespace {

using Renderer3ds::PicaPerspectiveCameraState;

// The frustum bounds are set by hand and not derived from the projection, so the tests can tell
// bounds that were scaled from bounds that were recomputed.
PicaPerspectiveCameraState RuntimeCamera() {
    const effects_test::Camera camera = effects_test::MakeCamera({1.0f, 2.0f, 3.0f}, {1.0f, 2.0f, -47.0f});
    PicaPerspectiveCameraState state;
    state.revision = 17;
    state.left = -0.4f;
    state.right = 0.4f;
    state.bottom = -0.3f;
    state.top = 0.3f;
    state.near = 1.0f;
    state.far = 1000.0f;
    state.projection = camera.projection;
    state.eye = camera.eye;
    state.target = camera.target;
    state.world_to_clip = camera.world_to_clip;
    state.has_camera = true;
    return state;
}

TEST(ApplySampleProjection, RescalesRowsZeroAndOneWithinTheAllowedFactors) {
    const PicaPerspectiveCameraState camera = RuntimeCamera();  // scales 1.5 and 2.0
    // The factors are 3.0 / 1.5 = 2 and 4.0 / 2.0 = 2.
    const PicaPerspectiveCameraState doubled = ApplySampleProjection(camera, {3.0f, 4.0f});
    for (int i = 0; i < 16; ++i) {
        // The matrices are column-major, so i % 4 is the row. Rows 0 and 1 hold clip x and y, and
        // their translation elements 12 and 13 scale as well.
        const float factor = i % 4 < 2 ? 2.0f : 1.0f;
        EXPECT_FLOAT_EQ(doubled.projection[i], camera.projection[i] * factor) << i;
        EXPECT_FLOAT_EQ(doubled.world_to_clip[i], camera.world_to_clip[i] * factor) << i;
    }
    // A larger scale means a narrower view, so the bounds are divided by the factor: -0.4 / 2 =
    // -0.2.
    EXPECT_FLOAT_EQ(doubled.left, -0.2f);
    EXPECT_FLOAT_EQ(doubled.right, 0.2f);
    EXPECT_FLOAT_EQ(doubled.bottom, -0.15f);
    EXPECT_FLOAT_EQ(doubled.top, 0.15f);
    EXPECT_EQ(doubled.revision, 17u);
    EXPECT_EQ(doubled.eye, camera.eye);

    // The refused factors are 6.0 / 1.5 = 4 for x, 0.5 / 2.0 = 0.25 for y, and NaN. One bad axis
    // refuses the whole projection, even when the other keeps its scale.
    for (const SampleProjection& refused : {SampleProjection{6.0f, 2.0f}, SampleProjection{1.5f, 0.5f},
                                            SampleProjection{1.5f, NAN}}) {
        const PicaPerspectiveCameraState same = ApplySampleProjection(camera, refused);
        EXPECT_EQ(same.projection, camera.projection);
        EXPECT_EQ(same.left, camera.left);
    }
    PicaPerspectiveCameraState flat = camera;
    // The current y scale is the divisor of the factor, so a zero there leaves nothing to rescale
    // from.
    flat.projection[5] = 0.0f;
    EXPECT_EQ(ApplySampleProjection(flat, {3.0f, 4.0f}).projection, flat.projection);
}

TEST(ResolveSamplePerspective, SingularViewsLeaveTheCameraAlone) {
    const PicaPerspectiveCameraState camera = RuntimeCamera();
    std::array<float, 16> no_z = effects_test::LookAt({0, 0, 0}, {0, 0, -1});
    // Elements 2, 6 and 10 form the view's z row. With them at zero the matrix has no inverse and
    // no viewing direction, though the other rows are intact.
    no_z[2] = no_z[6] = no_z[10] = 0.0f;
    for (const std::array<float, 16>& view : {std::array<float, 16>{}, no_z}) {
        const PicaPerspectiveCameraState same = ResolveSamplePerspective(camera, view);
        EXPECT_EQ(same.revision, 17u);
        EXPECT_EQ(same.world_to_clip, camera.world_to_clip);
        EXPECT_EQ(same.eye, camera.eye);
    }
}

TEST(ResolveSamplePerspective, AgreesWithNumpyOnSeededViews) {
    // The fixed seed repeats the same 24 cases on each run, so a failing index can be reproduced
    // with the same standard library.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> position(-200.0f, 200.0f);
    nlohmann::json input = nlohmann::json::array();
    std::vector<PicaPerspectiveCameraState> cameras;
    std::vector<std::array<float, 16>> views;
    for (int i = 0; i < 24; ++i) {
        PicaPerspectiveCameraState camera = RuntimeCamera();
        // Every third camera starts without the flag, yet the resolved state must have it set.
        camera.has_camera = i % 3 != 0;
        const effects_test::Vector3 eye{position(random), position(random), position(random)};
        // The shift puts the target's z between -600 and -200 while the eye's lies between -200
        // and 200, which keeps the two points apart for LookAt.
        const effects_test::Vector3 target{position(random), position(random), position(random) - 400.0f};
        std::array<float, 16> view = effects_test::LookAt(eye, target);
        if (i % 4 == 1) {
            // Only the first three columns are scaled; the translation in elements 12 to 14 keeps
            // its size.
            for (int k = 0; k < 12; ++k) {
                view[k] *= 0.5f;  // a scaled view still resolves; its z axis is renormalised
            }
        }
        cameras.push_back(camera);
        views.push_back(view);
        input.push_back({{"projection", camera.projection},
                         {"view", view},
                         {"eye", camera.eye},
                         {"target", camera.target},
                         {"has_camera", camera.has_camera}});
    }
    const nlohmann::json reference = effects_test::RunReferenceScript("camera_reference.py", input);
    ASSERT_EQ(reference.size(), cameras.size());
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        SCOPED_TRACE(i);
        const PicaPerspectiveCameraState resolved = ResolveSamplePerspective(cameras[i], views[i]);
        ASSERT_FALSE(reference[i].is_null());
        // Revision 0 marks a derived camera, whereas the singular views above keep 17.
        EXPECT_EQ(resolved.revision, 0u);
        EXPECT_TRUE(resolved.has_camera);
        EXPECT_EQ(resolved.projection, cameras[i].projection);
        const std::vector<double> world_to_clip = reference[i]["world_to_clip"];
        for (int k = 0; k < 16; ++k) {
            // The tolerance is absolute up to magnitude 1 and relative beyond it: an element of
            // 200 may differ by 2e-3.
            EXPECT_NEAR(resolved.world_to_clip[k], world_to_clip[k], 1e-5 * std::max(1.0, std::fabs(world_to_clip[k])));
        }
        const std::vector<double> eye = reference[i]["eye"];
        const std::vector<double> target = reference[i]["target"];
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(resolved.eye[k], eye[k], 1e-5 * std::max(1.0, std::fabs(eye[k])));
            EXPECT_NEAR(resolved.target[k], target[k], 1e-5 * std::max(1.0, std::fabs(target[k])));
        }
    }
}

}  // namespace
}  // namespace Fast::Tavro
