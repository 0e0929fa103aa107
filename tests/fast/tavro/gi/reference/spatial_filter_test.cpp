/*
 * Runs FilterImage in double and single precision on small synthetic planes and checks its
 * weights, input validation, treatment of pixels without a surface, reach and independence of the
 * thread count. One helper builds the input and another compares two results bit by bit, while
 * each test spoils just the part it is about. Two tests stand apart: one checks how
 * MakeFilterInput turns a temporal result into filter input, the other forces a worker thread to
 * fail. The forced failure is a setting outside the filter's arguments, so it has to be cleared
 * before the next call.
 */
#include "fast/tavro/gi/reference/spatial_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>
#include <vector>

#include "fast/tavro/gi/reference/parallel_rows.h"
#include "fast/tavro/gi/gi_test_reference.h"

namespace {

using namespace Fast::Renderer::DiffuseGi;

constexpr std::array<double, 6> kFilterMap = {1.2, 0.0, -0.6, 0.0, -0.9, 0.45};

// A plane facing the camera at depth 4; pixel i has J = (i / 10, 0.5 - i / 40, 0.2), A = 0.3 + i / 20 and
// variances ((i + 1) / 1000, (9 - i) / 2000), the values of the python reference for a 3 x 3 extent.
FilterInput FilterPlane(std::uint32_t w, std::uint32_t h) {
    FilterInput in;
    in.width = w;
    in.height = h;
    in.uvToRay = kFilterMap;
    const std::size_t n = static_cast<std::size_t>(w) * h;
    in.depth.assign(n, 4.0);
    in.normals.assign(3 * n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        in.normals[3 * i + 2] = 1.0;
        // Pixel 4, the centre of a 3 x 3 extent, gets J = (0.4, 0.4, 0.2), A = 0.5 and variances
        // 0.005 and 0.0025.
        const double d = static_cast<double>(i);
        in.illumination.insert(in.illumination.end(), {d / 10, 0.5 - d / 40, 0.2});
        in.accessibility.push_back(0.3 + d / 20);
        in.varianceJ.push_back((d + 1) / 1000);
        in.varianceA.push_back((9 - d) / 2000);
    }
    return in;
}

// Compares bit patterns, so 0.0 and -0.0 count as different and equal NaNs as the same. It goes
// field by field because padding bytes in the struct may differ between equal pixels. The 24 bytes
// are the three doubles of the colour; clampedAccessibility is not compared.
bool SameFilteredBits(const std::vector<FilteredPixel>& a, const std::vector<FilteredPixel>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].receiver != b[i].receiver || std::memcmp(&a[i].illumination, &b[i].illumination, 24) != 0 ||
            std::memcmp(&a[i].accessibility, &b[i].accessibility, 8) != 0 ||
            std::memcmp(&a[i].varianceJ, &b[i].varianceJ, 8) != 0 ||
            std::memcmp(&a[i].varianceA, &b[i].varianceA, 8) != 0)
            return false;
    }
    return true;
}

TEST(SpatialFilter, OneLevelOnAThreeByThreeMatchesTheHandComputedWeights) {
    const gi_test::ReferenceOutput reference = gi_test::RunReference("reference/filter_level_reference.py");
    ASSERT_EQ(reference.status, 0) << reference.text;
    const auto rows = gi_test::NumberRows(reference.text);
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].size(), 6u);
    // Only the level count is set. The script is run without arguments, so a change to the default
    // sigmas or thresholds has to be made there too.
    FilterSettings s;
    s.levels = 1;
    const std::vector<FilteredPixel> out = FilterImage(FilterPlane(3, 3), s, Precision::F64);
    ASSERT_EQ(out.size(), 9u);
    // Index 4 is the centre, the one pixel of the 3 x 3 whose eight neighbours all lie inside the
    // image.
    const FilteredPixel& p = out[4];
    EXPECT_TRUE(p.receiver);
    EXPECT_NEAR(p.illumination[0], rows[0][0], 1e-13);
    EXPECT_NEAR(p.illumination[1], rows[0][1], 1e-13);
    EXPECT_NEAR(p.illumination[2], rows[0][2], 1e-13);
    EXPECT_NEAR(p.accessibility, rows[0][3], 1e-13);
    // The variances are a few thousandths, hence a tighter absolute tolerance than for colour and
    // accessibility.
    EXPECT_NEAR(p.varianceJ, rows[0][4], 1e-15);
    EXPECT_NEAR(p.varianceA, rows[0][5], 1e-15);
    const std::vector<FilteredPixel> single = FilterImage(FilterPlane(3, 3), s, Precision::F32);
    EXPECT_NEAR(single[4].illumination[0], rows[0][0], 1e-6);
    EXPECT_NEAR(single[4].accessibility, rows[0][3], 1e-6);
}

