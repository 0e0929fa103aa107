/*
 * Exercises two per-frame accumulators that gather projections or views and then return the most
 * frequent one. Each Observe either raises the count of a nearly equal entry or takes a new slot,
 * and a new frame id discards the previous frame's entries. Resolve answers only for the frame now
 * held.
 */
#include "fast/tavro/effects/camera/sample_accumulators.h"

#include <limits>

#include <gtest/gtest.h>

namespace Fast::Tavro {
namespace {

// Only element 12 differs between these matrices, so the translation alone decides whether two
// views match.
std::array<float, 16> View(float translation) {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, translation, 0, 0, 1};
}

TEST(SampleProjectionAccumulator, NearlyEqualProjectionsShareAnEntry) {
    SampleProjectionAccumulator accumulator;
    accumulator.Observe(1, {2.0f, 1.5f});
    // The difference from 2.0 is 5e-5 relative and merges; 2.001 is 5e-4 away and opens a second
    // entry.
    accumulator.Observe(1, {2.0001f, 1.5f});
    EXPECT_EQ(accumulator.entry_count, 1u);
    EXPECT_EQ(accumulator.entries[0].count, 2u);
    accumulator.Observe(1, {2.001f, 1.5f});
    EXPECT_EQ(accumulator.entry_count, 2u);
}

TEST(SampleProjectionAccumulator, FifthDistinctIsDroppedTiesGoToTheFirstAndFramesDoNotMix) {
    SampleProjectionAccumulator accumulator;
    for (float scale : {1.0f, 2.0f, 3.0f, 4.0f}) {
        accumulator.Observe(5, {scale, 1.0f});
    }
    // All four slots are taken, so 5.0 is lost even though it is seen three times.
    for (int i = 0; i < 3; ++i) {
        accumulator.Observe(5, {5.0f, 1.0f});
    }
    EXPECT_EQ(accumulator.entry_count, 4u);
    EXPECT_EQ(accumulator.Resolve(5)->x_scale, 1.0f);

    accumulator.Observe(5, {3.0f, 1.0f});
    EXPECT_EQ(accumulator.Resolve(5)->x_scale, 3.0f);
    EXPECT_FALSE(accumulator.Resolve(4).has_value());

    accumulator.Observe(6, {7.0f, 1.0f});
    EXPECT_EQ(accumulator.entry_count, 1u);
    EXPECT_FALSE(accumulator.Resolve(5).has_value());
    EXPECT_EQ(accumulator.Resolve(6)->x_scale, 7.0f);

    // Non-finite input is rejected before the frame id is looked at: frame 7 does not replace
    // frame 6.
    accumulator.Observe(6, {std::numeric_limits<float>::infinity(), 1.0f});
    accumulator.Observe(7, {1.0f, std::numeric_limits<float>::quiet_NaN()});
    EXPECT_EQ(accumulator.entry_count, 1u);
    EXPECT_EQ(accumulator.frame_id, 6u);

    const SampleProjectionAccumulator fresh;
    EXPECT_FALSE(fresh.Resolve(0).has_value());
}

TEST(SampleViewAccumulator, CountsDistinctViewsPerFrame) {
    SampleViewAccumulator accumulator;
    accumulator.Observe(3, View(10.0f));
    accumulator.Observe(3, View(20.0f));
    accumulator.Observe(3, View(20.001f));  // within 1e-4 of 20 relative
    accumulator.Observe(3, View(20.01f));
    EXPECT_EQ(accumulator.DistinctViews(3), 3u);
    EXPECT_EQ(accumulator.DistinctViews(2), 0u);
    // 20.0 wins with two sightings, and the stored matrix is the first one seen, not 20.001.
    EXPECT_EQ((*accumulator.Resolve(3))[12], 20.0f);

    std::array<float, 16> broken = View(1.0f);
    broken[5] = std::numeric_limits<float>::quiet_NaN();
    accumulator.Observe(4, broken);
    EXPECT_EQ(accumulator.DistinctViews(3), 3u);

    for (float t : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 5.0f}) {
        accumulator.Observe(8, View(t));
    }
    EXPECT_EQ(accumulator.DistinctViews(8), 4u);
    EXPECT_EQ((*accumulator.Resolve(8))[12], 1.0f);
}

}  // namespace
}  // namespace Fast::Tavro
