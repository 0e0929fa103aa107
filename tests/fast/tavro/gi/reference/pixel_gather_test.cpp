/*
 * Exercises the per-pixel hemisphere gather on small synthetic scenes, through the single-pixel
 * call and the whole-image calls in double and single precision. A scene and its settings go in,
 * optionally with an acceleration bundle of hierarchy, guide table, noise mask and record output,
 * and the tests inspect the returned pixel values and the records written on the side. Expected
 * results come from geometry simple enough to reason about, from an external reference script, or
 * from comparing two runs that must agree. The guide tests rely on a hand-built uniform table that
 * should reproduce unguided sampling. The failure-injection hook for worker threads is
 * process-wide state, so the test that arms it must also disarm it.
 */
#include "fast/tavro/gi/reference/pixel_gather.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <system_error>
#include <vector>

#include "candidate_scene.h"
#include "fast/tavro/gi/reference/depth_hierarchy.h"
#include "fast/tavro/gi/reference/parallel_rows.h"
#include "fast/tavro/gi/reference/section_setup.h"
#include "../gi_test_reference.h"

namespace {

using namespace Fast::Renderer::DiffuseGi;

using ImageGather = std::vector<PixelGather> (*)(const GatherInput&, const GatherSettings&);
// The pointer type picks the overload of GatherImage that takes no acceleration, giving both
// precisions the same signature so that one loop can test them.
constexpr ImageGather kGathers[] = {&GatherImage, &GatherImageF32};

bool SameBits(const std::vector<PixelGather>& a, const std::vector<PixelGather>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const PixelGather &p = a[i], &q = b[i];
        if (p.valid != q.valid || std::memcmp(&p.irradiance, &q.irradiance, sizeof(Rgb)) != 0 ||
            std::memcmp(&p.accessibility, &q.accessibility, sizeof(double)) != 0 ||
            std::memcmp(&p.confidence, &q.confidence, sizeof(double)) != 0 || p.occupiedSectors != q.occupiedSectors ||
            std::memcmp(&p.counters, &q.counters, sizeof(GatherCounters)) != 0)
            return false;
    }
    return true;
}

// Bitwise comparison of the guide records, in order, so that a record stored in another pixel's
// slot shows up as a difference.
bool SameRecords(const std::vector<GuideSample>& a, const std::vector<GuideSample>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::memcmp(&a[i].luminance, &b[i].luminance, sizeof(double)) != 0 ||
            std::memcmp(&a[i].density, &b[i].density, sizeof(double)) != 0 ||
            std::memcmp(&a[i].angle, &b[i].angle, sizeof(double)) != 0 || a[i].bin != b[i].bin)
            return false;
    }
    return true;
}

// The record of a pixel that was not gathered: no light and no confidence, but accessibility 1, so
// it reads as fully open and not as occluded. The text names the texel in failure output.
void ExpectDefault(const PixelGather& g, const std::string& where) {
    EXPECT_EQ(g.valid, 0) << where;
    EXPECT_EQ(g.irradiance.r, 0.0) << where;
    EXPECT_EQ(g.irradiance.g, 0.0) << where;
    EXPECT_EQ(g.irradiance.b, 0.0) << where;
    EXPECT_EQ(g.accessibility, 1.0) << where;
    EXPECT_EQ(g.clampedAccessibility, 1.0) << where;
    EXPECT_EQ(g.confidence, 0.0) << where;
    EXPECT_EQ(g.occupiedSectors, 0u) << where;
    EXPECT_EQ(g.counters.scheduled, 0u) << where;
    EXPECT_EQ(g.counters.valid, 0u) << where;
}

// A floor under a back wall, with a few sky and unavailable texels and a per-texel radiance ramp.
gi_test::Scene TestScene(std::uint32_t w, std::uint32_t h) {
    gi_test::Scene s = gi_test::FloorAndWall(w, h, 6.0);
    // The third argument is the texel's class: 3 marks sky here and 0 on the next line marks an
    // unavailable texel. With a width of 12 the unavailable one lands at (10, 2), the position the
    // tests look up.
    s.Set(1, 1, 3, 0.0, {});
    s.Set(w - 2, 2, 0, 0.0, {});
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            // Radiance is stored as three consecutive floats per texel, so this is the red entry
            // and i + 2 the blue one.
            const std::size_t i = 3 * s.Index(x, y);
            // Red varies along the row with period 5 and blue down the column with period 4, so
            // neighbouring texels carry different light. At x = 7 the addition is 0.05 * 2 = 0.1.
            s.input.radiance[i] += 0.05f * static_cast<float>(x % 5);
            s.input.radiance[i + 2] += 0.03f * static_cast<float>(y % 4);
        }
    }
    return s;
}

