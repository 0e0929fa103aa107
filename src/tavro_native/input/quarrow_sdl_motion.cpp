/*
 * Converts one SDL accelerometer and gyroscope reading into a MotionObservation, handling each
 * sensor separately so that a bad value in one does not discard the other.
 */
#include "tavro_native/input/quarrow_sdl_motion.h"

#include <cmath>

namespace Quarrow::Input {
namespace {

constexpr float kStandardGravity = 9.80665f;
constexpr float kDegreesPerRadian = 57.29578f;

bool AllFiniteAxes(const std::array<float, 3>& values) {
    return std::isfinite(values[0]) && std::isfinite(values[1]) && std::isfinite(values[2]);
}

}  // namespace

MotionObservation ConvertSdlMotion(const std::array<float, 3>& accelerometer, bool accelerometer_present,
                                   const std::array<float, 3>& gyroscope, bool gyroscope_present) {
    MotionObservation motion;
    if (accelerometer_present && AllFiniteAxes(accelerometer)) {
        // A pad reading (0, 9.80665, 0) becomes (0, -1, 0), the same gravity an empty observation
        // holds.
        motion.accelerometer = {accelerometer[0] / kStandardGravity, accelerometer[1] / -kStandardGravity,
                                accelerometer[2] / kStandardGravity};
        motion.accelerometer_valid = AllFiniteAxes(motion.accelerometer);
    }
    if (gyroscope_present && AllFiniteAxes(gyroscope)) {
        motion.gyroscope = {gyroscope[0] * -kDegreesPerRadian, gyroscope[1] * kDegreesPerRadian,
                            gyroscope[2] * -kDegreesPerRadian};
        // Checked again because a finite but huge rate can overflow to infinity when scaled; the
        // flag then stays false.
        motion.gyroscope_valid = AllFiniteAxes(motion.gyroscope);
    }
    return motion;
}

}  // namespace Quarrow::Input