TEST(SpatialFilter, NoLevelsPassTheInputThrough) {
    FilterInput in = FilterPlane(4, 3);
    // A value above 1 tells the two outputs apart: accessibility has to stay 1.5 while
    // clampedAccessibility becomes 1.
    in.accessibility[5] = 1.5;
    FilterSettings s;
    s.levels = 0;
    const std::vector<FilteredPixel> out = FilterImage(in, s, Precision::F64);
    ASSERT_EQ(out.size(), 12u);
    for (std::size_t i = 0; i < 12; ++i) {
        EXPECT_TRUE(out[i].receiver);
        EXPECT_EQ(out[i].illumination[0], in.illumination[3 * i]);
        EXPECT_EQ(out[i].accessibility, in.accessibility[i]);
        EXPECT_EQ(out[i].varianceJ, in.varianceJ[i]);
        EXPECT_EQ(out[i].varianceA, in.varianceA[i]);
    }
    EXPECT_EQ(out[5].clampedAccessibility, 1.0);
    // Filtering keeps an accessibility above 1 visible, clamped only in the stored value.
    for (std::size_t i = 0; i < 12; ++i) in.accessibility[i] = 1.2;
    s.levels = 2;
    const std::vector<FilteredPixel> filtered = FilterImage(in, s, Precision::F64);
    // A weighted mean of equal values is that value whatever the weights. Clamping the input or a
    // level's result to 1 would therefore show here as 1.0 instead of 1.2.
    EXPECT_NEAR(filtered[5].accessibility, 1.2, 1e-12);
    EXPECT_EQ(filtered[5].clampedAccessibility, 1.0);
}

TEST(SpatialFilter, RejectedSettingsAndInputsGiveNothing) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything and have
        // to work through their two arguments.
        void (*spoil)(FilterInput&, FilterSettings&);
        bool accepted;
    };
    // Accepted rows mark the edges of the checks: -0.0 passes because it is not below zero, and
    // with default settings a shading-normal array of 5 values does not reject the input. Nine
    // levels are refused, while eight are used by a later test.
    const Case cases[] = {
        {"defaults", [](FilterInput&, FilterSettings&) {}, true},
        {"9 levels", [](FilterInput&, FilterSettings& s) { s.levels = 9; }, false},
        {"sigma 0", [](FilterInput&, FilterSettings& s) { s.luminanceSigma = 0.0; }, false},
        {"NaN plane sine", [](FilterInput&, FilterSettings& s) { s.planeSine = std::nan(""); }, false},
        {"negative epsilon", [](FilterInput&, FilterSettings& s) { s.relativeEpsilon = -0.01; }, false},
        {"negative zero epsilon", [](FilterInput&, FilterSettings& s) { s.relativeEpsilon = -0.0; }, true},
        {"cosine above 1", [](FilterInput&, FilterSettings& s) { s.normalCos = 1.5; }, false},
        {"hard-edge ratio 2", [](FilterInput&, FilterSettings& s) { s.hardEdgeRatio = 2.0; }, false},
        {"short accessibility", [](FilterInput& in, FilterSettings&) { in.accessibility.pop_back(); }, false},
        {"short normals", [](FilterInput& in, FilterSettings&) { in.normals.pop_back(); }, false},
        {"empty", [](FilterInput& in, FilterSettings&) { in.width = 0; }, false},
        {"odd shading normals", [](FilterInput& in, FilterSettings&) { in.shadingNormals.assign(5, 1.0); }, true},
    };
    for (const Case& c : cases) {
        FilterInput in = FilterPlane(4, 3);
        FilterSettings s;
        // Each case spoils a fresh input and fresh settings, so no case sees the damage of an
        // earlier one.
        c.spoil(in, s);
        for (Precision precision : {Precision::F64, Precision::F32}) {
            // Rejection is an empty result, not an exception, and both precisions have to agree on
            // it. An accepted 4 x 3 input gives 12 pixels.
            EXPECT_EQ(FilterImage(in, s, precision).size(), c.accepted ? 12u : 0u) << c.name;
        }
    }
}