// Uniform over the half turn: the guided angles are then the uniform ones.
GuideTable UniformGuide(std::uint32_t w, std::uint32_t h, std::uint32_t log2, std::uint32_t bins) {
    GuideTable t;
    t.width = w;
    t.height = h;
    t.regionLog2 = log2;
    // Rounds up, so a partly filled region at the edge still gets an entry: width 12 with 4-texel
    // regions gives (12 + 3) >> 2 = 3, and width 13 gives 4.
    t.regionsX = (w + (1u << log2) - 1) >> log2;
    t.regionsY = (h + (1u << log2) - 1) >> log2;
    t.bins = bins;
    for (std::uint32_t r = 0; r < t.regionsX * t.regionsY; ++r) {
        // A region has bins + 1 cumulative entries, running from 0 to 1, but bins densities. Code
        // indexing the two arrays needs these different strides.
        for (std::uint32_t b = 0; b <= bins; ++b) t.cumulative.push_back(static_cast<double>(b) / bins);
        // Density is per radian: 1 / pi over an interval of length pi integrates to 1.
        for (std::uint32_t b = 0; b < bins; ++b) t.density.push_back(1.0 / std::numbers::pi);
    }
    return t;
}

// Both the single-pixel and the image path must return the default record for texels that hold no
// geometry.
TEST(PixelGather, SkyAndUnavailableReceiversGiveTheDefaultRecord) {
    const gi_test::Scene s = TestScene(12, 9);
    const PreparedGeometry geometry = PrepareGeometry(s.input);
    const GatherSettings settings;
    for (auto [x, y] : {std::pair{1u, 1u}, {10u, 2u}}) {
        ExpectDefault(GatherPixel(s.input, geometry, x, y, settings), "texel " + std::to_string(x));
    }
    const std::vector<PixelGather> image = GatherImage(s.input, settings);
    ASSERT_EQ(image.size(), 12u * 9u);
    ExpectDefault(image[s.Index(1, 1)], "sky in the image");
    ExpectDefault(image[s.Index(10, 2)], "unavailable in the image");
    // An ordinary texel must be valid; otherwise a gather that returned defaults everywhere would
    // pass.
    EXPECT_EQ(image[s.Index(5, 5)].valid, 1);
}

TEST(PixelGather, AnOpenFacingReceiverSeesEverythingOpen) {
    // One receiver facing the camera with sky all around: no candidate occludes.
    gi_test::Scene s = gi_test::Wall(15, 11, 4.0);
    // Turns the wall into sky except at (7, 5), the one receiver left.
    for (std::uint32_t y = 0; y < 11; ++y)
        for (std::uint32_t x = 0; x < 15; ++x)
            if (x != 7 || y != 5) s.Set(x, y, 3, 0.0, {});
    s.input.normalSource = GeometricNormalSource::FaceNormals;
    // Supplies one normal of three floats per texel, sky included, so the array covers the
    // viewport.
    for (std::size_t i = 0; i < 15 * 11; ++i) s.input.faceNormals.insert(s.input.faceNormals.end(), {0.0f, 0.0f, 1.0f});
    // The open accessibility of a facing receiver, pi times the cosine-weighted half circle, by quadrature.
    const gi_test::ReferenceOutput reference = gi_test::RunReference("reference/section_cases_reference.py", "open");
    // Fatal on purpose: without a successful script run there is no number to compare with, and
    // the row access below would be out of bounds.
    ASSERT_EQ(reference.status, 0) << reference.text;
    const auto rows = gi_test::NumberRows(reference.text);
    ASSERT_EQ(rows.size(), 1u);
    GatherSettings settings;
    settings.sections = 4;
    for (ImageGather gather : kGathers) {
        const std::vector<PixelGather> image = (*gather)(s.input, settings);
        ASSERT_EQ(image.size(), 15u * 11u);
        const PixelGather& g = image[s.Index(7, 5)];
        EXPECT_EQ(g.valid, 1);
        // The tolerance is wide enough to be shared by the single-precision gather in the same
        // loop.
        EXPECT_NEAR(g.accessibility, rows[0][0], 1e-6);
        EXPECT_EQ(g.irradiance.r, 0.0);
        EXPECT_EQ(g.irradiance.g, 0.0);
        EXPECT_EQ(g.occupiedSectors, 0u);
    }
}

