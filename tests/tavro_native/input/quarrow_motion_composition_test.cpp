/*
 * Checks the samples that MotionCompositionState makes from physical readings and virtual pitch
 * and yaw rates, and the state it carries from one call to the next. The tests restore a gravity
 * or keep the default, feed samples in order and compare vectors by tolerance or by angle, so a
 * result depends on the calls before it. The last test covers VirtualMotionState, which holds such
 * a state as its composition member and resets it along with the automatic mode and the previous
 * buttons.
 */
#include "tavro_native/input/quarrow_motion_composition.h"

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tavro_test/temp_dir.h"

namespace Quarrow::Input {
namespace {

using Vec3 = std::array<float, 3>;

// One factor of each product is widened first, so the squares and their sum are computed in double
// and the unit-length check below measures the sample, not this helper.
double Length(const Vec3& v) { return std::sqrt(double{v[0]} * v[0] + double{v[1]} * v[1] + double{v[2]} * v[2]); }

// The clamp keeps a cosine that rounding has pushed just past 1 or -1 inside the domain of acos,
// which would otherwise return NaN. Both vectors must be nonzero because their lengths form the
// divisor. The result lies between 0 and 180 and has no sign, so it tells how far two directions
// differ but not which way.
double AngleDegrees(const Vec3& a, const Vec3& b) {
    const double dot = double{a[0]} * b[0] + double{a[1]} * b[1] + double{a[2]} * b[2];
    return std::acos(std::clamp(dot / (Length(a) * Length(b)), -1.0, 1.0)) * 180.0 / std::numbers::pi;
}

// Expected values come from tests/fixtures/input/make_motion_composition_table.py, which composes the
// rotations with scipy.
TEST(MotionCompositionState, AgreesWithAnIndependentRotationLibrary) {
    std::ifstream file(tavro_test::FixturesDir() / "input" / "motion_composition_table.txt");
    ASSERT_TRUE(file) << "missing motion composition table";
    std::string line;
    int rows = 0;
    while (std::getline(file, line)) {
        ++rows;
        std::istringstream in(line);
        int restore = 0;
        Vec3 gravity{};
        in >> restore >> gravity[0] >> gravity[1] >> gravity[2];
        // One state serves the three steps of a row, so an error in what a step carries over shows
        // up in the later steps of that row.
        MotionCompositionState state;
        // A zero flag keeps the default state; the gravity columns are read either way, which
        // keeps the stream aligned with the steps that follow.
        if (restore != 0) state.RestoreGravity(gravity);
        for (int step = 0; step < 3; ++step) {
            Vec3 accelerometer{}, gyroscope{};
            // Held in double because the tolerance of 1e-9 is finer than a float can resolve near
            // 1.
            std::array<double, 3> expected_accelerometer{}, expected_gyroscope{};
            int accelerometer_valid = 0, physical = 0, advance = 0;
            float pitch = 0, yaw = 0;
            double dt = 0;
            in >> accelerometer[0] >> accelerometer[1] >> accelerometer[2] >> accelerometer_valid;
            in >> gyroscope[0] >> gyroscope[1] >> gyroscope[2] >> pitch >> yaw >> dt >> physical >> advance;
            in >> expected_accelerometer[0] >> expected_accelerometer[1] >> expected_accelerometer[2];
            in >> expected_gyroscope[0] >> expected_gyroscope[1] >> expected_gyroscope[2];
            // A short or malformed row leaves the stream failed, and the test stops here instead
            // of comparing partly read values.
            ASSERT_TRUE(in) << "row " << rows;
            // Copied before the call because a step may advance the state, and the float call has
            // to start from the same point.
            const MotionCompositionState before = state;
            const PreciseMotionSample sample = state.SamplePrecise(accelerometer, accelerometer_valid != 0, gyroscope,
                                                                   pitch, yaw, dt, physical != 0, advance != 0);
            // The single-precision call is the same sample rounded, and moves the state the same way.
            MotionCompositionState rounded_state = before;
            const MotionSample rounded = rounded_state.Sample(accelerometer, accelerometer_valid != 0, gyroscope,
                                                              pitch, yaw, dt, physical != 0, advance != 0);
            EXPECT_EQ(rounded_state, state);
            EXPECT_EQ(rounded.accelerometer[1], static_cast<float>(sample.accelerometer[1]));
            EXPECT_EQ(rounded.gyroscope[2], static_cast<float>(sample.gyroscope[2]));
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(sample.accelerometer[i], expected_accelerometer[i], 1e-9)
                    << "row " << rows << " step " << step << " accelerometer " << i;
                EXPECT_NEAR(sample.gyroscope[i], expected_gyroscope[i], 1e-9)
                    << "row " << rows << " step " << step << " gyroscope " << i;
            }
        }
    }
    // An empty or cut table would let the loop above pass with little or nothing checked.
    EXPECT_GE(rows, 64);
}

TEST(MotionCompositionState, RestingVirtualInputIsTheRestingReading) {
    MotionCompositionState state;
    state.RestoreGravity({0.0f, -1.0f, 0.0f});
    // The reading is marked invalid and physical is false, so 0.3, -0.9, 0.1 must have no
    // influence. With both rates at 0 nothing turns, and the restored gravity comes back exactly.
    const MotionSample sample = state.Sample({0.3f, -0.9f, 0.1f}, false, {0, 0, 0}, 0.0f, 0.0f, 1.0 / 60, false, true);
    EXPECT_EQ(sample.accelerometer, (Vec3{0.0f, -1.0f, 0.0f}));
    EXPECT_EQ(sample.gyroscope, (Vec3{0.0f, 0.0f, 0.0f}));
}

TEST(MotionCompositionState, PitchRateTurnsGravityAboutX) {
    MotionCompositionState state;
    state.RestoreGravity({0.0f, -1.0f, 0.0f});
    const MotionCompositionState before = state;
    // 90 degrees per second over 0.25 s is a turn of 22.5 degrees. It appears in the sample even
    // though the last argument keeps it out of the state.
    const MotionSample peek = state.Sample({}, false, {0, 0, 0}, 90.0f, 0.0f, 0.25, false, false);
    EXPECT_NEAR(AngleDegrees(peek.accelerometer, {0.0f, -1.0f, 0.0f}), 22.5, 1e-4);
    EXPECT_NEAR(peek.accelerometer[0], 0.0, 1e-7);  // about X: x stays 0
    EXPECT_EQ(state, before);                        // not advanced
    EXPECT_NEAR(peek.gyroscope[0], 90.0, 1e-4);

    const MotionSample again = state.Sample({}, false, {0, 0, 0}, 90.0f, 0.0f, 0.25, false, true);
    EXPECT_EQ(again.accelerometer, peek.accelerometer);  // the unadvanced call changed nothing
    // The call before this one did advance, so this one starts at 22.5 degrees and adds the same
    // step again.
    const MotionSample twice = state.Sample({}, false, {0, 0, 0}, 90.0f, 0.0f, 0.25, false, true);
    EXPECT_NEAR(AngleDegrees(twice.accelerometer, {0.0f, -1.0f, 0.0f}), 45.0, 1e-4);
}

TEST(MotionCompositionState, StaysUnitAndDoesNotJumpWhenThePhysicalFlagFlips) {
    MotionCompositionState state;
    state.RestoreGravity({0.0f, -1.0f, 0.0f});
    // A unit vector, as 0.64 + 0.36 is 1, about 37 degrees away from the restored gravity. If the
    // output snapped to this reading at a flip, the angle check below would fail by a wide margin.
    const Vec3 tilted{0.0f, -0.8f, 0.6f};
    Vec3 previous{0.0f, -1.0f, 0.0f};
    for (int frame = 0; frame < 240; ++frame) {
        // Frames 0 to 29 are virtual, 30 to 59 physical and so on, which gives seven flips in 240
        // frames.
        const bool physical = (frame / 30) % 2 == 1;
        const MotionSample sample =
            state.Sample(tilted, true, {1.0f, 2.0f, 3.0f}, 30.0f, 45.0f, 1.0 / 60, physical, true);
        EXPECT_NEAR(Length(sample.accelerometer), 1.0, 1e-5) << frame;
        // A frame turns at most by the virtual rates (about 0.9 degrees), flip or not.
        EXPECT_LT(AngleDegrees(sample.accelerometer, previous), 1.0) << frame;
        previous = sample.accelerometer;
    }
}

TEST(VirtualMotionState, RestoreAndResetController) {
    VirtualMotionState state;
    // Set to values other than the cleared ones, so the checks after RestoreGravity show that it
    // resets them.
    state.automatic_mode = kAutomaticModeController;
    state.previous_gamepad_buttons = 7;
    state.RestoreGravity({0.0f, -0.8f, 0.6f});
    // The expected angle is atan2(0.6, 0.8), about 0.6435 radians or 36.9 degrees.
    EXPECT_NEAR(state.pitch_radians, std::atan2(0.6, 0.8), 1e-7);
    EXPECT_TRUE(state.virtual_pose);
    EXPECT_EQ(state.automatic_mode, kAutomaticModeNone);
    EXPECT_EQ(state.previous_gamepad_buttons, 0u);
    EXPECT_TRUE(state.composition.has_reference);
    EXPECT_EQ(state.composition.reference_gravity, (Vec3{0.0f, -0.8f, 0.6f}));

    // The pitch has to become 0 here; the 0.6435 from the previous call must not remain.
    state.RestoreGravity({1.0f, 0.0f, 0.0f});  // y and z both zero
    EXPECT_EQ(state.pitch_radians, 0.0);
    // A NaN component gives a pitch of 0 too, so NaN does not enter the stored angle.
    state.RestoreGravity({0.0f, NAN, 1.0f});
    EXPECT_EQ(state.pitch_radians, 0.0);

    state.automatic_mode = kAutomaticModeController;
    state.previous_gamepad_buttons = 3;
    state.composition.has_physical = true;
    state.composition.last_gravity = {0.5f, 0.5f, 0.5f};
    state.ResetController();
    EXPECT_EQ(state.automatic_mode, kAutomaticModeNone);
    EXPECT_EQ(state.previous_gamepad_buttons, 0u);
    EXPECT_FALSE(state.composition.has_physical);
    // The last gravity goes back to the resting reading, not to a zero vector, which would have no
    // direction.
    EXPECT_EQ(state.composition.last_gravity, (Vec3{0.0f, -1.0f, 0.0f}));
    // ResetController drops the controller mode to None but leaves the mouse mode as it was.
    state.automatic_mode = kAutomaticModeMouse;
    state.ResetController();
    EXPECT_EQ(state.automatic_mode, kAutomaticModeMouse);
}

}  // namespace
}  // namespace Quarrow::Input
