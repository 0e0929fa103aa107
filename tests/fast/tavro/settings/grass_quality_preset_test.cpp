/*
 * Applies grass quality levels to a heavily edited value and checks both what changes and what
 * must stay. Low, Medium and High overwrite the budget, the culling and the level-of-detail
 * distances, while Off, Custom and unknown values only record the quality. The shared starting
 * value differs from what the levels write, so a field that was skipped is as visible as one
 * overwritten by mistake.
 */
#include <gtest/gtest.h>

#include "fast/tavro/settings/grass_quality_preset.h"

namespace Fast::Tavro {
namespace {

// A value with every preset field and every untouched block off its default.
InteractiveGrassSettings EditedGrass() {
    InteractiveGrassSettings grass;
    // The sevens match no value that a level writes to these fields, so a seven left after
    // applying a level means the field was missed.
    grass.Budget = {7, 7.0f};
    grass.Performance.FrustumCulling = false;
    grass.Performance.CullingClusterSize = 7.0f;
    grass.Performance.LodReferenceDistance = 7.0f;
    grass.Performance.LodStartFraction = 0.07f;
    grass.Performance.LodEndFraction = 0.07f;
    grass.Performance.FarDensity = 0.07f;
    grass.Performance.FarBladeSegments = 7;
    grass.Performance.SegmentLodStartDistance = 7.0f;
    grass.Performance.SegmentLodEndDistance = 7.0f;
    // From here on the fields lie outside the levels' reach and must come through with these
    // values.
    grass.Performance.FarTuftBladeCount = 9;
    grass.Generation.Seed = 77;
    grass.Appearance.BladeSegments = 6;
    grass.Wind.Strength = 3.0f;
    grass.JorvInteraction.FieldResolution = 64;
    grass.Sources.resize(2);
    grass.Masks.resize(1);
    return grass;
}

TEST(GrassQualityPreset, LevelsSetTheirBudgetAndDistances) {
    struct Case {
        GrassQuality quality;
        std::uint8_t bladeSegments;
        std::uint32_t maxInstances;
        float drawDistance, lodStart, lodEnd, farDensity;
        std::uint8_t farBladeSegments;
        float segmentStart, segmentEnd;
    };
    // The segment distances are the draw distance times the two LOD fractions: for Low 600 * 0.35
    // = 210 and 600 * 0.65 = 390, for High 2000 * 0.6 = 1200 and 2000 * 0.9 = 1800. The last row
    // repeats High with one blade segment, which caps the far segments at 1 instead of 2.
    const Case cases[] = {
        {GrassQuality::Low, 6, 25000, 600, 0.35f, 0.65f, 0.15f, 1, 210, 390},
        {GrassQuality::Medium, 6, 75000, 1200, 0.45f, 0.8f, 0.3f, 1, 540, 960},
        {GrassQuality::High, 6, 150000, 2000, 0.6f, 0.9f, 0.55f, 2, 1200, 1800},
        {GrassQuality::High, 1, 150000, 2000, 0.6f, 0.9f, 0.55f, 1, 1200, 1800},
    };
    for (const Case& c : cases) {
        InteractiveGrassSettings grass = EditedGrass();
        grass.Appearance.BladeSegments = c.bladeSegments;
        ApplyGrassQualityPreset(grass, c.quality);
        // Printed with each failure to name the level. Both High rows print the same number, so
        // the far segment count has to tell them apart.
        const auto level = static_cast<int>(c.quality);
        const GrassPerformanceSettings& p = grass.Performance;
        EXPECT_EQ(grass.Quality, c.quality) << level;
        EXPECT_EQ(grass.Budget.MaxInstancesPerRoom, c.maxInstances) << level;
        EXPECT_EQ(grass.Budget.DrawDistance, c.drawDistance) << level;
        // A level writes its draw distance here as an explicit number.
        EXPECT_EQ(p.LodReferenceDistance, c.drawDistance) << level;
        EXPECT_TRUE(p.FrustumCulling) << level;
        EXPECT_EQ(p.CullingClusterSize, 300.0f) << level;
        EXPECT_EQ(p.LodStartFraction, c.lodStart) << level;
        EXPECT_EQ(p.LodEndFraction, c.lodEnd) << level;
        EXPECT_EQ(p.FarDensity, c.farDensity) << level;
        EXPECT_EQ(p.FarBladeSegments, c.farBladeSegments) << level;
        EXPECT_EQ(p.SegmentLodStartDistance, c.segmentStart) << level;
        EXPECT_EQ(p.SegmentLodEndDistance, c.segmentEnd) << level;

        // The preset must leave everything below alone, including the near blade segments that it
        // reads for the cap.
        EXPECT_EQ(p.FarTuftBladeCount, 9) << level;
        EXPECT_EQ(grass.Generation.Seed, 77u) << level;
        EXPECT_EQ(grass.Appearance.BladeSegments, c.bladeSegments) << level;
        EXPECT_EQ(grass.Wind.Strength, 3.0f) << level;
        EXPECT_EQ(grass.JorvInteraction.FieldResolution, 64) << level;
        EXPECT_EQ(grass.Sources.size(), 2u) << level;
        EXPECT_EQ(grass.Masks.size(), 1u) << level;
    }
}

TEST(GrassQualityPreset, OffAndCustomChangeOnlyTheQuality) {
    // The cast 9 stands for a value that names no level. It is stored as given, and like Off and
    // Custom it leaves the sevens in place.
    for (GrassQuality quality : {GrassQuality::Off, GrassQuality::Custom,
                                 static_cast<GrassQuality>(9)}) {
        InteractiveGrassSettings grass = EditedGrass();
        ApplyGrassQualityPreset(grass, quality);
        EXPECT_EQ(grass.Quality, quality);
        EXPECT_EQ(grass.Budget.MaxInstancesPerRoom, 7u);
        EXPECT_EQ(grass.Budget.DrawDistance, 7.0f);
        EXPECT_FALSE(grass.Performance.FrustumCulling);
        EXPECT_EQ(grass.Performance.CullingClusterSize, 7.0f);
        EXPECT_EQ(grass.Performance.LodReferenceDistance, 7.0f);
        EXPECT_EQ(grass.Performance.FarBladeSegments, 7);
        EXPECT_EQ(grass.Performance.SegmentLodEndDistance, 7.0f);
    }
}

}  // namespace
}  // namespace Fast::Tavro
