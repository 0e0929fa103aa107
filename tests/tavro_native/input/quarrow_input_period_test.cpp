#include "tavro_native/input/quarrow_input_period.h"

#include <limits>

#include <gtest/gtest.h>

namespace Quarrow::Input {
namespace {

struct PeriodCase {
    double elapsed;
    bool consume;
    double pending_before;
    double expected_result;
    double expected_pending;
};

TEST(ConsumeInputPeriod, ClampsGathersAndFloors) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const PeriodCase cases[] = {
        {1.0, false, 0.2, 0.25, 0.25},      // frame clamped to 0.25, gathered time capped at 0.25
        {0.0, true, 0.0, 0.001, 0.0},       // the floor
        {0.0, false, 0.0, 0.001, 0.0},      // the floor does not reach the gathered time
        {0.01, true, 0.05, 0.06, 0.0},      // consumes everything gathered
        {0.01, false, 0.05, 0.01, 0.06},    // without consuming, this frame's seconds
        {-1.0, false, 0.1, 0.001, 0.1},     // negative counts as 0
        {kNaN, true, 0.1, 0.1, 0.0},        // non-finite counts as 0
        {kInf, false, 0.0, 0.001, 0.0},
        {0.2, true, 0.2, 0.25, 0.0},        // consumed time also capped
    };
    for (const PeriodCase& c : cases) {
        double pending = c.pending_before;
        EXPECT_DOUBLE_EQ(ConsumeInputPeriod(c.elapsed, c.consume, pending), c.expected_result)
            << "elapsed " << c.elapsed << " consume " << c.consume << " pending " << c.pending_before;
        EXPECT_DOUBLE_EQ(pending, c.expected_pending) << "elapsed " << c.elapsed;
    }
}

TEST(ConsumeInputPeriod, FramesWithoutRefreshReachTheConsumingOne) {
    double pending = 0.0;
    ConsumeInputPeriod(1.0 / 60.0, false, pending);
    ConsumeInputPeriod(1.0 / 60.0, false, pending);
    EXPECT_NEAR(ConsumeInputPeriod(1.0 / 60.0, true, pending), 3.0 / 60.0, 1e-12);
    EXPECT_EQ(pending, 0.0);
}

}  // namespace
}  // namespace Quarrow::Input
