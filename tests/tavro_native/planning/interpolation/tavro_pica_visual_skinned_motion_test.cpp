// A skinned model instance whose transform and ten bone slots all move by one rigid motion M: its
// matched draws and a draw new in the current frame follow exp(t log M), against scipy's matrix
// exponential and logarithm (motion_reference.csv beside the motion tests).

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "interpolation_test_plans.h"
#include "motion_reference_rows.h"
#include "tavro_native/planning/tavro_pica_visual_transition.h"

namespace {

using namespace interpolation_test;

// One reference case: the fraction t, the full motion M, and the expected exp(t log M).
struct ScrewRow {
    double t = 0.0;
    PicaMotionMatrix motion{};
    PicaMotionMatrix expected{};
};

// Fills row by row, so value 7 goes to row 1, column 3. Missing values stay zero and those past
// the twelfth are ignored.
PicaMotionMatrix MatrixFrom(const std::vector<double>& values) {
    PicaMotionMatrix m{};
    for (std::size_t i = 0; i < 12 && i < values.size(); ++i) m[i / 4][i % 4] = values[i];
    return m;
}

std::vector<ScrewRow> ScrewRows() {
    std::vector<ScrewRow> rows;
    for (const tavro_test::motion::ReferenceRow& row : tavro_test::motion::ReadReference(TAVRO_MOTION_REFERENCE_CSV)) {
        if (row.kind == "screw") rows.push_back({row.t, MatrixFrom(row.input), MatrixFrom(row.expected)});
    }
    return rows;
}

// A rigid pose: rotation about x by a, then about z by b, translated by p.
PicaMotionMatrix Pose(double a, double b, std::array<double, 3> p) {
    const PicaMotionMatrix x{{{1, 0, 0, 0}, {0, std::cos(a), -std::sin(a), 0}, {0, std::sin(a), std::cos(a), 0}}};
    const PicaMotionMatrix z{{{std::cos(b), -std::sin(b), 0, 0}, {std::sin(b), std::cos(b), 0, 0}, {0, 0, 1, 0}}};
    PicaMotionMatrix m = Times(z, x);
    // The translation is set after the product, so it is used as given and not rotated.
    for (std::size_t i = 0; i < 3; ++i) m[i][3] = p[i];
    return m;
}

// The matrix as the guest holds it: rounded to float.
PicaMotionMatrix Rounded(const PicaMotionMatrix& m) {
    PicaMotionMatrix out = m;
    for (auto& row : out) {
        for (double& v : row) v = static_cast<float>(v);
    }
    return out;
}

constexpr std::size_t kTransform = 4;
// Each slot takes three registers, so slot 9 occupies 47 to 49.
std::size_t Slot(std::size_t k) { return 20 + 3 * k; }

TEST(SkinnedInstanceMotion, MatchedAndCarriedDrawsFollowTheScrewOfTheSharedMotion) {
    const std::vector<ScrewRow> rows = ScrewRows();
    // Without a minimum, an empty reference would skip the loop and the test would pass having
    // checked nothing.
    ASSERT_GE(rows.size(), 200u);
    const PicaMotionMatrix transform = Rounded(Pose(0.7, -0.4, {1.0, 2.0, 3.0}));
    std::array<PicaMotionMatrix, 10> slots{};
    for (std::size_t k = 0; k < 10; ++k) {
        // Every slot gets a different pose, so a result written to the wrong slot shows up as an
        // error.
        slots[k] = Rounded(Pose(0.3 * k, 0.2 * k + 0.1, {double(k), -0.5 * k, 0.5 * k + 1.0}));
    }
    double worst = 0.0;
    for (const ScrewRow& row : rows) {
        SCOPED_TRACE("t " + std::to_string(row.t));
        // Between them the two draws read all ten slots, each slot in just one draw.
        TavroPicaVulkanDrawPlan a = SkinnedPlan(1, {{0, 1}, {2, 3}, {4, 4}});
        TavroPicaVulkanDrawPlan b = SkinnedPlan(2, {{5, 6}, {7, 8}, {9, 9}});
        for (TavroPicaVulkanDrawPlan* plan : {&a, &b}) {
            auto& f = plan->vertex_shader.uniforms.float_uniforms;
            StoreMatrix(f, kTransform, transform);
            for (std::size_t k = 0; k < 10; ++k) StoreMatrix(f, Slot(k), slots[k]);
        }
        TavroPicaVulkanDrawPlan ca = a;
        TavroPicaVulkanDrawPlan cb = b;
        for (TavroPicaVulkanDrawPlan* plan : {&ca, &cb}) {
            auto& f = plan->vertex_shader.uniforms.float_uniforms;
            StoreMatrix(f, kTransform, Times(row.motion, transform));
            for (std::size_t k = 0; k < 10; ++k) StoreMatrix(f, Slot(k), Times(row.motion, slots[k]));
        }
        // New in the current frame: the same instance, reading slots 0 and 9.
        TavroPicaVulkanDrawPlan carried = SkinnedPlan(3, {{0, 9}});
        carried.vertex_shader.uniforms.float_uniforms = ca.vertex_shader.uniforms.float_uniforms;

        const TavroPicaVisualFrame previous = Frame({a, b}, 1);
        const TavroPicaVisualFrame current = Frame({ca, cb, carried}, 2);
        TavroPicaPreparedVisualTransition transition;
        ASSERT_TRUE(transition.Prepare(previous, current, nullptr));
        // Only the first two draws have a previous counterpart. The third must stay unmatched, or
        // the carried path would not be tested.
        ASSERT_EQ(transition.Stats().strict_unique_matched_draws, 2u);
        TavroPicaVisualFrameViewSample sample;
        ASSERT_TRUE(transition.Sample(previous, current, static_cast<float>(row.t), sample, nullptr));
        ASSERT_EQ(sample.draws.size(), 3u);
        EXPECT_EQ(sample.interpolated_draws, 3u);

        // A failed ASSERT inside this lambda ends only the lambda, so the remaining draws are
        // still checked.
        const auto check = [&](const TavroPicaVisualDrawView& view, std::initializer_list<std::size_t> used) {
            ASSERT_TRUE(view.vertex_uniforms);
            const auto& f = view.vertex_uniforms->float_uniforms;
            const auto expect = [&](std::size_t first, const PicaMotionMatrix& pose) {
                const PicaMotionMatrix want = Times(row.expected, pose);
                const PicaMotionMatrix got = LoadMatrix(f, first);
                for (std::size_t i = 0; i < 3; ++i) {
                    for (std::size_t j = 0; j < 4; ++j) {
                        // Adding 1 makes the error relative for large entries and absolute near
                        // zero. For an expected 3 the limit allows a difference of 8e-6.
                        const double error = std::abs(got[i][j] - want[i][j]) / (1.0 + std::abs(want[i][j]));
                        // fmax drops a NaN, so the recorded worst value would hide one. The
                        // comparison below still fails on it.
                        worst = std::fmax(worst, error);
                        EXPECT_LT(error, 2e-6) << "register " << first + i << " component " << j;
                    }
                }
            };
            expect(kTransform, transform);
            for (const std::size_t k : used) expect(Slot(k), slots[k]);
        };
        check(sample.draws[0], {0, 1, 2, 3, 4});
        check(sample.draws[1], {5, 6, 7, 8, 9});
        // Slot 0 is read by the first matched draw and slot 9 by the second, so the carried draw
        // needs history from both.
        check(sample.draws[2], {0, 9});
    }
    RecordProperty("worst_relative_error", std::to_string(worst));
}

}  // namespace
