/*
 * Checks the CPU side of depth handling: turning raw depth into view distance, sizing the Hi-Z mip
 * chain and picking the closest of four depths. Unusable input to the linearisation becomes
 * infinity, which then loses to a finite depth in the reduction. The last test compiles and
 * validates the shader text for the same reduction.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "fast/tavro/effects/depth/depth_convention.h"
#include "fast/tavro/effects/depth/hiz_pyramid.h"
#include "fast/tavro/effects/depth/hiz_reduction_shader.h"
#include "shaders/shader_validation.h"

namespace Fast::Tavro {
namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(LinearizeDepth, EachConventionMapsItsEndsToNearAndFar) {
    // The two raw depths also give the direction that lies beyond the far plane. The clamping
    // check uses 1 + (1 - 0) = 2 for Standard and 0 + (0 - 1) = -1 for Reversed.
    struct Case {
        DepthConvention convention;
        float at_near;
        float at_far;
    };
    for (const Case& c : {Case{DepthConvention::Standard, 0.0f, 1.0f}, Case{DepthConvention::Reversed, 1.0f, 0.0f},
                          Case{DepthConvention::Linear, 0.0f, 1.0f},
                          Case{DepthConvention::ReversedLinear, 1.0f, 0.0f}}) {
        SCOPED_TRACE(static_cast<int>(c.convention));
        EXPECT_FLOAT_EQ(LinearizeDepth(c.at_near, 0.5f, 200.0f, c.convention), 0.5f);
        EXPECT_FLOAT_EQ(LinearizeDepth(c.at_far, 0.5f, 200.0f, c.convention), 200.0f);
        // Out-of-range depths are clamped first.
        EXPECT_FLOAT_EQ(LinearizeDepth(c.at_far + (c.at_far - c.at_near), 0.5f, 200.0f, c.convention), 200.0f);
    }
    // Linear interpolation between the planes: 0.1 + 0.5 * 99.9 = 50.05.
    EXPECT_FLOAT_EQ(LinearizeDepth(0.5f, 0.1f, 100.0f, DepthConvention::Linear), 50.05f);
    // Perspective: half-way in raw depth is near the near plane.
    EXPECT_NEAR(LinearizeDepth(0.5f, 1.0f, 100.0f, DepthConvention::Standard), 100.0f / 50.5f, 1e-5f);
    // Standard divides 100 by 100 - 0.5 * 99 and Reversed by 1 + 0.5 * 99. Both divisors are 50.5
    // at the midpoint, so both give about 1.98.
    EXPECT_NEAR(LinearizeDepth(0.5f, 1.0f, 100.0f, DepthConvention::Reversed), 100.0f / 50.5f, 1e-5f);
}

TEST(LinearizeDepth, UnusableInputIsInfinitelyFar) {
    // Equal or swapped planes, a near plane at or below zero, non-finite values and an unknown
    // convention are all refused. An infinite depth is refused too, not clamped like a finite one
    // out of range.
    const struct {
        float d, near, far;
        int convention;
    } cases[] = {
        {0.5f, 1.0f, 1.0f, 0},     {0.5f, 2.0f, 1.0f, 2},       {0.5f, 0.0f, 10.0f, 2}, {0.5f, -1.0f, 10.0f, 3},
        {kNaN, 1.0f, 10.0f, 0},    {kInfinity, 1.0f, 10.0f, 1}, {0.5f, kNaN, 10.0f, 0}, {0.5f, 1.0f, kInfinity, 2},
        {0.5f, 1.0f, 10.0f, 4},
    };
    for (const auto& c : cases) {
        // Exact equality is needed here, since infinity minus infinity is NaN and would fail any
        // tolerance check.
        EXPECT_EQ(LinearizeDepth(c.d, c.near, c.far, static_cast<DepthConvention>(c.convention)), kInfinity)
            << c.d << " " << c.near << " " << c.far << " " << c.convention;
    }
}

TEST(HiZPyramid, MipCountsAndLayout) {
    // The longer side sets the count: 1920 can be halved ten times before it reaches 1, which
    // makes 11 levels with the base.
    EXPECT_EQ(ResolveHiZMipCount(1920, 1080), 11u);
    EXPECT_EQ(ResolveHiZMipCount(1, 1), 1u);
    EXPECT_EQ(ResolveHiZMipCount(0, 5), 0u);
    EXPECT_EQ(ResolveHiZMipCount(5, 0), 0u);
    EXPECT_EQ(ResolveHiZMipCount(3, 3), 2u);
    EXPECT_EQ(ResolveHiZMipCount(1, 2), 2u);

    // Each side halves, rounding down but not below 1: 5x3, 2x1, 1x1. The texels add up to 15 + 2
    // + 1 = 18.
    const HiZPyramidLayout layout = BuildHiZPyramidLayout(5, 3);
    EXPECT_EQ(layout.levels, (std::vector<HiZMipExtent>{{5, 3}, {2, 1}, {1, 1}}));
    EXPECT_EQ(layout.total_texels, 18u);
    EXPECT_EQ(BuildHiZPyramidLayout(1920, 1080).levels.size(), 11u);

    const HiZPyramidLayout empty = BuildHiZPyramidLayout(0, 4);
    EXPECT_TRUE(empty.levels.empty());
    EXPECT_EQ(empty.total_texels, 0u);
}

TEST(HiZPyramid, ClosestOfFourAndNaNOnlyWhereItCannotWin) {
    // The nearest depth is the smallest, and it must win from the last position as well as from
    // the first.
    EXPECT_EQ(ReduceHiZClosest(4.0f, 3.0f, 2.0f, 1.0f), 1.0f);
    EXPECT_EQ(ReduceHiZClosest(1.0f, 3.0f, 2.0f, 4.0f), 1.0f);
    EXPECT_EQ(ReduceHiZClosest(kInfinity, kInfinity, 7.0f, kInfinity), 7.0f);
    // A NaN as the first operand of a comparison yields the second: min(d, c) with d NaN gives c.
    EXPECT_EQ(ReduceHiZClosest(3.0f, 2.0f, 5.0f, kNaN), 2.0f);
    // min(d, c) with c NaN keeps the NaN, which then loses to the first operand of the outer min.
    EXPECT_EQ(ReduceHiZClosest(5.0f, 6.0f, kNaN, 7.0f), 5.0f);
}

TEST(HiZReductionShader, CompilesAndValidates) {
    EXPECT_EQ(effects_test::ShaderProblems(BuildHiZReductionComputeShader()), "");
}

}  // namespace
}  // namespace Fast::Tavro
