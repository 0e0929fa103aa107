/*
 * Feeds sensor observations into the accumulator that averages a controller at rest. Each sensor
 * keeps its own count and last timestamp, movement throws the counts away, and Observe returns
 * true once sixty still samples are in. Mean then gives the averaged reading, and Reset returns
 * the accumulator to its starting state.
 */
#include "tavro_native/input/quarrow_motion_calibration.h"

#include <cmath>

#include <gtest/gtest.h>

namespace Quarrow::Input {
namespace {

// A reading that passes as still: a small constant turn rate and gravity close to 1 in length.
// Both sensors share the timestamp given by the caller.
MotionObservation Still(std::uint64_t timestamp) {
    MotionObservation observation;
    observation.gyroscope = {0.5f, -0.25f, 1.0f};
    observation.accelerometer = {0.0f, -1.0f, 0.1f};
    observation.gyroscope_valid = true;
    observation.accelerometer_valid = true;
    observation.gyroscope_timestamp = timestamp;
    observation.accelerometer_timestamp = timestamp;
    return observation;
}

TEST(MotionCalibrationAccumulator, CompletesAtSixtyStillSamples) {
    MotionCalibrationAccumulator calibration;
    // Timestamps must differ from call to call, since a repeated non-zero one would not be
    // counted.
    for (std::uint64_t i = 1; i < 60; ++i) EXPECT_FALSE(calibration.Observe(Still(i))) << i;
    EXPECT_EQ(calibration.SamplesCollected(), 59u);
    EXPECT_TRUE(calibration.Observe(Still(60)));
    const MotionObservation mean = calibration.Mean();
    EXPECT_TRUE(mean.gyroscope_valid && mean.accelerometer_valid);
    EXPECT_FLOAT_EQ(mean.gyroscope[2], 1.0f);
    EXPECT_FLOAT_EQ(mean.accelerometer[2], 0.1f);
    // The mean belongs to no single moment, so its timestamp stays 0.
    EXPECT_EQ(mean.gyroscope_timestamp, 0u);
}

TEST(MotionCalibrationAccumulator, MovementClearsTheCountsAndIsFlagged) {
    struct Case {
        const char* name;
        MotionObservation observation;
    };
    // 100 is newer than the ten samples fed first, so a refusal comes from the reading and not
    // from a repeated timestamp.
    MotionObservation turning = Still(100);
    turning.gyroscope = {9.0f, 0.0f, 0.0f};  // 9 degrees per second
    MotionObservation light = Still(100);
    // Gravity of length 0.7 is too light and 1.25 below is too heavy; either means the controller
    // is being accelerated.
    light.accelerometer = {0.0f, -0.7f, 0.0f};
    MotionObservation heavy = Still(100);
    heavy.accelerometer = {0.0f, -1.25f, 0.0f};
    MotionObservation broken = Still(100);
    broken.gyroscope[1] = NAN;
    for (const Case& c : {Case{"turning", turning}, Case{"light", light}, Case{"heavy", heavy},
                          Case{"non-finite", broken}}) {
        SCOPED_TRACE(c.name);
        MotionCalibrationAccumulator calibration;
        for (std::uint64_t i = 1; i <= 10; ++i) calibration.Observe(Still(i));
        EXPECT_FALSE(calibration.Observe(c.observation));
        EXPECT_TRUE(calibration.rejected);
        EXPECT_EQ(calibration.SamplesCollected(), 0u);
        EXPECT_EQ(calibration.last_gyroscope_timestamp, 10u);  // the last timestamps stay
        // The next still sample starts a new count at 1 and clears the flag, so rejected describes
        // just the latest judged sample.
        EXPECT_FALSE(calibration.Observe(Still(11)));
        EXPECT_FALSE(calibration.rejected);
        EXPECT_EQ(calibration.SamplesCollected(), 1u);
    }
}

TEST(MotionCalibrationAccumulator, TimestampsCountOnceAndSensorsSeparately) {
    MotionCalibrationAccumulator calibration;
    calibration.Observe(Still(5));
    calibration.Observe(Still(5));  // repeated: not counted
    EXPECT_EQ(calibration.SamplesCollected(), 1u);
    calibration.Observe(Still(0));  // zero always passes
    calibration.Observe(Still(0));
    // One sample from timestamp 5 plus two with timestamp 0 make 3.
    EXPECT_EQ(calibration.gyroscope_count, 3u);

    MotionObservation gyroscope_only = Still(9);
    gyroscope_only.accelerometer_valid = false;
    calibration.Observe(gyroscope_only);
    EXPECT_EQ(calibration.gyroscope_count, 4u);
    EXPECT_EQ(calibration.accelerometer_count, 3u);
    EXPECT_EQ(calibration.SamplesCollected(), 3u);  // the smaller count

    EXPECT_FALSE(calibration.Observe(MotionObservation{}));  // neither sensor: ignored
    EXPECT_EQ(calibration.gyroscope_count, 4u);

    MotionCalibrationAccumulator accelerometer_only;
    MotionObservation resting = Still(1);
    resting.gyroscope_valid = false;
    accelerometer_only.Observe(resting);
    // A sensor that never delivered does not hold the count at 0; the accelerometer alone decides.
    EXPECT_EQ(accelerometer_only.SamplesCollected(), 1u);
    const MotionObservation mean = accelerometer_only.Mean();
    EXPECT_FALSE(mean.gyroscope_valid);
    // With no samples the mean is zero and marked invalid, not the result of 0 / 0.
    EXPECT_EQ(mean.gyroscope, (std::array<float, 3>{0.0f, 0.0f, 0.0f}));

    calibration.rejected = true;
    calibration.Reset();
    EXPECT_FALSE(calibration.rejected);
    EXPECT_EQ(calibration.SamplesCollected(), 0u);
    // The timestamps are cleared too, so a new run can accept a time that the old run had already
    // seen.
    EXPECT_EQ(calibration.last_gyroscope_timestamp, 0u);
}

}  // namespace
}  // namespace Quarrow::Input