// The rest of the plane lies in the receiver's own tangent plane, so it may neither block the
// hemisphere nor add light, even though there is geometry all around.
TEST(PixelGather, AFrontoParallelPlaneLeavesItsCentrePixelOpen) {
    const gi_test::Scene s = gi_test::Wall(15, 11, 4.0);
    GatherSettings settings;
    settings.sections = 4;
    const PreparedGeometry geometry = PrepareGeometry(s.input);
    const PixelGather g = GatherPixel(s.input, geometry, 7, 5, settings);
    EXPECT_EQ(g.valid, 1);
    EXPECT_NEAR(g.accessibility, 1.0, 1e-9);
    EXPECT_NEAR(g.irradiance.r, 0.0, 1e-12);
    EXPECT_NEAR(g.irradiance.b, 0.0, 1e-12);
    // Shows that the pixel is open although candidates were scheduled, not because nothing was
    // sampled.
    EXPECT_GT(g.counters.scheduled, 0u);
}

// Runs the same gather with several thread counts and requires bit-identical images and records,
// which rules out sums or write positions that depend on how rows are split.
TEST(PixelGather, ImagesDoNotDependOnTheThreadCount) {
    const gi_test::Scene s = TestScene(13, 10);
    const GuideTable guide = UniformGuide(13, 10, 2, 8);
    for (std::uint8_t schedule : {0, 1}) {
        GatherSettings settings;
        settings.sections = 3;
        settings.radialSchedule = schedule;
        settings.radius = 3.0;
        std::vector<PixelGather> first, firstF32;
        std::vector<GuideSample> firstRecords;
        // The first count supplies the baseline for the rest. The counts 16 and 40 exceed the ten
        // rows of the image, so there are more threads asked for than rows to hand out.
        for (std::uint32_t threads : {0u, 1u, 4u, 16u, 40u}) {
            settings.threads = threads;
            std::vector<GuideSample> records;
            GatherAcceleration acceleration;
            // Guiding stays off here; the table is present because asking for records requires
            // one.
            acceleration.guide = &guide;
            acceleration.records = &records;
            const std::vector<PixelGather> image = GatherImage(s.input, settings, acceleration);
            const std::vector<PixelGather> imageF32 = GatherImageF32(s.input, settings);
            ASSERT_EQ(image.size(), 130u);
            // One record per section: 13 * 10 pixels with 3 sections each.
            ASSERT_EQ(records.size(), 130u * 3u);
            // The size assertion above guarantees a non-empty image, so this branch is taken once
            // per schedule.
            if (first.empty()) {
                first = image;
                firstF32 = imageF32;
                firstRecords = records;
                continue;
            }
            EXPECT_TRUE(SameBits(image, first)) << "threads " << threads;
            EXPECT_TRUE(SameBits(imageF32, firstF32)) << "threads " << threads;
            EXPECT_TRUE(SameRecords(records, firstRecords)) << "threads " << threads;
        }
    }
}

