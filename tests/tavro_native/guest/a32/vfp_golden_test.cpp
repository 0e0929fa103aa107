/*
 * Runs the VFP transfer and arithmetic operations over their golden vector files, turning each
 * mismatch into a test failure through ExpectFile.
 */
#include <gtest/gtest.h>

#include "golden_vectors.h"
#include "vfp_known_differences.h"
#include "tavro_native/guest/a32/vfp_single.h"
#include "tavro_native/guest/a32/vfp_transport.h"

namespace {

using namespace tavro::recomp::a32;
using tavro_test::KnownDifference;

// Drops the bus, which scalar arithmetic does not take, to fit the common operation signature.
ExecutionResult Scalar(std::uint32_t raw, std::uint32_t pc, GuestState& state, MemoryBus&) {
    return ExecuteVfpScalar(raw, pc, state);
}

void ExpectFile(const char* name, const tavro_test::Operation& op, const std::vector<KnownDifference>& known) {
    std::size_t count = 0;
    const auto failures = tavro_test::RunGoldenFile(name, op, known, &count);
    // A missing or empty fixture yields no vectors and therefore no failures, so without this
    // check the test would pass having run nothing.
    EXPECT_GT(count, 0u);
    for (const auto& failure : failures) {
        ADD_FAILURE() << name << ": " << failure;
    }
}

TEST(VfpGoldenVectors, Transport) {
    ExpectFile("vfp_transport.txt", ExecuteVfpTransport, {});
}

TEST(VfpGoldenVectors, SinglePrecision) {
    // The listed differences replace the recorded outputs of their vectors; the transfer and
    // exactly rounded files run with none.
    ExpectFile("vfp_single.txt", Scalar, tavro_test::kSingleDifferences);
}

TEST(VfpGoldenVectors, DoublePrecision) {
    ExpectFile("vfp_double.txt", Scalar, tavro_test::kDoubleDifferences);
}

// Add, divide and square root against exactly rounded rationals (fractions.Fraction) in every mode.
TEST(VfpGoldenVectors, DoublePrecisionExactlyRounded) {
    ExpectFile("vfp_double_exact.txt", Scalar, {});
}

}  // namespace
