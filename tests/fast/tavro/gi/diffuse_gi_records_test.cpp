/*
 * Pins the plain value types of the diffuse GI code: the defaults of the settings, history and
 * guide records, the decoding of stored depth to view depth, the summing of gather counters, the
 * rigid transform and the luminance weights. Each test builds its own records and shares no state
 * with the others. The expected values are written out as literals or short formulas, so a changed
 * default or a reordered matrix fails here first. Most comparisons are exact; the tolerant ones
 * are kept for results that go through rounding.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fast/tavro/gi/diffuse_gi_depth_camera.h"
#include "fast/tavro/gi/diffuse_gi_gather_acceleration.h"
#include "fast/tavro/gi/diffuse_gi_gather_counters.h"
#include "fast/tavro/gi/diffuse_gi_gather_settings.h"
#include "fast/tavro/gi/diffuse_gi_luminance.h"
#include "fast/tavro/gi/diffuse_gi_temporal_history.h"
#include "fast/tavro/gi/diffuse_gi_temporal_records.h"

namespace {

using namespace Fast::Renderer::DiffuseGi;

TEST(DiffuseGiRecords, DefaultGatherSettingsHoldTheReferenceConfiguration) {
    // Value initialisation runs the in-class defaults, so each expectation guards the number a
    // caller gets when it sets nothing. A deliberate change of default has to be made here as
    // well.
    const GatherSettings s{};
    EXPECT_EQ(s.radius, 1.0);
    EXPECT_EQ(s.thickness, 0.5);
    EXPECT_EQ(s.sections, 8u);
    EXPECT_EQ(s.sectors, 64u);
    EXPECT_EQ(s.rotation, 0.5);
    EXPECT_EQ(s.radialSchedule, 0);
    EXPECT_EQ(s.candidatesPerSide, 16u);
    EXPECT_EQ(s.radialExponent, 2.0);
    EXPECT_EQ(s.radialJitter, 0.5);
    EXPECT_EQ(s.maskMode, MaskMode::CentreRule);
    EXPECT_EQ(s.hiddenTest, 1);
    EXPECT_EQ(s.selfTolerance, 0.002);
    EXPECT_EQ(s.depthTolerance, 1e-5);
    EXPECT_EQ(s.interleaveSides, 1);
    EXPECT_EQ(s.chordEpsilon, 0.001);
    EXPECT_EQ(s.threads, 1u);
    EXPECT_EQ(s.rotationSequence.mode, 0);
    EXPECT_EQ(s.rotationSequence.tileLog2, 2u);
    EXPECT_EQ(s.rotationSequence.cycle, 7u);
    EXPECT_EQ(s.rotationSequence.frameIndex, 0u);
    EXPECT_EQ(s.perPixelRadialJitter, 0);
    EXPECT_EQ(s.hierarchyFootprint, 0);
    EXPECT_EQ(s.cache, 0);
    EXPECT_EQ(s.footprintLevel, 4u);
    EXPECT_EQ(s.spacingScale, 1.0);
    EXPECT_EQ(s.guiding, 0);
    EXPECT_EQ(s.guideAccessibility, 0);
    EXPECT_EQ(s.shadingNormals, 0);
    EXPECT_EQ(s.ownSurfaceCosine, 0.9);
    EXPECT_EQ(s.hardEdgeRatio, 0.5);
}

TEST(DiffuseGiRecords, TemporalFilterAndHierarchyDefaults) {
    const TemporalSettings t{};
    EXPECT_EQ(t.enabled, 1);
    EXPECT_EQ(t.reconstruct, 1);
    EXPECT_EQ(t.tileLog2, 2u);
    EXPECT_EQ(t.alphaMin, 0.03125);
    EXPECT_EQ(t.varianceFrames, 4.0);
    EXPECT_EQ(t.changeLow, 3.0);
    EXPECT_EQ(t.changeHigh, 6.0);
    EXPECT_EQ(t.changeFloorJ, 0.02);
    EXPECT_EQ(t.changeFloorA, 0.01);
    EXPECT_EQ(t.planeSine, 0.05);
    EXPECT_EQ(t.planeDepth, 0.001);
    EXPECT_EQ(t.normalCos, 0.9);
    EXPECT_EQ(t.movingFlow, 0.25);
    EXPECT_EQ(t.movingDepth, 0.05);
    EXPECT_EQ(t.movingConfidence, 0.25);
    EXPECT_EQ(t.exposurePolicy, 0);
    EXPECT_EQ(t.threads, 1u);
    EXPECT_EQ(t.shadingNormals, 0);
    EXPECT_EQ(t.hardEdgeRatio, 0.5);

    const HierarchySettings h{};
    EXPECT_EQ(h.levels, 5u);
    EXPECT_EQ(h.planeTolerance, 0.001);
    EXPECT_EQ(h.normalCosine, 0.9995);
    EXPECT_EQ(h.shOrder, 2u);  // the reference configuration; the runtime pass asks for 0

    const FilterSettings f{};
    EXPECT_EQ(f.levels, 4u);
    EXPECT_EQ(f.luminanceSigma, 4.0);
    EXPECT_EQ(f.relativeEpsilon, 0.01);
    EXPECT_EQ(f.planeSine, 0.05);
    EXPECT_EQ(f.planeDepth, 0.001);
    EXPECT_EQ(f.normalCos, 0.9);
    EXPECT_EQ(f.threads, 1u);
    EXPECT_EQ(f.shadingNormals, 0);
    EXPECT_EQ(f.hardEdgeRatio, 0.5);

    // A state that has seen no commit reports no history. Its pre-exposure of 0 is a placeholder
    // that must not be used as a divisor.
    const TemporalHistoryState state{};
    EXPECT_EQ(state.valid, 0);
    EXPECT_EQ(state.invalidated, 0);
    EXPECT_EQ(state.preExposure, 0.0);

    const GuideSample cleared{};
    EXPECT_EQ(cleared.luminance, 0.0);
    EXPECT_EQ(cleared.density, 0.0);
    EXPECT_EQ(cleared.angle, 0.0);
    // A cleared sample needs a bin that cannot be mistaken for a real one, since 0 is a usable
    // index; all 32 bits set serves as that marker.
    EXPECT_EQ(cleared.bin, NO_BIN);
    EXPECT_EQ(NO_BIN, 0xFFFFFFFFu);
}

TEST(DiffuseGiRecords, DecodeViewDepthPerEncoding) {
    const double inf = std::numeric_limits<double>::infinity();
    // The encoding is kept as a raw integer and cast later. With near 0.5 and far 100, a stored
    // 0.5 in encoding 1 gives 50 / (100 - 49.75), about 0.995, while a stored 0.25 in encoding 2
    // gives 50 / (24.875 + 0.5), about 1.970.
    struct Case {
        std::uint8_t encoding;
        double far;
        double stored;
        double expected;
    };
    // near 0.5 everywhere.
    const Case cases[] = {
        {1, 100.0, 0.0, 0.5},                                 // perspective: the near plane
        {1, 100.0, 1.0, 100.0},                               // perspective: the far plane
        {1, 100.0, 0.5, 0.5 * 100.0 / (100.0 - 0.5 * 99.5)},  //
        {2, 100.0, 1.0, 0.5},                                 // reversed: 1 at the near plane
        {2, 100.0, 0.0, 100.0},                               //
        {2, 100.0, 0.25, 0.5 * 100.0 / (0.25 * 99.5 + 0.5)},  //
        {2, inf, 0.25, 2.0},                                  // reversed, infinite far: near / x
        {2, inf, 0.0, inf},                                   // ... so a stored 0 lies at infinity
        {3, 100.0, 0.25, 0.5 + 0.25 * 99.5},                  // linear
        {4, 100.0, 0.25, 100.0 - 0.25 * 99.5},                // reversed linear
    };
    for (const Case& c : cases) {
        DepthCamera camera;
        camera.encoding = static_cast<DepthEncoding>(c.encoding);
        camera.near = 0.5;
        camera.far = c.far;
        // The comparison allows a few units in the last place because the decoder may order its
        // operations differently from the formula in the table. Two equal infinities also pass it.
        EXPECT_DOUBLE_EQ(DecodeViewDepth(c.stored, camera), c.expected)
            << "encoding " << int(c.encoding) << " stored " << c.stored;
    }
    // Values outside 1 to 4 name no encoding and must decode to NaN, even with a valid camera and
    // depth. NaN is unequal to itself, hence the isnan check.
    for (std::uint8_t encoding : {0, 5, 7, 255}) {
        DepthCamera camera;
        camera.encoding = static_cast<DepthEncoding>(encoding);
        camera.near = 0.5;
        camera.far = 100.0;
        EXPECT_TRUE(std::isnan(DecodeViewDepth(0.5, camera))) << int(encoding);
    }
}

TEST(DiffuseGiRecords, GatherCountersAddFieldByField) {
    using Field = std::uint64_t GatherCounters::*;
    const Field fields[] = {&GatherCounters::scheduled,     &GatherCounters::valid,
                            &GatherCounters::sky,           &GatherCounters::hidden,
                            &GatherCounters::outsideRadius, &GatherCounters::nearReceiver,
                            &GatherCounters::backFacing,    &GatherCounters::missingNormal,
                            &GatherCounters::duplicates,    &GatherCounters::withInterval,
                            &GatherCounters::coarse,        &GatherCounters::levelDescents,
                            &GatherCounters::contactClamps};
    // Ties the list of member pointers to the record: a counter added to the struct changes its
    // size and stops the build until the list and the loops over 13 fields are extended.
    static_assert(sizeof(GatherCounters) == 13 * sizeof(std::uint64_t));
    GatherCounters a;
    GatherCounters b;
    for (std::uint64_t i = 0; i < 13; ++i) {
        // Each field gets its own pair of values, so a sum that skips a field or adds the wrong
        // one is visible. Field 2 holds 3000 and 3 and must end as 3003; 6003 would mean that b
        // was added twice.
        a.*fields[i] = 1000u * (i + 1);
        b.*fields[i] = i + 1;
    }
    // The operator must return the left operand itself, not a copy, which the address comparison
    // checks. The second loop then confirms that b kept its values.
    GatherCounters& returned = (a += b);
    EXPECT_EQ(&returned, &a);
    for (std::uint64_t i = 0; i < 13; ++i) {
        EXPECT_EQ(a.*fields[i], 1001u * (i + 1)) << "counter " << i;
        EXPECT_EQ(b.*fields[i], i + 1) << "counter " << i;
    }
}

TEST(DiffuseGiRecords, RigidTransformAndLuminance) {
    RigidTransform t;
    // The nine numbers are read row by row: the first row (0, -1, 0) turns (1, 2, 3) into x = -2.
    // Read by columns, the same numbers would rotate the other way and give x = 2.
    t.rotation = {0.0, -1.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0};  // 90 degrees about z
    t.translation = {10.0, 20.0, 30.0};
    const Vec3 rotated = t.Rotate({1.0, 2.0, 3.0});
    EXPECT_EQ(rotated.x, -2.0);
    EXPECT_EQ(rotated.y, 1.0);
    EXPECT_EQ(rotated.z, 3.0);
    // Apply rotates first and translates afterwards: (-2, 1, 3) + (10, 20, 30) = (8, 21, 33).
    // Small whole numbers keep this exact in doubles.
    const Vec3 moved = t.Apply({1.0, 2.0, 3.0});
    EXPECT_EQ(moved.x, 8.0);
    EXPECT_EQ(moved.y, 21.0);
    EXPECT_EQ(moved.z, 33.0);

    // The three weights sum to 1 on paper, but their binary sum may miss it by a last bit, so
    // white is compared with tolerance. A single channel leaves its weight unchanged and is
    // compared exactly.
    EXPECT_DOUBLE_EQ(Luminance({1.0, 1.0, 1.0}), 1.0);
    EXPECT_EQ(Luminance({1.0, 0.0, 0.0}), 0.2126);
    EXPECT_EQ(Luminance({0.0, 1.0, 0.0}), 0.7152);
    EXPECT_EQ(Luminance({0.0, 0.0, 1.0}), 0.0722);
}

}  // namespace