TEST(PixelGather, GuideRecordsWithAndWithoutGuiding) {
    const gi_test::Scene s = TestScene(12, 9);
    const PreparedGeometry geometry = PrepareGeometry(s.input);
    const GuideTable guide = UniformGuide(12, 9, 2, 8);
    GatherSettings settings;
    settings.sections = 4;
    settings.rotation = 0.25;
    std::vector<GuideSample> records;
    GatherAcceleration acceleration;
    acceleration.guide = &guide;
    acceleration.records = &records;
    const PixelGather plain = GatherPixel(s.input, geometry, 6, 6, settings, acceleration);
    ASSERT_EQ(records.size(), 4u);
    for (std::uint32_t i = 0; i < 4; ++i) {
        // Unguided sections are evenly spaced over the half turn and shifted by the rotation. With
        // 4 sections and rotation 0.25 the angles are pi/16, 5 pi/16, 9 pi/16 and 13 pi/16, which
        // fall in bins 0, 2, 4 and 6 of 8.
        const double angle = (i + 0.25) * std::numbers::pi / 4;
        EXPECT_DOUBLE_EQ(records[i].density, 1.0 / std::numbers::pi) << i;
        EXPECT_DOUBLE_EQ(records[i].angle, angle) << i;
        EXPECT_EQ(records[i].bin, static_cast<std::uint32_t>(std::floor(8 * angle / std::numbers::pi))) << i;
    }

    // A uniform table draws the uniform angles: guided sections give the same sums, and with an
    // independent accessibility every section is gathered twice.
    settings.guiding = 1;
    // With this switch on, the guided sections also supply the accessibility, so the number of
    // scheduled candidates stays that of the unguided gather.
    settings.guideAccessibility = 1;
    const PixelGather guided = GatherPixel(s.input, geometry, 6, 6, settings, acceleration);
    EXPECT_NEAR(guided.irradiance.r, plain.irradiance.r, 1e-12);
    EXPECT_NEAR(guided.accessibility, plain.accessibility, 1e-12);
    EXPECT_EQ(guided.counters.scheduled, plain.counters.scheduled);
    // Switched off, accessibility gets sections of its own, which doubles the scheduled count.
    // Since the table is uniform, both sets of angles coincide and the values must not move.
    settings.guideAccessibility = 0;
    const PixelGather twice = GatherPixel(s.input, geometry, 6, 6, settings, acceleration);
    EXPECT_EQ(twice.counters.scheduled, 2 * plain.counters.scheduled);
    EXPECT_NEAR(twice.accessibility, plain.accessibility, 1e-12);
    EXPECT_NEAR(twice.irradiance.g, plain.irradiance.g, 1e-12);
    // The second set of sections must not add to the sector count.
    EXPECT_EQ(twice.occupiedSectors, plain.occupiedSectors);

    // A sky pixel's records are cleared.
    GatherPixel(s.input, geometry, 1, 1, settings, acceleration);
    // The vector still held four records from pixel (6, 6). The sky pixel has to overwrite them
    // and keep one per section, or a reader would take the old luminance for its own.
    ASSERT_EQ(records.size(), 4u);
    for (const GuideSample& r : records) {
        EXPECT_EQ(r.luminance, 0.0);
        EXPECT_EQ(r.bin, NO_BIN);
    }
}

// Checks the inversion of a non-uniform cumulative table: evenly spaced numbers must be mapped to
// angles in proportion to the mass of each bin.
TEST(PixelGather, GuidedSectionsFollowTheTablesDistribution) {
    const gi_test::Scene s = TestScene(12, 9);
    const PreparedGeometry geometry = PrepareGeometry(s.input);
    // Regions of 8 texels and two bins, so each bin spans a quarter turn and a region owns three
    // cumulative entries.
    GuideTable guide = UniformGuide(12, 9, 3, 2);
    // Region of pixel (6, 6): three quarters of the mass in the first bin.
    const std::uint64_t region = (6 >> 3) * guide.regionsX + (6 >> 3);
    // Entry 1 is the boundary between the two bins. The end entries stay 0 and 1, so the second
    // bin keeps the remaining quarter.
    guide.cumulative[region * 3 + 1] = 0.75;
    // Density is mass over bin width and has to be changed together with the cumulative entry; the
    // two arrays describe the same distribution.
    guide.density[region * 2] = 0.75 / (std::numbers::pi / 2);
    guide.density[region * 2 + 1] = 0.25 / (std::numbers::pi / 2);
    GatherSettings settings;
    settings.sections = 4;
    settings.rotation = 0.5;
    settings.guiding = 1;
    settings.guideAccessibility = 1;
    std::vector<GuideSample> records;
    GatherAcceleration acceleration;
    acceleration.guide = &guide;
    acceleration.records = &records;
    GatherPixel(s.input, geometry, 6, 6, settings, acceleration);
    ASSERT_EQ(records.size(), 4u);
    // t = 0.125, 0.375, 0.625 in the first bin, 0.875 in the second.
    const double half = std::numbers::pi / 2;
    // Within a bin the angle is interpolated linearly. For t = 0.125 this gives 0.125 / 0.75 = 1/6
    // of the first bin, or pi/12; for t = 0.875 it gives (0.875 - 0.75) / 0.25 = 0.5 of the
    // second, or 3 pi/4.
    const double expected[4] = {0.125 / 0.75 * half, 0.375 / 0.75 * half, 0.625 / 0.75 * half, half + 0.5 * half};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(records[i].angle, expected[i], 1e-12) << i;
        EXPECT_EQ(records[i].bin, i < 3 ? 0u : 1u) << i;
        // The record carries the density of the bin that was drawn, not the uniform density.
        EXPECT_DOUBLE_EQ(records[i].density, guide.density[region * 2 + (i < 3 ? 0 : 1)]) << i;
    }
}

