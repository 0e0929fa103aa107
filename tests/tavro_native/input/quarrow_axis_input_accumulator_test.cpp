/*
 * Checks how an accumulator merges axis samples. Samples whose third field is true are relative:
 * they add up until Consume takes them. The others are absolute: they replace the held value and
 * survive Consume.
 */
#include "tavro_native/input/quarrow_axis_input_accumulator.h"

#include <gtest/gtest.h>

namespace Quarrow::Input {
namespace {

TEST(AxisInputAccumulator, RelativeSamplesSaturateAndAbsoluteOnesReplace) {
    AxisInputAccumulator accumulator;
    accumulator.Observe({30000, -30000, true});
    accumulator.Observe({10000, -10000, true});
    // The sums 40000 and -40000 stop at the signed 16-bit limits instead of wrapping round.
    EXPECT_EQ(accumulator.Peek(), (AxisInputSample{32767, -32768, true}));
    accumulator.Observe({0, 0, true});  // adds nothing and is not counted
    EXPECT_EQ(accumulator.RelativeSamplesObserved(), 2u);

    accumulator.Observe({5, -6, false});
    EXPECT_EQ(accumulator.Peek(), (AxisInputSample{5, -6, false}));
    // A relative sample after an absolute one starts from zero.
    accumulator.Observe({3, 4, true});
    EXPECT_EQ(accumulator.Peek(), (AxisInputSample{3, 4, true}));
}

TEST(AxisInputAccumulator, ConsumeClearsOnlyRelativeMotion) {
    AxisInputAccumulator accumulator;
    accumulator.Observe({7, 8, true});
    EXPECT_EQ(accumulator.Consume(), (AxisInputSample{7, 8, true}));
    // The motion is gone but the sample is still marked relative.
    EXPECT_EQ(accumulator.Peek(), (AxisInputSample{0, 0, true}));
    EXPECT_EQ(accumulator.Consume(), (AxisInputSample{0, 0, true}));
    EXPECT_EQ(accumulator.RelativeSamplesConsumed(), 1u);  // the empty consume is not counted

    accumulator.Observe({-100, 100, false});
    EXPECT_EQ(accumulator.Consume(), (AxisInputSample{-100, 100, false}));
    EXPECT_EQ(accumulator.Peek(), (AxisInputSample{-100, 100, false}));  // absolute stays

    accumulator.Reset();
    // Reset clears the held sample but not the counters: one relative sample was observed and one
    // consumed, and the absolute one counted in neither.
    EXPECT_EQ(accumulator.Peek(), AxisInputSample{});
    EXPECT_EQ(accumulator.RelativeSamplesObserved(), 1u);
    EXPECT_EQ(accumulator.RelativeSamplesConsumed(), 1u);
}

}  // namespace
}  // namespace Quarrow::Input