TEST(SpatialFilter, NonReceiversAndNonFiniteColours) {
    FilterInput in = FilterPlane(5, 5);
    in.depth[12] = 0.0;  // the centre has no surface
    // Pixel 6 is column 1, row 1. Only its second channel is infinite, yet the whole pixel has to
    // be treated as having no usable sample.
    in.illumination[3 * 6 + 1] = std::numeric_limits<double>::infinity();
    FilterSettings s;
    s.levels = 1;
    for (Precision precision : {Precision::F64, Precision::F32}) {
        const std::vector<FilteredPixel> out = FilterImage(in, s, precision);
        ASSERT_EQ(out.size(), 25u);
        EXPECT_FALSE(out[12].receiver);
        EXPECT_EQ(out[12].accessibility, 1.0);
        EXPECT_EQ(out[12].illumination[0], 0.0);
        // The pixel still counts as a receiver but comes out with black, accessibility 1 and zero
        // variance; it is not filled from its neighbours, whose red is not zero.
        EXPECT_TRUE(out[6].receiver);
        EXPECT_EQ(out[6].illumination[0], 0.0);
        EXPECT_EQ(out[6].illumination[1], 0.0);
        EXPECT_EQ(out[6].accessibility, 1.0);
        EXPECT_EQ(out[6].varianceJ, 0.0);
        for (const FilteredPixel& p : out) EXPECT_TRUE(std::isfinite(p.illumination[0]));
    }
    // A non-receiver never contributes: changing its colour changes nothing.
    s.levels = 3;
    FilterInput other = in;
    // Pixel 12 has depth 0. Three levels give its colour several chances to spread, and the
    // bitwise comparison leaves no room for even a rounding difference.
    other.illumination[3 * 12] = 50.0;
    EXPECT_TRUE(SameFilteredBits(FilterImage(other, s, Precision::F64), FilterImage(in, s, Precision::F64)));
}

TEST(SpatialFilter, AnIsolatedReceiverKeepsItsValues) {
    FilterInput in = FilterPlane(5, 5);
    // Every neighbour faces another way.
    for (std::size_t i = 0; i < 25; ++i) {
        if (i == 12) continue;
        // Neighbours now face +x while the centre faces +z. The cosine between them is 0, so only
        // the centre's own weight is left.
        in.normals[3 * i] = 1.0;
        in.normals[3 * i + 2] = 0.0;
    }
    FilterSettings s;
    s.levels = 1;
    const FilteredPixel p = FilterImage(in, s, Precision::F64)[12];
    // With one contributing pixel the weight cancels, for the colour and for the variances. The
    // comparison allows a few units in the last place because multiplying and dividing by that
    // weight may round.
    EXPECT_DOUBLE_EQ(p.illumination[0], in.illumination[36]);
    EXPECT_DOUBLE_EQ(p.accessibility, in.accessibility[12]);
    EXPECT_DOUBLE_EQ(p.varianceJ, in.varianceJ[12]);
    EXPECT_DOUBLE_EQ(p.varianceA, in.varianceA[12]);
}

TEST(SpatialFilter, TheEighthLevelStepsBy128) {
    // Two receivers 256 pixels apart in one row, nothing between them: only two taps of step 128 join them.
    FilterInput in = FilterPlane(257, 1);
    for (std::size_t i = 1; i < 256; ++i) in.depth[i] = 0.0;
    // Red is made equal at both ends, while green stays 0.5 at pixel 0 and -5.9 at pixel 256, so
    // any exchange between them shows in green.
    in.illumination[0] = 0.2;
    in.illumination[3 * 256] = 0.2;
    FilterSettings s;
    // Steps double from 1, so the seventh level steps by 64 and its two taps reach 128 pixels,
    // half the gap. No receiver lies between to pass values on, so pixel 0 keeps its exact bits.
    s.levels = 7;
    s.planeSine = 1.0;
    EXPECT_EQ(FilterImage(in, s, Precision::F64)[0].illumination[1], in.illumination[1]);
    s.levels = 8;
    EXPECT_NE(FilterImage(in, s, Precision::F64)[0].illumination[1], in.illumination[1]);
}