TEST(PixelGather, SinglePrecisionHasOnlyTheCentreRule) {
    const gi_test::Scene s = TestScene(12, 9);
    GatherSettings settings;
    settings.sections = 3;
    const std::vector<PixelGather> centre = GatherImageF32(s.input, settings);
    settings.maskMode = MaskMode::Continuous;
    // The mask mode is ignored in single precision, so the image must match bit for bit after the
    // switch.
    EXPECT_TRUE(SameBits(GatherImageF32(s.input, settings), centre));
    // The double-precision gather does change with the rule.
    EXPECT_FALSE(SameBits(GatherImage(s.input, settings), [&] {
        // Sets the centre rule on a copy, since the settings hold the continuous mode at this
        // point.
        GatherSettings c = settings;
        c.maskMode = MaskMode::CentreRule;
        return GatherImage(s.input, c);
    }()));
}

TEST(PixelGather, BlueNoiseRotationsReadTheMask) {
    const gi_test::Scene s = TestScene(12, 9);
    const PreparedGeometry geometry = PrepareGeometry(s.input);
    NoiseMask mask;
    mask.width = 4;
    mask.height = 2;
    mask.depth = 2;
    // Multiplying by 5 modulo 16 permutes 0 to 15 because 5 and 16 share no factor, so each rank
    // occurs once and a wrong index gives a different rotation.
    for (std::uint32_t r = 0; r < 16; ++r) mask.ranks.push_back((r * 5) % 16);
    GatherSettings settings;
    settings.sections = 2;
    settings.rotationSequence.mode = 2;
    // Frame 3 wraps over the mask's depth of 2 to slice 1.
    settings.rotationSequence.frameIndex = 3;
    std::vector<GuideSample> records;
    const GuideTable guide = UniformGuide(12, 9, 2, 4);
    GatherAcceleration acceleration;
    acceleration.noise = &mask;
    acceleration.guide = &guide;
    acceleration.records = &records;
    GatherPixel(s.input, geometry, 6, 5, settings, acceleration);
    // Slice 1, texel (6 mod 4, 5 mod 2) = (2, 1): rank index (1 * 2 + 1) * 4 + 2 = 14.
    const double rotation = (mask.ranks[14] + 0.5) / 16.0;
    ASSERT_EQ(records.size(), 2u);
    EXPECT_DOUBLE_EQ(records[0].angle, rotation * std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(records[1].angle, (1 + rotation) * std::numbers::pi / 2);
    // Without the mask the rotation sequence fails validation and nothing is gathered.
    acceleration.noise = nullptr;
    // Bad acceleration input gives an invalid pixel here, not an exception.
    EXPECT_EQ(GatherPixel(s.input, geometry, 6, 5, settings, acceleration).valid, 0);
}

// Each broken input is a copy of a good one with one property spoiled, so the expected message can
// be traced to that property.
TEST(PixelGather, AccelerationMessages) {
    const gi_test::Scene s = TestScene(12, 9);
    const PreparedGeometry geometry = PrepareGeometry(s.input);
    HierarchySettings hs;
    hs.levels = 5;
    const DepthHierarchy hierarchy = BuildDepthHierarchy(s.input, geometry, hs, false);
    DepthHierarchy otherViewport = hierarchy;
    otherViewport.width = 11;
    DepthHierarchy shallow = hierarchy;
    // Level 4 is requested by the footprint settings, which five levels can serve and three
    // cannot.
    shallow.levels.resize(3);
    DepthHierarchy noSh = hierarchy;
    noSh.sh.pop_back();
    const GuideTable guide = UniformGuide(12, 9, 2, 4);
    GuideTable wide = guide;
    wide.width = 13;
    GuideTable manyBins = guide;
    manyBins.bins = 33;
    GuideTable badRegions = guide;
    // Twelve texels in regions of 4 need three columns, so four do not match.
    badRegions.regionsX = 4;
    GuideTable short_ = guide;
    short_.density.pop_back();
    GuideTable negative = guide;
    negative.density[3] = -1.0;
    GuideTable nanDensity = guide;
    nanDensity.density[0] = std::nan("");
    GuideTable hugeRegions = guide;
    // A shift of 40 is wider than a 32-bit word, where shifting a 32-bit value by it would be
    // undefined. The validator must still conclude that one region covers the viewport, so the
    // arrays are cut to one region of 4 bins: 5 cumulative entries and 4 densities.
    hugeRegions.regionLog2 = 40;
    hugeRegions.regionsX = hugeRegions.regionsY = 1;
    hugeRegions.cumulative.resize(5);
    hugeRegions.density.resize(4);
    // Has a width and height but no ranks, so checking the dimensions alone would not reveal it.
    NoiseMask emptyMask;
    emptyMask.width = 4;
    emptyMask.height = 4;
    NoiseMask shortMask;
    // Two by two by two calls for eight ranks, while three are given.
    shortMask.width = shortMask.height = shortMask.depth = 2;
    shortMask.ranks = {0, 1, 2};
    std::vector<GuideSample> records;

    // The configure member is a plain function pointer, so the lambdas assigned to it must not
    // capture anything. An empty message means the input is accepted.
    struct Case {
        const char* name;
        void (*configure)(GatherSettings&);
        const DepthHierarchy* hierarchy;
        const GuideTable* guide;
        const NoiseMask* noise;
        bool records;
        const char* message;
    };
    const auto footprint = [](GatherSettings& g) {
        g.radialSchedule = 2;
        g.hierarchyFootprint = 1;
        g.footprintLevel = 4;
    };
    const auto shCache = [](GatherSettings& g) {
        g.radialSchedule = 2;
        g.cache = 2;
        g.footprintLevel = 2;
    };
    const auto guiding = [](GatherSettings& g) { g.guiding = 1; };
    const auto none = [](GatherSettings&) {};
    const auto noise = [](GatherSettings& g) { g.rotationSequence.mode = 2; };
    // The rows with records but no guiding show that asking for records is enough to require and
    // check the guide table.
    const Case cases[] = {
        {"nothing needed", none, nullptr, nullptr, nullptr, false, ""},
        {"footprint without hierarchy", footprint, nullptr, nullptr, nullptr, false,
         "hierarchy or cache switched on without a hierarchy"},
        {"footprint", footprint, &hierarchy, nullptr, nullptr, false, ""},
        {"another viewport", footprint, &otherViewport, nullptr, nullptr, false, "hierarchy built for another viewport"},
        {"shallow", footprint, &shallow, nullptr, nullptr, false, "footprint level beyond the hierarchy"},
        {"SH cache", shCache, &hierarchy, nullptr, nullptr, false, ""},
        {"SH cache short", shCache, &noSh, nullptr, nullptr, false,
         "SH cache switched on without SH data of order <= 2"},
        {"guiding without table", guiding, nullptr, nullptr, nullptr, false,
         "guiding (or its records) switched on without a guide table"},
        {"records without table", none, nullptr, nullptr, nullptr, true,
         "guiding (or its records) switched on without a guide table"},
        {"guiding", guiding, nullptr, &guide, nullptr, true, ""},
        {"wide table", guiding, nullptr, &wide, nullptr, false, "guide table built for another viewport"},
        {"33 bins", guiding, nullptr, &manyBins, nullptr, false, "guide bins outside [1, 32]"},
        {"regions", guiding, nullptr, &badRegions, nullptr, false, "guide regions do not cover the viewport"},
        {"one region past the word", guiding, nullptr, &hugeRegions, nullptr, false, ""},
        {"sizes", guiding, nullptr, &short_, nullptr, false, "guide table sizes do not match its regions"},
        {"negative density", none, nullptr, &negative, nullptr, true, "guide densities must be finite and positive"},
        {"NaN density", guiding, nullptr, &nanDensity, nullptr, false, "guide densities must be finite and positive"},
        {"noise without mask", noise, nullptr, nullptr, nullptr, false, "blue-noise rotation without a mask"},
        {"empty mask", noise, nullptr, nullptr, &emptyMask, false, "blue-noise rotation without a mask"},
        {"short mask", noise, nullptr, nullptr, &shortMask, false, "blue-noise rotation without a mask"},
    };
    for (const Case& c : cases) {
        GatherSettings settings;
        c.configure(settings);
        GatherAcceleration a;
        a.hierarchy = c.hierarchy;
        a.guide = c.guide;
        a.noise = c.noise;
        a.records = c.records ? &records : nullptr;
        // Compares text, so acceptance has to be an empty string; a null pointer would not match
        // it.
        EXPECT_STREQ(ValidateGatherAcceleration(s.input, settings, a), c.message) << c.name;
    }
}

// Destroying a std::thread that is still joinable terminates the process, so the workers already
// running must be joined before the exception leaves the gather.
TEST(PixelGather, AWorkerThatCannotStartIsReportedAfterTheOthersJoin) {
    const gi_test::Scene s = TestScene(12, 9);
    GatherSettings settings;
    // Enough workers are requested for the start selected by the hook to be reached.
    settings.threads = 8;
    // Stays armed across both gathers: the loop expects a failure from each without setting it
    // again.
    SetWorkerStartFailureForTesting(3);
    for (ImageGather gather : kGathers) {
        try {
            (*gather)(s.input, settings);
            ADD_FAILURE() << "no exception";
        } catch (const std::system_error& e) {
            EXPECT_STREQ(e.what(), "thread constructor failed");
        }
    }
    // Disarms the hook, which would otherwise break later gathers in this process. The gather that
    // follows shows that the failure left nothing behind that stops normal work.
    SetWorkerStartFailureForTesting(-1);
    EXPECT_EQ(GatherImage(s.input, settings).size(), 12u * 9u);
}

}  // namespace

