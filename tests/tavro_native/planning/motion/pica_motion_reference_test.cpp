// The motion math against independent references (scipy's rotation vector and matrix exponential
// and logarithm, numpy's linear solve), written by motion_reference.py into motion_reference.csv.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "motion_reference_rows.h"
#include "motion_test_support.h"

namespace {

using namespace tavro_test::motion;
namespace Detail = Fast::Renderer3ds::PicaFactoredDetail;

// Reads twelve numbers row by row, so value 7 lands in m[1][3], the translation of the second row.
// A shorter list throws from at().
PicaMotionMatrix MatrixFrom(const std::vector<double>& values) {
    PicaMotionMatrix m{};
    for (std::size_t i = 0; i < 12; ++i) m[i / 4][i % 4] = values.at(i);
    return m;
}

// An absolute tolerance, applied to each component and not scaled by its size.
constexpr double kTolerance = 1e-9;

TEST(PicaMotionReference, RotationLogAndScrewAgreeWithScipy) {
    const std::vector<ReferenceRow> rows = ReadReference(TAVRO_MOTION_REFERENCE_CSV);
    std::size_t logs = 0;
    std::size_t screws = 0;
    for (const ReferenceRow& row : rows) {
        if (row.kind == "rotation_log") {
            ++logs;
            const std::array<double, 3> log = Detail::RotationLog(MatrixFrom(row.input));
            for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(log[i], row.expected.at(i), kTolerance) << "row " << logs;
        } else if (row.kind == "screw") {
            ++screws;
            const PicaMotionMatrix result = Detail::Screw(MatrixFrom(row.input), row.t);
            EXPECT_LE(MaxDifference(result, MatrixFrom(row.expected)), kTolerance) << "t " << row.t;
        }
    }
    // An empty or missing reference file would run no comparison at all and pass. These minimum
    // counts turn that into a failure, and they also require at least four screw rows for each
    // logarithm row.
    EXPECT_GE(logs, 50u);
    EXPECT_GE(screws, 4 * logs);
}

TEST(PicaMotionReference, CameraDeltaAgreesWithLinearSolve) {
    // Projection at c0, view at c4, model at c8.
    const Fast::Renderer3ds::PicaVertexTransformLayout layout{{1, 0, 4, 4, 3, 8, 3, 0, 1}};
    ASSERT_TRUE(layout.Available());
    std::size_t cases = 0;
    for (const ReferenceRow& row : ReadReference(TAVRO_MOTION_REFERENCE_CSV)) {
        if (row.kind != "camera") continue;
        ++cases;
        // 56 numbers are two views of 12 followed by two projections of 16, each with the previous
        // frame first.
        ASSERT_EQ(row.input.size(), 56u);
        Uniforms previous{};
        Uniforms current{};
        for (std::size_t i = 0; i < 12; ++i) {
            // View rows go to c4 to c6. The model registers from c8 stay zero, and the measurement
            // must succeed without them.
            previous[4 + i / 4][i % 4] = static_cast<float>(row.input[i]);
            current[4 + i / 4][i % 4] = static_cast<float>(row.input[12 + i]);
        }
        for (std::size_t i = 0; i < 16; ++i) {
            previous[i / 4][i % 4] = static_cast<float>(row.input[24 + i]);
            current[i / 4][i % 4] = static_cast<float>(row.input[40 + i]);
        }
        const auto delta = Fast::Renderer3ds::MeasurePicaCameraTemporalDelta(layout, previous, current);
        ASSERT_TRUE(delta.has_value()) << "case " << cases;
        EXPECT_NEAR(delta->rotation, row.expected.at(0), kTolerance) << "case " << cases;
        EXPECT_NEAR(delta->translation, row.expected.at(1), kTolerance) << "case " << cases;
        EXPECT_NEAR(delta->projection, row.expected.at(2), kTolerance) << "case " << cases;
        // The translation is 0 when no near plane can be found, so a positive value shows that the
        // eye's step really was measured.
        EXPECT_GT(delta->translation, 0.0);
    }
    EXPECT_GE(cases, 10u);
}

}  // namespace