TEST(SpatialFilter, ResultsDoNotDependOnTheThreadCount) {
    FilterInput in = FilterPlane(17, 11);
    // Depths from 4.00 to 4.06 in a cycle of 7 do not line up with the 17 columns, so rows differ
    // and work assigned to the wrong row would show.
    for (std::size_t i = 0; i < in.depth.size(); ++i) in.depth[i] = 4.0 + 0.01 * static_cast<double>(i % 7);
    for (Precision precision : {Precision::F64, Precision::F32}) {
        FilterSettings s;
        s.levels = 4;
        s.threads = 1;
        const std::vector<FilteredPixel> reference = FilterImage(in, s, precision);
        // Covers zero threads and more threads than the 11 rows. Equal bits mean that no sum may
        // depend on how the rows are shared out.
        for (std::uint32_t threads : {0u, 4u, 16u, 100u}) {
            s.threads = threads;
            EXPECT_TRUE(SameFilteredBits(FilterImage(in, s, precision), reference)) << threads;
        }
    }
}

TEST(SpatialFilter, MakeFilterInputKeepsOnlyWrittenPixels) {
    TemporalFrame f;
    f.width = 2;
    f.height = 1;
    f.uvToRay = kFilterMap;
    f.depth = {3.0, 5.0};
    f.normals = {0, 0, 1, 0, 1, 0};
    f.shadingNormals = {0, 0.1, 1, 0, 1, 0.1};
    TemporalResult r;
    r.pixels.resize(2);
    r.pixels[0].written = true;
    r.pixels[0].illumination = {0.1, 0.2, 0.3};
    r.pixels[0].accessibility = 0.4;
    r.pixels[0].varianceJ = 0.01;
    r.pixels[0].varianceA = 0.02;
    // Pixel 1 has depth, normal and colour but is never marked as written. All of them have to be
    // dropped, so that a stale colour cannot enter the filter.
    r.pixels[1].illumination = {0.7, 0.7, 0.7};
    const FilterInput in = MakeFilterInput(f, r);
    EXPECT_EQ(in.uvToRay, kFilterMap);
    // Depth 0 is what makes a pixel a non-receiver for FilterImage. The other arrays get neutral
    // values: zeros, and 1 for accessibility.
    EXPECT_EQ(in.depth, (std::vector<double>{3.0, 0.0}));
    EXPECT_EQ(in.normals, (std::vector<double>{0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(in.shadingNormals, (std::vector<double>{0, 0.1, 1, 0, 0, 0}));
    EXPECT_EQ(in.illumination, (std::vector<double>{0.1, 0.2, 0.3, 0, 0, 0}));
    EXPECT_EQ(in.accessibility, (std::vector<double>{0.4, 1.0}));
    EXPECT_EQ(in.varianceJ, (std::vector<double>{0.01, 0.0}));
    EXPECT_EQ(in.varianceA, (std::vector<double>{0.02, 0.0}));
}

TEST(SpatialFilter, AWorkerThatCannotStartIsReported) {
    FilterSettings s;
    // Eight threads for twelve rows, so that enough workers are started for the forced failure to
    // be reached.
    s.threads = 8;
    SetWorkerStartFailureForTesting(3);
    try {
        FilterImage(FilterPlane(9, 12), s, Precision::F32);
        ADD_FAILURE() << "no exception";
    } catch (const std::system_error& e) {
        EXPECT_STREQ(e.what(), "thread constructor failed");
    }
    SetWorkerStartFailureForTesting(-1);
    // The same call has to work once the failure is cleared, which shows that the aborted run left
    // nothing behind that blocks a new one: 9 x 12 = 108 pixels.
    EXPECT_EQ(FilterImage(FilterPlane(9, 12), s, Precision::F32).size(), 108u);
}

}  // namespace
