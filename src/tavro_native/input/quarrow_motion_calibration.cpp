/*
 * Gathers sums and counts per sensor while the device is still, and turns them into averages on
 * request. Each observation is first tested for movement, which restarts both sensors together,
 * and then each valid reading passes its own timestamp check before it is added.
 */
#include "tavro_native/input/quarrow_motion_calibration.h"

#include <cmath>

namespace Quarrow::Input {
namespace {

bool AllFinite(const std::array<float, 3>& v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

double SquaredLength(const std::array<float, 3>& v) {
    const double x = v[0], y = v[1], z = v[2];
    return x * x + y * y + z * z;
}

// Faster than 8 degrees per second, or gravity outside 0.8..1.2 g, counts as movement.
bool Moving(const MotionObservation& observation) {
    // The finite test has to come first: a comparison with NaN is false, so a broken reading would
    // pass as still. The limits are squared, 8 * 8 = 64, to avoid a square root.
    if (observation.gyroscope_valid &&
        (!AllFinite(observation.gyroscope) || SquaredLength(observation.gyroscope) > 64.0)) {
        return true;
    }
    if (observation.accelerometer_valid) {
        if (!AllFinite(observation.accelerometer)) return true;
        const double length2 = SquaredLength(observation.accelerometer);
        return length2 > 1.44 || length2 < 0.64;
    }
    return false;
}

// A zero timestamp always passes (minus one wraps); a repeated one does not.
bool Accept(std::uint64_t timestamp, std::uint64_t& last, std::array<double, 3>& sum, std::uint32_t& count,
            const std::array<float, 3>& value) {
    // After 100, a timestamp of 100 or less is refused (99 < 100) and 101 is taken, so older
    // readings are dropped as well.
    if (timestamp - 1u < last) return false;
    last = timestamp;
    for (std::size_t i = 0; i < 3; ++i) sum[i] += static_cast<double>(value[i]);
    ++count;
    return true;
}

}  // namespace

bool MotionCalibrationAccumulator::Observe(const MotionObservation& observation) {
    if (!observation.gyroscope_valid && !observation.accelerometer_valid) return false;
    if (Moving(observation)) {
        // The last timestamps survive the restart, so a reading already seen is not counted again
        // afterwards.
        gyroscope_sum = {};
        accelerometer_sum = {};
        gyroscope_count = 0;
        accelerometer_count = 0;
        rejected = true;
        return false;
    }
    rejected = false;
    if (observation.gyroscope_valid) {
        Accept(observation.gyroscope_timestamp, last_gyroscope_timestamp, gyroscope_sum, gyroscope_count,
               observation.gyroscope);
    }
    if (observation.accelerometer_valid) {
        Accept(observation.accelerometer_timestamp, last_accelerometer_timestamp, accelerometer_sum,
               accelerometer_count, observation.accelerometer);
    }
    // The result reflects the total so far, even when this observation added nothing.
    return SamplesCollected() >= kMotionCalibrationSamples;
}

std::uint32_t MotionCalibrationAccumulator::SamplesCollected() const {
    // The count can fall when the second sensor delivers its first sample: 40 gyroscope samples
    // alone count as 40, but with one accelerometer sample as 1.
    if (gyroscope_count != 0 && accelerometer_count != 0) {
        return gyroscope_count < accelerometer_count ? gyroscope_count : accelerometer_count;
    }
    return gyroscope_count != 0 ? gyroscope_count : accelerometer_count;
}

MotionObservation MotionCalibrationAccumulator::Mean() const {
    MotionObservation mean;
    if (gyroscope_count != 0) {
        for (std::size_t i = 0; i < 3; ++i) {
            mean.gyroscope[i] = static_cast<float>(gyroscope_sum[i] / gyroscope_count);
        }
        mean.gyroscope_valid = true;
    }
    if (accelerometer_count != 0) {
        for (std::size_t i = 0; i < 3; ++i) {
            mean.accelerometer[i] = static_cast<float>(accelerometer_sum[i] / accelerometer_count);
        }
        mean.accelerometer_valid = true;
    }
    return mean;
}

}  // namespace Quarrow::Input
