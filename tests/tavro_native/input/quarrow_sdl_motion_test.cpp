/*
 * Runs ConvertSdlMotion over a table of readings and checks units, axis signs, validity flags and
 * timestamps. Each row pairs the inputs with the expected result, and one loop compares them, so a
 * new case needs just a new row.
 */
#include "tavro_native/input/quarrow_sdl_motion.h"

#include <array>
#include <limits>

#include <gtest/gtest.h>

namespace Quarrow::Input {
namespace {

using Vec = std::array<float, 3>;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kHuge = std::numeric_limits<float>::max();

// Input is in metres per second squared and radians per second, the expected values in g and
// degrees per second. Valid is kept apart from present because a reading can be present and still
// be NaN, infinite or too large to convert.
struct MotionCase {
    const char* name;
    Vec accelerometer;
    bool accelerometer_present;
    Vec gyroscope;
    bool gyroscope_present;
    bool accelerometer_valid;
    Vec accelerometer_g;
    bool gyroscope_valid;
    Vec gyroscope_dps;
};

TEST(ConvertSdlMotion, UnitsAxesAndInvalidReadings) {
    // An unusable accelerometer reading is replaced by gravity at rest, not by zero.
    const Vec empty_accel{0.0f, -1.0f, 0.0f};
    const Vec empty_gyro{0.0f, 0.0f, 0.0f};
    // The accelerometer keeps x and z and flips y, so 9.80665 on y becomes -1 g. The gyroscope
    // keeps y and flips x and z, so 1 radian per second on x becomes -57.29578 degrees per second.
    const MotionCase cases[] = {
        {"resting", {0.0f, 9.80665f, 0.0f}, true, {1.0f, 0.0f, 0.0f}, true,
         true, {0.0f, -1.0f, 0.0f}, true, {-57.29578f, 0.0f, 0.0f}},
        {"axes", {9.80665f, 0.0f, -19.6133f}, true, {0.0f, 1.0f, 2.0f}, true,
         true, {1.0f, -0.0f, -2.0f}, true, {-0.0f, 57.29578f, -114.59156f}},
        {"accelerometer absent", {9.80665f, 9.80665f, 9.80665f}, false, {1.0f, 1.0f, 1.0f}, true,
         false, empty_accel, true, {-57.29578f, 57.29578f, -57.29578f}},
        {"gyroscope absent", {0.0f, 9.80665f, 0.0f}, true, {1.0f, 1.0f, 1.0f}, false,
         true, {0.0f, -1.0f, 0.0f}, false, empty_gyro},
        {"NaN accelerometer", {0.0f, kNaN, 0.0f}, true, {0.0f, 0.0f, 0.0f}, true,
         false, empty_accel, true, {-0.0f, 0.0f, -0.0f}},
        {"infinite gyroscope", {0.0f, 0.0f, 0.0f}, true, {kInf, 0.0f, 0.0f}, true,
         true, {0.0f, -0.0f, 0.0f}, false, empty_gyro},
        // Finite input whose conversion overflows keeps the value but is not valid.
        {"overflowing gyroscope", {0.0f, 0.0f, 0.0f}, false, {kHuge, 0.0f, 0.0f}, true,
         false, empty_accel, false, {-kInf, 0.0f, -0.0f}},
    };
    for (const MotionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const MotionObservation motion =
            ConvertSdlMotion(c.accelerometer, c.accelerometer_present, c.gyroscope, c.gyroscope_present);
        EXPECT_EQ(motion.accelerometer_valid, c.accelerometer_valid);
        EXPECT_EQ(motion.gyroscope_valid, c.gyroscope_valid);
        for (int axis = 0; axis < 3; ++axis) {
            // This comparison takes 0.0 and -0.0 as equal, so the signed zeros in the table do not
            // matter. Equal infinities match as well, which the overflow row relies on.
            EXPECT_FLOAT_EQ(motion.accelerometer[axis], c.accelerometer_g[axis]) << "axis " << axis;
            EXPECT_FLOAT_EQ(motion.gyroscope[axis], c.gyroscope_dps[axis]) << "axis " << axis;
        }
        EXPECT_EQ(motion.accelerometer_timestamp, 0u);
        EXPECT_EQ(motion.gyroscope_timestamp, 0u);
    }
}

}  // namespace
}  // namespace Quarrow::Input
