/*
 * Checks the sub-pixel camera jitter in two stages: the offset chosen for a frame number, and its
 * application to a clip matrix. Offsets are compared with a Python reference script, which
 * ReferenceJitter runs and parses, and with a few values worked out by hand. The matrix tests need
 * no reference: they transform a point with and without jitter, or look at single elements.
 * Matrices are column-major, so element 4 * column + row holds an entry.
 */
#include "fast/temporal_jitter.h"

#include <gtest/gtest.h>

#include <sstream>

#include "fast_test_support.h"

namespace {

using namespace Fast::Tavro;

// Passes the phase count and then the frames on the command line, and reads back one x y pair per
// frame. The checks in here do not stop the test, because ASSERT macros need a void function;
// callers therefore assert the size before they index the result.
std::vector<TemporalJitter> ReferenceJitter(std::uint32_t phases, const std::vector<std::uint64_t>& frames) {
    std::string arguments = std::to_string(phases);
    for (const std::uint64_t frame : frames) arguments += " " + std::to_string(frame);
    const fast_test::CommandResult result = fast_test::RunReference("temporal_jitter_reference.py", arguments);
    EXPECT_EQ(result.status, 0) << result.output;
    std::istringstream lines(result.output);
    std::vector<TemporalJitter> values;
    float x = 0;
    float y = 0;
    while (lines >> x >> y) values.push_back({x, y});
    EXPECT_EQ(values.size(), frames.size()) << result.output;
    return values;
}

void ExpectJitter(const TemporalJitter& actual, const TemporalJitter& expected, const std::string& what) {
    EXPECT_NEAR(actual[0], expected[0], 1e-6f) << what;
    EXPECT_NEAR(actual[1], expected[1], 1e-6f) << what;
}

// Frame n uses Halton index n % phases + 1, in base 2 for x and base 3 for y, each less 0.5. Frame
// 7 has index 8: 1/16 - 1/2 = -0.4375, and 8/9 - 1/2 = 7/18. Frame 8 starts over at index 1.
TEST(TemporalJitter, EightPhasesFollowTheExactHaltonSequenceAndRepeat) {
    const std::vector<std::uint64_t> frames{0, 1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<TemporalJitter> expected = ReferenceJitter(8, frames);
    ASSERT_EQ(expected.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        ExpectJitter(TemporalJitterForFrame(frames[i], 8), expected[i], "frame " + std::to_string(frames[i]));
    }
    EXPECT_EQ(TemporalJitterForFrame(8, 8), TemporalJitterForFrame(0, 8));
    // The documented list, as a check on the reference itself.
    ExpectJitter(TemporalJitterForFrame(7, 8), {-0.4375f, 7.0f / 18.0f}, "frame 7");
}

TEST(TemporalJitter, PhaseCountIsClampedToOneAndTwoHundredFiftySix) {
    // With a single phase each frame lands on index 1, which gives 1/2 - 1/2 = 0 and 1/3 - 1/2 =
    // -1/6. A count of 0 must behave the same, as it could not serve as a divisor.
    for (const std::uint64_t frame : {0ull, 1ull, 77ull, (1ull << 40) + 3}) {
        ExpectJitter(TemporalJitterForFrame(frame, 0), {0.0f, -1.0f / 6.0f}, "0 phases");
        ExpectJitter(TemporalJitterForFrame(frame, 1), {0.0f, -1.0f / 6.0f}, "1 phase");
    }
    // 1000 phases act as 256: frame 256 is back at frame 0, while frame 255 is still a phase of
    // its own. A limit of 255 would fail both checks.
    EXPECT_EQ(TemporalJitterForFrame(0, 1000), TemporalJitterForFrame(256, 1000));
    EXPECT_NE(TemporalJitterForFrame(0, 1000), TemporalJitterForFrame(255, 1000));
    const std::vector<TemporalJitter> expected = ReferenceJitter(1000, {255});
    ASSERT_EQ(expected.size(), 1u);
    ExpectJitter(TemporalJitterForFrame(255, 1000), expected[0], "frame 255 of 256");
}

TEST(TemporalJitter, FramesAboveTwoToThe32AreReducedWithoutTruncation) {
    // 2^32 + 5 is 2 modulo 7 and 0 modulo 3; cut to 32 bits it would be 5 in both.
    const std::uint64_t frame = (1ull << 32) + 5;
    for (const auto& [phases, reduced] : {std::pair{7u, 2u}, {3u, 0u}}) {
        const std::vector<TemporalJitter> expected = ReferenceJitter(phases, {frame});
        ASSERT_EQ(expected.size(), 1u);
        ExpectJitter(TemporalJitterForFrame(frame, phases), expected[0], std::to_string(phases) + " phases");
        EXPECT_EQ(TemporalJitterForFrame(frame, phases), TemporalJitterForFrame(reduced, phases));
        // Frame 5 is what truncation would leave. It reduces to 2 with 3 phases, which still
        // differs from the expected 0.
        EXPECT_NE(TemporalJitterForFrame(frame, phases), TemporalJitterForFrame(5, phases));
    }
}

constexpr ClipMatrix kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TEST(TemporalJitter, ClipMatrixOffsetMovesVerticesByTheJitterInPixels) {
    // Identity: only the x translation (column 3, row 0) moves; clip w stays.
    ClipMatrix expected = kIdentity;
    // Half a pixel of 100 is 2 * 0.5 / 100 = 0.01, because NDC spans two units across the target.
    expected[12] = 0.01f;
    const ClipMatrix jittered = ApplyTemporalJitterToClipMatrix(kIdentity, {0.5f, 0.0f}, 100.0f, 50.0f);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(jittered[i], expected[i]) << "element " << i;

    // A perspective projection: after the divide every point moves by 2 * jitter / size in NDC.
    const ClipMatrix perspective{1.2f, 0, 0, 0, 0, 1.6f, 0, 0, 0.1f, -0.2f, -1.001f, -1, 0, 0, -0.1f, 0};
    const TemporalJitter jitter{0.25f, -0.375f};
    const ClipMatrix moved = ApplyTemporalJitterToClipMatrix(perspective, jitter, 640.0f, 360.0f);
    const float point[4] = {0.3f, -0.7f, -5.0f, 1.0f};
    // Computes one row of matrix times point; row 3 is clip w, here 5 for the point's z of -5.
    auto clip = [&point](const ClipMatrix& m, int row) {
        return m[row] * point[0] + m[4 + row] * point[1] + m[8 + row] * point[2] + m[12 + row] * point[3];
    };
    const float w = clip(perspective, 3);
    EXPECT_FLOAT_EQ(clip(moved, 3), w);
    EXPECT_NEAR(clip(moved, 0) / w - clip(perspective, 0) / w, 2.0f * 0.25f / 640.0f, 1e-6f);
    EXPECT_NEAR(clip(moved, 1) / w - clip(perspective, 1) / w, 2.0f * -0.375f / 360.0f, 1e-6f);
}

// Each pair has just one side that is zero or negative, so either side alone must be enough to
// skip the offset. The comparison is exact, not within a tolerance.
TEST(TemporalJitter, EmptyTargetSizeLeavesTheMatrixUnchanged) {
    const ClipMatrix perspective{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, -1, 0, 0, -0.1f, 0};
    for (const auto& [width, height] : {std::pair{0.0f, 10.0f}, {10.0f, 0.0f}, {-4.0f, 10.0f}, {10.0f, -1.0f}}) {
        EXPECT_EQ(ApplyTemporalJitterToClipMatrix(perspective, {0.4f, 0.4f}, width, height), perspective)
            << width << " x " << height;
    }
}

TEST(TemporalJitter, OnlyPerspectiveTransformsHaveAClipWThatDependsOnPosition) {
    ClipMatrix orthographic = kIdentity;
    orthographic[0] = 2.0f / 320.0f;
    orthographic[5] = -2.0f / 240.0f;
    orthographic[12] = -1.0f;
    EXPECT_FALSE(HasPerspectiveClipW(orthographic));
    ClipMatrix perspective = kIdentity;
    perspective[11] = -1.0f;
    perspective[15] = 0.0f;
    EXPECT_TRUE(HasPerspectiveClipW(perspective));
    // Elements 3, 7 and 11 are the factors of x, y and z in clip w. A factor of 1e-7 passes as
    // zero, while -1e-6 counts in spite of its sign.
    ClipMatrix tiny = kIdentity;
    tiny[3] = 1e-7f;
    EXPECT_FALSE(HasPerspectiveClipW(tiny));
    tiny[7] = -1e-6f;
    EXPECT_TRUE(HasPerspectiveClipW(tiny));
}

}  // namespace