namespace {

using namespace Fast::Renderer::DiffuseGi;

// One degenerate section is enough to discard the whole pixel; the remaining valid section is not
// used for a partial result.
TEST(PixelGatherDegenerate, ASectionWithoutScreenDirectionDiscardsThePixel) {
    // A horizontal scale near the smallest double: the section along the frame's first axis has no
    // finite screen direction, the others have.
    gi_test::Scene s = gi_test::Wall(5, 5, 1.0);
    s.input.camera.uvToRay = {1e-300, 0.0, -0.5e-300, 0.0, -1e200, 0.5e200};
    for (std::uint32_t y = 0; y < 5; ++y)
        for (std::uint32_t x = 0; x < 5; ++x) s.Set(x, y, 1, 1e-300, {0.0, 1.0, 0.0});
    GatherSettings settings;
    settings.sections = 2;
    // Two sections at rotation 0 lie at angles 0 and pi/2, the same two angles that are set up
    // directly below.
    settings.rotation = 0.0;
    // These two assertions establish the premise, one failing section and one working one, before
    // the pixel itself is judged.
    ASSERT_EQ(SetupSection(s.input, s.geometry, 1, 0, 0.0, settings).valid, 0);
    ASSERT_EQ(SetupSection(s.input, s.geometry, 1, 0, std::numbers::pi / 2, settings).valid, 1);
    ExpectDefault(GatherPixel(s.input, s.geometry, 1, 0, settings), "first section degenerate");
    // Moves the sections to pi/4 and 3 pi/4, away from the degenerate axis, so the same pixel
    // becomes valid.
    settings.rotation = 0.5;
    EXPECT_EQ(GatherPixel(s.input, s.geometry, 1, 0, settings).valid, 1);
}

}  // namespace
