/*
 * Checks the CPU side of the temporal effects: matrix inversion, history weighting and camera
 * motion. The first tests probe limits and refused input by hand, and the last one compares seeded
 * cameras with a Python reference. In each camera pair, element 0 is the previous view and element
 * 1 the current one. The inverse made by InvertTemporalMatrix is passed on to
 * ComputeCameraMotionUv, so an inversion error can also show up as a motion mismatch.
 */
#include "fast/tavro/effects/temporal/temporal_math.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "shaders/camera_fixture.h"
#include "shaders/reference_script.h"

namespace Fast::Tavro {
namespace {

using effects_test::Matrix;

TEST(InvertTemporalMatrix, IdentityAndRefusedPivots) {
    const Matrix identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Matrix out{};
    ASSERT_TRUE(InvertTemporalMatrix(identity, out));
    EXPECT_EQ(out, identity);

    Matrix tiny = identity;
    // The other entries are those of the identity, so elimination meets this value unchanged as
    // its third pivot.
    tiny[10] = 9e-9f;
    // The fill value shows whether a refused inversion writes to its output; the first and last
    // elements must still be 7 after the failures.
    Matrix untouched;
    untouched.fill(7.0f);
    EXPECT_FALSE(InvertTemporalMatrix(tiny, untouched));
    EXPECT_EQ(untouched[0], 7.0f);
    EXPECT_FALSE(InvertTemporalMatrix(Matrix{}, untouched));
    // Ordered comparisons with NaN are false, so a plain "pivot below limit" test would let this
    // matrix through.
    Matrix with_nan = identity;
    with_nan[5] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(InvertTemporalMatrix(with_nan, untouched));
    EXPECT_EQ(untouched[15], 7.0f);

    // The accepted side of the limit: a pivot of 1e-8 inverts, while 9e-9 above did not.
    tiny[10] = 1e-8f;
    EXPECT_TRUE(InvertTemporalMatrix(tiny, out));
}

TEST(TemporalHistoryWeight, CappedAndCutByDisocclusionAndReactive) {
    EXPECT_FLOAT_EQ(TemporalHistoryWeight(1.0f, 0.0f, 0.0f, true), 0.98f);
    // Each cut scales the weight by one minus its value: 0.5 * (1 - 0.5) * (1 - 0.5) = 0.125.
    EXPECT_FLOAT_EQ(TemporalHistoryWeight(0.5f, 0.5f, 0.5f, true), 0.125f);
    EXPECT_FLOAT_EQ(TemporalHistoryWeight(-1.0f, 0.0f, 0.0f, true), 0.0f);
    // A cut of 2 counts as 1. Unclamped, the factor would be 1 - 2 = -1 and give a negative
    // product.
    EXPECT_FLOAT_EQ(TemporalHistoryWeight(0.9f, 2.0f, 0.0f, true), 0.0f);
    // Negative cuts count as 0. Unclamped, they would double the weight twice, to 3.6, and the cap
    // would then return 0.98 instead of 0.9.
    EXPECT_FLOAT_EQ(TemporalHistoryWeight(0.9f, -1.0f, -1.0f, true), 0.9f);
    EXPECT_EQ(TemporalHistoryWeight(0.9f, 0.0f, 0.0f, false), 0.0f);
}

TEST(ComputeCameraMotionUv, RefusesUnusableInput) {
    const auto cameras = effects_test::SeededCameraPair(1);
    Matrix inverse{};
    ASSERT_TRUE(InvertTemporalMatrix(cameras[1].world_to_clip, inverse));
    // Keeps the centre pixel and both cameras fixed, so a changed result comes from the depth or
    // the flag alone.
    const auto run = [&](float depth, bool valid) {
        return ComputeCameraMotionUv({0.5f, 0.5f}, depth, inverse, cameras[0].world_to_clip, cameras[1].eye,
                                     cameras[1].Forward(), valid);
    };
    // A refused depth must also leave the motion at zero, because a NaN or infinity here could
    // otherwise spread into the returned vector.
    for (float depth : {0.0f, -5.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        const CameraMotionUv result = run(depth, true);
        EXPECT_TRUE(result.invalid) << depth;
        EXPECT_EQ(result.motion[0], 0.0f);
        EXPECT_EQ(result.motion[1], 0.0f);
    }
    // The same depth is refused and accepted with only the flag changed, which ties the refusal to
    // the flag.
    EXPECT_TRUE(run(100.0f, false).invalid);
    EXPECT_FALSE(run(100.0f, true).invalid);

    // Turning the camera half around sends the point behind the previous camera.
    const auto behind = effects_test::MakeCamera(cameras[1].eye, {cameras[1].eye[0], cameras[1].eye[1],
                                                                  cameras[1].eye[2] + 300.0f});
    EXPECT_TRUE(ComputeCameraMotionUv({0.5f, 0.5f}, 100.0f, inverse, behind.world_to_clip, cameras[1].eye,
                                      cameras[1].Forward(), true)
                    .invalid);
    // A corner pixel of a camera that turned away reprojects outside the previous image.
    const auto turned = effects_test::MakeCamera(cameras[1].eye, {cameras[1].target[0] + 600.0f,
                                                                  cameras[1].target[1], cameras[1].target[2]});
    EXPECT_TRUE(ComputeCameraMotionUv({0.05f, 0.5f}, 100.0f, inverse, turned.world_to_clip, cameras[1].eye,
                                      cameras[1].Forward(), true)
                    .invalid);
}

TEST(TemporalMath, InverseAndCameraMotionAgreeWithNumpyOnSeededCameras) {
    nlohmann::json input = {{"inverses", nlohmann::json::array()}, {"motions", nlohmann::json::array()}};
    // Keeps what each seed sent to the script, so the C++ result can be computed from the same
    // values once the reference is back.
    struct Motion {
        Matrix inverse;
        Matrix previous;
        effects_test::Camera current;
        std::array<float, 2> uv;
        float depth;
    };
    std::vector<Motion> motions;
    std::vector<Matrix> matrices;
    for (std::uint32_t seed = 0; seed < 40; ++seed) {
        const auto cameras = effects_test::SeededCameraPair(seed);
        matrices.push_back(cameras[1].world_to_clip);
        input["inverses"].push_back(cameras[1].world_to_clip);
        // Over seeds 0 to 39, u runs from 0.1 to 0.88, v from 0.9 down to 0.315 and depth from 20
        // to 410.
        Motion m{{}, cameras[0].world_to_clip, cameras[1], {0.1f + 0.02f * seed, 0.9f - 0.015f * seed},
                 20.0f + 10.0f * seed};
        ASSERT_TRUE(InvertTemporalMatrix(cameras[1].world_to_clip, m.inverse));
        motions.push_back(m);
        input["motions"].push_back({{"uv", m.uv},
                                    {"depth", m.depth},
                                    {"current", cameras[1].world_to_clip},
                                    {"previous", m.previous},
                                    {"eye", cameras[1].eye},
                                    {"forward", cameras[1].Forward()}});
    }
    // One script run serves all 40 seeds; results are matched to inputs by array index, so the
    // order of the pushes above matters.
    const nlohmann::json reference = effects_test::RunReferenceScript("temporal_reference.py", input);
    // Indexing a const json object with a missing key is undefined, so the key has to be confirmed
    // before the loop.
    ASSERT_TRUE(reference.contains("inverses"));

    for (std::size_t i = 0; i < matrices.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_FALSE(reference["inverses"][i].is_null());
        const std::vector<double> expected = reference["inverses"][i];
        for (int k = 0; k < 16; ++k) {
            // The tolerance is relative above magnitude 1 and absolute below it: an expected 250
            // allows 0.025, an expected 0.01 allows 0.0001.
            EXPECT_NEAR(motions[i].inverse[k], expected[k], 1e-4 * std::max(1.0, std::fabs(expected[k])));
        }
        const CameraMotionUv result =
            ComputeCameraMotionUv(motions[i].uv, motions[i].depth, motions[i].inverse, motions[i].previous,
                                  motions[i].current.eye, motions[i].current.Forward(), true);
        const nlohmann::json& expected_motion = reference["motions"][i];
        // The reference marks a refused motion with null. Both sides must agree before the numbers
        // are read, since null has no elements to convert.
        ASSERT_EQ(result.invalid, expected_motion.is_null());
        if (!result.invalid) {
            EXPECT_NEAR(result.motion[0], expected_motion[0].get<double>(), 1e-4);
            EXPECT_NEAR(result.motion[1], expected_motion[1].get<double>(), 1e-4);
        }
    }
}

}  // namespace
}  // namespace Fast::Tavro
