#pragma once

// Averages still motion-sensor samples into a calibration: a reading that moves clears what was
// gathered, and a repeated sensor timestamp is counted once.

#include <array>
#include <cstdint>

#include "tavro_native/input/quarrow_physical_input_state.h"

namespace Quarrow::Input {

inline constexpr std::uint32_t kMotionCalibrationSamples = 60;

struct MotionCalibrationAccumulator {
    void Reset() { *this = MotionCalibrationAccumulator{}; }
    // True once 60 samples are gathered.
    bool Observe(const MotionObservation& observation);
    // The smaller count when both sensors have samples, else the one that has.
    std::uint32_t SamplesCollected() const;
    // The averages; a sensor without samples keeps the resting reading.
    MotionObservation Mean() const;

    std::array<double, 3> gyroscope_sum{};
    std::array<double, 3> accelerometer_sum{};
    std::uint32_t gyroscope_count = 0;
    std::uint32_t accelerometer_count = 0;
    std::uint64_t last_gyroscope_timestamp = 0;
    std::uint64_t last_accelerometer_timestamp = 0;
    bool rejected = false;  // the last observation was thrown out as movement
};

}  // namespace Quarrow::Input
