/*
 * Builds small synthetic scenes and checks the candidates that one section of a receiver pixel
 * yields, from scheduling to the final weights. ScheduleSection lists the screen positions to
 * visit, BuildSection turns them into candidates with angular pieces and counts what became of the
 * positions, and AccumulateSection weighs the pieces as sectors or as exact intervals. Expected
 * values come from the scene's geometry, from an outside reference script, or from a second path:
 * single against double precision, centre rule against continuous form. Further tests add coarse
 * hierarchy cells, and hierarchies that do not fit the scene.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "../gi_test_numbers.h"
#include "../gi_test_reference.h"
#include "candidate_scene.h"
#include "fast/tavro/gi/reference/candidate_stage.h"
#include "fast/tavro/gi/reference/depth_hierarchy.h"
#include "fast/tavro/gi/reference/section_accumulation.h"
#include "fast/tavro/gi/reference/section_candidates.h"

namespace {

using namespace Fast::Renderer::DiffuseGi;
using gi_test::Scene;

using gi_test::kPi;

// The total is of use only for comparison with zero, where it shows that no counter moved. One
// texel can raise several counters, so any other value means little. A new counter has to be added
// here too, or the tests for untouched counters will not notice it.
std::uint64_t Sum(const GatherCounters& c) {
    return c.scheduled + c.valid + c.sky + c.hidden + c.outsideRadius + c.nearReceiver + c.backFacing +
           c.missingNormal + c.duplicates + c.withInterval + c.coarse + c.levelDescents + c.contactClamps;
}

// A wall at depth 5 with a raised block at depth 4 for x >= 20.
Scene Step(std::uint8_t blockClass = 1) {
    Scene s = gi_test::Wall(32, 24, 5.0);
    for (std::uint32_t y = 0; y < 24; ++y) {
        for (std::uint32_t x = 20; x < 32; ++x) s.Set(x, y, blockClass, 4.0, {0.0, 0.0, 1.0});
    }
    return s;
}

GatherSettings PowerSettings(std::uint32_t candidates) {
    GatherSettings s;
    s.radialSchedule = 1;
    s.candidatesPerSide = candidates;
    s.radius = 10.0;
    return s;
}

TEST(CandidateEvaluation, InvalidSectionsGiveNothing) {
    Scene scene = Step();
    scene.Set(3, 3, 0, 0.0, {});
    scene.geometry.normals[scene.Index(4, 4)] = {};
    // Three ways to have no receiver: a pixel of class 0, a pixel whose normal is zero, and x = 40
    // in a scene 32 pixels wide. Each has to stop before anything is scheduled or counted.
    for (const auto& [x, y] : {std::pair{3u, 3u}, std::pair{4u, 4u}, std::pair{40u, 3u}}) {
        const SectionCandidates built = BuildSection(scene.input, scene.geometry, x, y, 0.4, PowerSettings(8));
        EXPECT_EQ(built.setup.valid, 0);
        EXPECT_TRUE(built.candidates.empty());
        EXPECT_EQ(Sum(built.counters), 0u);
        EXPECT_TRUE(ScheduleSection(scene.input, scene.geometry, x, y, 0.4, PowerSettings(8), {}).empty());
    }
}

TEST(CandidateEvaluation, BlockSeenFromTheWallBehindIt) {
    const Scene scene = Step();
    const GatherSettings settings = PowerSettings(16);
    const SectionCandidates built = BuildSection(scene.input, scene.geometry, 14, 12, kPi / 2, settings);
    ASSERT_EQ(built.setup.valid, 1);
    EXPECT_GT(built.setup.direction[0], 0.99) << "the section runs along screen x";
    const auto positions = ScheduleSection(scene.input, scene.geometry, 14, 12, kPi / 2, settings, {});
    const GatherCounters& c = built.counters;
    EXPECT_EQ(c.scheduled, positions.size());
    std::uint64_t outside = 0;
    for (const auto& p : positions) {
        // Offsets are relative to the receiver pixel, so the viewport allows -14 to 17 in x and
        // -12 to 11 in y.
        if (14 + p.offsetX < 0 || 14 + p.offsetX >= 32 || 12 + p.offsetY < 0 || 12 + p.offsetY >= 24) ++outside;
    }
    EXPECT_EQ(c.scheduled - c.valid, outside);
    // Wall texels lie in the receiver's plane and are hidden; the block's are not.
    EXPECT_GT(c.hidden, 0u);
    ASSERT_FALSE(built.candidates.empty());
    std::size_t block = 0;
    for (const Candidate& cand : built.candidates) {
        EXPECT_GE(14 + cand.offsetX, 20) << "only block texels survive";
        EXPECT_EQ(cand.side, 1);
        // The block faces the camera, so the wall behind sees its back: it occludes but sends nothing.
        EXPECT_EQ(cand.radiance.r, 0.0);
        EXPECT_GE(cand.pieceCount, 1u);
        for (std::uint32_t p = 0; p < cand.pieceCount; ++p) {
            EXPECT_LT(cand.pieceLow[p], cand.pieceHigh[p]);
            EXPECT_GE(cand.pieceLow[p], -kPi);
            EXPECT_LE(cand.pieceHigh[p], kPi);
        }
        EXPECT_NEAR(-cand.front.z, 4.0, 1e-9);
        EXPECT_LT(cand.back.z, cand.front.z) << "pushed back from the camera";
        ++block;
    }
    EXPECT_EQ(c.backFacing, block);
    EXPECT_EQ(c.withInterval, block);
    EXPECT_EQ(c.sky, 0u);
    // Each valid position has one fate: dropped for one of three reasons, or kept. Facing away is
    // no reason to drop, so that counter overlaps with the kept ones and must stay out of this
    // sum. Sky is left out because it is zero here.
    EXPECT_EQ(c.valid, c.hidden + c.outsideRadius + c.nearReceiver + block);

    // Two-sided, the same block sends its radiance.
    const SectionCandidates twoSided = BuildSection(Step(2).input, Step(2).geometry, 14, 12, kPi / 2, settings);
    ASSERT_EQ(twoSided.candidates.size(), block);
    EXPECT_EQ(twoSided.candidates[0].radiance.r, 1.0);
    EXPECT_EQ(twoSided.counters.backFacing, 0u);

    // Without thickness every interval is empty, and the candidates are still listed.
    GatherSettings thin = settings;
    // With no thickness the back point falls on the front point, so no angle lies between them.
    thin.thickness = 0.0;
    const SectionCandidates flat = BuildSection(scene.input, scene.geometry, 14, 12, kPi / 2, thin);
    ASSERT_EQ(flat.candidates.size(), block);
    for (const Candidate& cand : flat.candidates) EXPECT_EQ(cand.pieceCount, 0u);
    EXPECT_EQ(flat.counters.withInterval, 0u);
    const SectionResult open = AccumulateSection(flat.setup, flat.candidates, 64, MaskMode::CentreRule);
    EXPECT_EQ(CountSectors(open.mask), 0u) << "an empty interval covers nothing";
}

TEST(CandidateEvaluation, TargetsOutsideTheViewportCountOnlyAsScheduled) {
    const Scene scene = Step(2);
    GatherSettings settings = PowerSettings(16);
    settings.radius = 100.0;  // the camera inside the sphere: both sides walk to the diagonal
    const SectionCandidates built = BuildSection(scene.input, scene.geometry, 28, 12, kPi / 2, settings);
    ASSERT_EQ(built.setup.valid, 1);
    // A radius of 100 around a point at depth 5 takes in the camera, so the projected sphere has
    // no finite outline. The extent is then the viewport diagonal, sqrt(32^2 + 24^2) = 40 pixels.
    EXPECT_NEAR(built.setup.extents[0], std::sqrt(32.0 * 32.0 + 24.0 * 24.0), 1e-9);
    std::uint64_t outside = 0;
    for (const auto& p : ScheduleSection(scene.input, scene.geometry, 28, 12, kPi / 2, settings, {})) {
        const int tx = 28 + p.offsetX, ty = 12 + p.offsetY;
        if (tx < 0 || ty < 0 || tx >= 32 || ty >= 24) ++outside;
    }
    // Makes sure the equality below has something to test: column 28 leaves three pixels to the
    // right edge, far fewer than 40.
    EXPECT_GT(outside, 0u);
    EXPECT_EQ(built.counters.scheduled - built.counters.valid, outside);
}

TEST(CandidateEvaluation, HiddenM8TTable) {
    const double s2 = std::sin(0.2), c2 = std::cos(0.2);
    struct Case {
        const char* name;
        Vec3 lobe, e, nq, sq;
        bool hidden;
    };
    const Vec3 up{0.0, 0.0, 1.0};
    // With the receiver at {0, 0, -5} and its normal along z, {1, 0, -4.9} lies 0.1 above the face
    // plane at a distance of 1, an angle of about 0.1 rad. In the smooth-surface row that is half
    // of the 0.2 rad turn between the two normals, just as the chord of a circular arc leaves its
    // tangent. The five rows that expect false each change one input of that row, and each change
    // alone has to undo the verdict.
    const Case cases[] = {
        {"in the face plane", up, {1.0, 0.0, -5.0}, up, up, true},
        {"below the lobe's horizon", Normalize({-1.0, 0.0, 0.2}), {1.0, 0.0, -4.9}, up, up, true},
        {"above, no shading normal", up, {1.0, 0.0, -4.9}, {-s2, 0.0, c2}, {}, false},
        {"above, no normal", up, {1.0, 0.0, -4.9}, {}, up, false},
        {"the receiver's own smooth surface", up, {1.0, 0.0, -4.9}, {-s2, 0.0, c2}, up, true},
        {"a hard edge", up, {1.0, 0.0, -4.9}, {-s2, 0.0, c2}, {-0.6, 0.0, 0.8}, false},
        {"shading turned more than the faces", up, {1.0, 0.0, -4.9}, {-s2, 0.0, c2}, {std::sin(0.3), 0.0, std::cos(0.3)}, false},
        {"far off the surface", up, {1.0, 0.0, -4.0}, {-s2, 0.0, c2}, up, false},
    };
    GatherSettings settings;
    for (const Case& c : cases) {
        WorkingSection<double> d;
        d.position = {0.0, 0.0, -5.0};
        d.normal = {0.0, 0.0, 1.0};
        d.lobe = {c.lobe.x, c.lobe.y, c.lobe.z};
        d.depth = 5.0;
        EXPECT_EQ(HiddenM8T(d, settings, NarrowR<double>(c.e), NarrowR<double>(c.nq), NarrowR<double>(c.sq)), c.hidden)
            << c.name;
        WorkingSection<float> f;
        f.position = {0.0f, 0.0f, -5.0f};
        f.normal = {0.0f, 0.0f, 1.0f};
        f.lobe = NarrowR<float>(c.lobe);
        f.depth = 5.0f;
        EXPECT_EQ(HiddenM8T(f, settings, NarrowR<float>(c.e), NarrowR<float>(c.nq), NarrowR<float>(c.sq)), c.hidden)
            << c.name << " in single precision";
    }
}

TEST(CandidateEvaluation, SingleAndDoublePrecisionAgree) {
    const Scene scene = gi_test::FloorAndWall(48, 36, 8.0);
    // The double path is handed the geometry prepared in single precision, so that a difference in
    // the normals is not mistaken for one in the section arithmetic.
    const PreparedGeometry geometry = PrepareGeometryF32(scene.input);
    for (const std::uint8_t schedule : {0, 1, 2}) {
        GatherSettings settings = PowerSettings(16);
        settings.radialSchedule = schedule;
        settings.radius = 4.0;
        for (const double angle : {0.1, 0.9, 2.0, 2.9}) {
            const SectionCandidates d = BuildSection(scene.input, geometry, 20, 30, angle, settings);
            const SectionCandidates f = BuildSectionF32(scene.input, 20, 30, static_cast<float>(angle), settings);
            ASSERT_EQ(d.setup.valid, 1);
            ASSERT_EQ(f.setup.valid, 1);
            EXPECT_NEAR(d.setup.extents[0], f.setup.extents[0], 1e-4 * d.setup.extents[0]);
            EXPECT_EQ(d.counters.scheduled, f.counters.scheduled) << int(schedule) << " " << angle;
            ASSERT_EQ(d.candidates.size(), f.candidates.size()) << int(schedule) << " " << angle;
            for (std::size_t i = 0; i < d.candidates.size(); ++i) {
                EXPECT_EQ(d.candidates[i].offsetX, f.candidates[i].offsetX);
                EXPECT_EQ(d.candidates[i].offsetY, f.candidates[i].offsetY);
                EXPECT_EQ(d.candidates[i].pieceCount, f.candidates[i].pieceCount);
                EXPECT_NEAR(d.candidates[i].pieceLow[0], f.candidates[i].pieceLow[0], 1e-4);
                EXPECT_NEAR(d.candidates[i].pieceHigh[0], f.candidates[i].pieceHigh[0], 1e-4);
                EXPECT_NEAR(d.candidates[i].radiance.r, f.candidates[i].radiance.r, 1e-6);
            }
        }
    }
}

TEST(CandidateEvaluation, FacingReceiverWithEveryDirectionOpenHasFullAccessibility) {
    const gi_test::ReferenceOutput reference = gi_test::RunReference("reference/section_cases_reference.py", "open");
    ASSERT_EQ(reference.status, 0);
    const auto rows = gi_test::NumberRows(reference.text);
    ASSERT_EQ(rows.size(), 1u);
    // The tolerance is far below the spacing of doubles near 1, about 2.2e-16, so this asks for
    // exactly 1.
    EXPECT_NEAR(rows[0][0], 1.0, 1e-25);

    // Everything around the receiver is sky, and its normal points at the camera (a = 1, b = 0).
    Scene scene = gi_test::Wall(32, 24, 5.0);
    for (std::uint32_t y = 0; y < 24; ++y) {
        for (std::uint32_t x = 0; x < 32; ++x) scene.Set(x, y, 3, 0.0, {});
    }
    // The receiver is written after the loop, which would otherwise turn it into sky. The camera
    // is at the origin and p is the point on the ray through the pixel's centre, so -p,
    // normalised, points straight back at the camera.
    const Vec3 p = Scale(scene.Ray(16.5, 12.5), 5.0);
    scene.Set(16, 12, 1, 5.0, Normalize(Scale(p, -1.0)));
    GatherSettings settings;
    settings.radius = 10.0;
    for (const double angle : {0.3, 1.7}) {
        const SectionCandidates built = BuildSection(scene.input, scene.geometry, 16, 12, angle, settings);
        ASSERT_EQ(built.setup.valid, 1);
        EXPECT_TRUE(built.candidates.empty());
        EXPECT_GT(built.counters.sky, 0u);
        // The receiver is the one pixel that is not sky, so equality also shows that the section
        // does not visit its own pixel.
        EXPECT_EQ(built.counters.sky, built.counters.valid);
        EXPECT_NEAR(built.setup.normalDotView, 1.0, 1e-15);
        EXPECT_NEAR(built.setup.normalDotTangent, 0.0, 1e-15);
        for (const MaskMode mode : {MaskMode::CentreRule, MaskMode::Continuous}) {
            const SectionResult result = AccumulateSection(built.setup, built.candidates, 64, mode);
            // One facing section carries 1/pi of open weight, and the factor pi brings it to the
            // full accessibility of 1. Without candidates both modes must give the same.
            EXPECT_NEAR(kPi * result.openWeight, rows[0][0], 1e-13);
            EXPECT_EQ(result.radiance.r, 0.0);
        }
    }
}

TEST(CandidateEvaluation, OneSegmentGivesTheClosedFormSectorWeights) {
    const Scene scene = Step(2);
    GatherSettings settings = PowerSettings(1);
    settings.interleaveSides = 1;
    const SectionCandidates built = BuildSection(scene.input, scene.geometry, 16, 12, kPi / 2, settings);
    ASSERT_EQ(built.candidates.size(), 1u) << "the one candidate of side +1 hits the block";
    const Candidate& c = built.candidates[0];
    ASSERT_EQ(c.pieceCount, 1u);
    constexpr std::uint32_t kSectors = 64;
    char arguments[256];
    // %.17g carries a double through text without loss, so the script works on the same values.
    // Four such numbers take at most 24 characters each, so the 256 bytes are ample.
    std::snprintf(arguments, sizeof arguments, "sectors %.17g %.17g %u %.17g %.17g", built.setup.normalDotView,
                  built.setup.normalDotTangent, kSectors, c.pieceLow[0], c.pieceHigh[0]);
    const gi_test::ReferenceOutput reference = gi_test::RunReference("reference/section_cases_reference.py", arguments);
    ASSERT_EQ(reference.status, 0);
    const auto rows = gi_test::NumberRows(reference.text);
    ASSERT_GE(rows.size(), 2u) << "the segment covers at least one sector centre";
    const SectionResult result = AccumulateSection(built.setup, built.candidates, kSectors, MaskMode::CentreRule);
    double covered = 0.0;
    // Each row but the last holds a sector index and its weight; the last one holds the open
    // weight in its second column. Writing i + 1 < size keeps the unsigned count from wrapping.
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
        const auto j = static_cast<std::size_t>(rows[i][0]);
        EXPECT_EQ(result.owners[j], 0) << j;
        covered += rows[i][1];
    }
    EXPECT_EQ(CountSectors(result.mask), rows.size() - 1);
    EXPECT_NEAR(result.radiance.r, covered * c.radiance.r, 1e-13);
    EXPECT_NEAR(result.radiance.g, covered * c.radiance.g, 1e-13);
    EXPECT_NEAR(result.openWeight, rows.back()[1], 1e-13);
}

TEST(CandidateEvaluation, FootprintsOfAPlanarWallSeenFromTheFloor) {
    const Scene scene = gi_test::FloorAndWall(64, 48, 8.0);
    HierarchySettings hs;
    hs.levels = 5;
    hs.shOrder = 2;
    const DepthHierarchy hierarchy = BuildDepthHierarchy(scene.input, scene.geometry, hs, false);
    GatherAcceleration acceleration;
    acceleration.hierarchy = &hierarchy;
    const std::uint32_t x = 32, y = 44;
    ASSERT_EQ(scene.geometry.normals[scene.Index(x, y)].y, 1.0) << "the receiver is on the floor";
    for (const std::uint8_t cache : {0, 1, 2}) {
        GatherSettings settings = PowerSettings(24);
        settings.radialSchedule = 2;
        settings.radius = 20.0;
        settings.hierarchyFootprint = 1;
        settings.cache = cache;
        settings.footprintLevel = 3;
        const SectionCandidates built = BuildSection(scene.input, scene.geometry, x, y, 0.05, settings, acceleration);
        ASSERT_EQ(built.setup.valid, 1);
        std::uint64_t coarsePositions = 0;
        for (const auto& p : ScheduleSection(scene.input, scene.geometry, x, y, 0.05, settings, acceleration)) {
            if (p.level > 0) ++coarsePositions;
        }
        EXPECT_GT(coarsePositions, 0u);
        // The counter is held against a separate schedule run with the same settings and
        // acceleration; other arguments there could list other positions.
        EXPECT_EQ(built.counters.coarse, coarsePositions);
        std::size_t wallFootprints = 0;
        for (const Candidate& c : built.candidates) {
            if (c.level == 0) continue;
            // The cells of all levels share one array: a level starts at firstCell and runs row by
            // row, width cells to a row.
            const HierarchyCell& cell =
                hierarchy.cells[hierarchy.levels[c.level].firstCell + c.cellY * hierarchy.levels[c.level].width + c.cellX];
            EXPECT_NE(cell.flags & CELL_PLANAR, 0u);
            if (cell.normal.z < 0.99) continue;
            ++wallFootprints;
            // Points of the wall's plane, nearest first, seen inside the footprint's cell.
            EXPECT_NEAR(c.front.z, -8.0, 1e-9);
            const auto& m = scene.input.camera.uvToRay;
            // Undoes the camera mapping, ray.x = m[0] * u + m[2] and ray.y = m[4] * v + m[5] at z
            // = -1, then scales by the 64 by 48 viewport. A cell of level L is 2^L pixels wide, so
            // cell 4 of level 3 covers pixels 32 to 40.
            const double px = (c.front.x / -c.front.z - m[2]) / m[0] * 64.0;
            const double py = (c.front.y / -c.front.z - m[5]) / m[4] * 48.0;
            const double size = std::ldexp(1.0, static_cast<int>(c.level));
            EXPECT_GE(px, c.cellX * size - 1e-6);
            EXPECT_LE(px, std::min(c.cellX * size + size, 64.0) + 1e-6);
            EXPECT_GE(py, c.cellY * size - 1e-6);
            EXPECT_LE(py, std::min(c.cellY * size + size, 48.0) + 1e-6);
            EXPECT_LE(c.back.z, c.front.z + 1e-12);
            if (cache != 0) {
                // A uniform planar cell: its mean, and the SH ratio of identical lobes, are its radiance.
                EXPECT_NEAR(c.radiance.r, 0.8, 1e-6) << int(cache);
                EXPECT_NEAR(c.radiance.g, 0.6, 1e-6) << int(cache);
                EXPECT_NEAR(c.radiance.b, 0.4, 1e-6) << int(cache);
            }
        }
        EXPECT_GT(wallFootprints, 0u) << int(cache);
    }
}

}  // namespace

namespace {

TEST(CandidateEvaluation, CentreRuleInSinglePrecisionFollowsTheDoubleForm) {
    const Scene scene = Step(2);
    const GatherSettings settings = PowerSettings(16);
    for (const double angle : {kPi / 2, kPi / 2 + 0.3, kPi / 2 - 0.4}) {
        const SectionCandidates built = BuildSection(scene.input, scene.geometry, 14, 12, angle, settings);
        ASSERT_EQ(built.setup.valid, 1);
        ASSERT_FALSE(built.candidates.empty()) << angle;
        for (const std::uint32_t sectors : {8u, 64u, 256u}) {
            SectorMask maskD, maskF;
            std::vector<std::int32_t> ownersD(sectors, -1), ownersF(sectors, -1);
            // Both forms receive the section built in double precision, so only the accumulation
            // differs. Owners start at -1, which is no candidate index, so comparing the arrays
            // also covers sectors without an owner.
            const SectionSums d = AccumulateCentre(built.setup, built.candidates.data(), built.candidates.size(), sectors,
                                                   &maskD, &ownersD);
            const SectionSums f = AccumulateCentreF32(built.setup, built.candidates.data(), built.candidates.size(),
                                                      sectors, &maskF, &ownersF);
            EXPECT_EQ(maskD, maskF) << angle << " " << sectors;
            EXPECT_EQ(ownersD, ownersF) << angle << " " << sectors;
            EXPECT_EQ(d.occupied, f.occupied);
            EXPECT_NEAR(d.openWeight, f.openWeight, 2e-6);
            EXPECT_NEAR(d.radiance.r, f.radiance.r, 2e-6);
            EXPECT_NEAR(d.radiance.b, f.radiance.b, 2e-6);
            // Eight sectors are pi/4 wide, and a narrow segment can fall between two centres and
            // cover none. Occupancy is asked for only at the finer counts.
            if (sectors > 8) {
                EXPECT_GT(d.occupied, 0u);
            }
        }
    }
}

}  // namespace

namespace {

TEST(CandidateEvaluation, CentreRuleConvergesOnTheContinuousFormOfAFixtureSection) {
    const Scene scene = gi_test::FloorAndWall(64, 48, 6.0);
    GatherSettings settings;
    settings.radius = 8.0;
    settings.thickness = 2.0;
    const SectionCandidates built = BuildSection(scene.input, scene.geometry, 32, 40, 0.15, settings);
    ASSERT_EQ(built.setup.valid, 1);
    ASSERT_GT(built.candidates.size(), 4u);
    // The continuous mode works on intervals and takes a sector count of 0. Its result serves as
    // the limit for the centre rule.
    const SectionResult exact = AccumulateSection(built.setup, built.candidates, 0, MaskMode::Continuous);
    ASSERT_FALSE(exact.intervals.empty());
    // Infinity lets the first count pass with any finite error. After that each fourfold count may
    // not do worse, with 1e-12 of slack for rounding.
    double previous = INFINITY;
    for (const std::uint32_t sectors : {4u, 16u, 64u, 256u}) {
        const SectionResult centre = AccumulateSection(built.setup, built.candidates, sectors, MaskMode::CentreRule);
        const double error = std::abs(centre.openWeight - exact.openWeight) + std::abs(centre.radiance.r - exact.radiance.r);
        EXPECT_LE(error, previous + 1e-12) << sectors;
        previous = error;
    }
    EXPECT_LT(previous, 5e-3) << "at 256 sectors";
    EXPECT_GT(exact.openWeight, 0.0);
    EXPECT_GT(exact.radiance.r, 0.0);
}

}  // namespace

namespace {

TEST(CandidateEvaluation, AHierarchyOfAnotherExtentGivesAnEmptyResult) {
    const Scene scene = gi_test::FloorAndWall(64, 48, 8.0);
    const Scene small = gi_test::FloorAndWall(16, 12, 8.0);
    HierarchySettings hs;
    const DepthHierarchy wrong = BuildDepthHierarchy(small.input, small.geometry, hs, false);
    DepthHierarchy truncated = BuildDepthHierarchy(scene.input, scene.geometry, hs, false);
    // The level table still describes all cells, but half of them are gone: an index computed from
    // it could run past the end of the array.
    truncated.cells.resize(truncated.cells.size() / 2);
    GatherSettings settings;
    settings.radialSchedule = 2;
    settings.hierarchyFootprint = 1;
    settings.cache = 1;
    settings.radius = 20.0;
    for (const DepthHierarchy* h : {&wrong, static_cast<const DepthHierarchy*>(&truncated)}) {
        GatherAcceleration acceleration;
        acceleration.hierarchy = h;
        const SectionCandidates built = BuildSection(scene.input, scene.geometry, 32, 44, 0.05, settings, acceleration);
        // The receiver is good, so setup.valid stays 1 although nothing was gathered. A caller
        // that looks at valid alone cannot tell this from a section with no hits; the counters
        // can, as even scheduled is 0 here.
        EXPECT_EQ(built.setup.valid, 1);
        EXPECT_TRUE(built.candidates.empty());
        EXPECT_EQ(Sum(built.counters), 0u);
        EXPECT_TRUE(ScheduleSection(scene.input, scene.geometry, 32, 44, 0.05, settings, acceleration).empty());
    }
}

}  // namespace
