/*
 * Checks the plain functions behind the grass settings panel with numbers alone, so no window or
 * frame is needed. Most tests build a small rule, mask or footprint list, call one function and
 * compare the result, often over a table of cases. Some tests chain functions as data flows
 * through them: a preview point becomes a drag corner and then a rectangle, a mask becomes cell
 * levels, statistics and a text line, and footprints become a coverage summary and its texts. Only
 * the preview copy test touches shared state, the process-wide texture cache, which it clears
 * before use and again near its end.
 */
#include "fast/tavro/settings/window/grass_settings_panel_rules.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace Fast::Tavro {
namespace {

// Leaves AssetName at its default, so a test that cares which of two equal textures survives has
// to set the name itself.
GrassTextureSelector RuleTexture(std::uint64_t hash, std::uint16_t width, std::uint16_t height) {
    GrassTextureSelector texture;
    texture.Rgba8Hash = hash;
    texture.Width = width;
    texture.Height = height;
    return texture;
}

// A drag may run in any direction, so the two corners are sorted per axis before they are stored.
// A side that is too short on either axis refuses the whole drag, and a refused drag must leave
// the rule untouched.
TEST(GrassMaskRectangles, DragsAddNormalisedRectanglesOnlyWhenLongEnough) {
    struct Case {
        std::array<float, 2> from, to;
        bool adds;
        GrassMaskRect rect;
    };
    // The first two cases are long on one axis and only 0.005 or 0.009 on the other, which shows
    // that the minimum applies to each side and not to the area or the diagonal. In the last case
    // only V runs backwards: 0.7 to 0.2 becomes MinV 0.2 and MaxV 0.7 while U keeps its order.
    const Case cases[] = {
        {{0.2f, 0.2f}, {0.205f, 0.8f}, false, {}},  // too narrow
        {{0.2f, 0.2f}, {0.8f, 0.209f}, false, {}},  // too flat
        {{0.2f, 0.2f}, {0.2f, 0.2f}, false, {}},
        {{0.9f, 0.8f}, {0.1f, 0.3f}, true, {0.1f, 0.3f, 0.9f, 0.8f}},  // bottom-right to top-left
        {{0.1f, 0.7f}, {0.6f, 0.2f}, true, {0.1f, 0.2f, 0.6f, 0.7f}},
    };
    for (const Case& c : cases) {
        GrassPlacementRule rule;
        EXPECT_EQ(AppendDraggedGrassMaskRect(rule, c.from, c.to), c.adds);
        // Asserted rather than expected, because the lines below index the first rectangle and
        // would read past an empty vector.
        ASSERT_EQ(rule.ActiveRects.size(), c.adds ? 1u : 0u);
        if (!c.adds) continue;
        EXPECT_FLOAT_EQ(rule.ActiveRects[0].MinU, c.rect.MinU);
        EXPECT_FLOAT_EQ(rule.ActiveRects[0].MinV, c.rect.MinV);
        EXPECT_FLOAT_EQ(rule.ActiveRects[0].MaxU, c.rect.MaxU);
        EXPECT_FLOAT_EQ(rule.ActiveRects[0].MaxV, c.rect.MaxV);
    }
}

TEST(GrassMaskRectangles, PointsLeavingThePreviewAreClampedToItsEdge) {
    // Preview at (100, 50), 200 x 100.
    const std::array<float, 2> inside = MapGrassMaskPreviewPoint(150, 75, 100, 50, 200, 100);
    // The point is taken relative to the preview's origin and divided by its size: (150 - 100) /
    // 200 and (75 - 50) / 100 both give 0.25.
    EXPECT_FLOAT_EQ(inside[0], 0.25f);
    EXPECT_FLOAT_EQ(inside[1], 0.25f);
    // Unclamped, this point would be (900 - 100) / 200 = 4 and (-40 - 50) / 100 = -0.9, so the two
    // axes cover both ends of the clamp.
    const std::array<float, 2> outside = MapGrassMaskPreviewPoint(900, -40, 100, 50, 200, 100);
    EXPECT_FLOAT_EQ(outside[0], 1.0f);
    EXPECT_FLOAT_EQ(outside[1], 0.0f);
    GrassPlacementRule rule;
    // A drag released outside the preview still gives a usable rectangle that reaches its edge:
    // (0.25, 0.25) to (1, 0) is stored as U 0.25 to 1 and V 0 to 0.25.
    ASSERT_TRUE(AppendDraggedGrassMaskRect(rule, inside, outside));
    EXPECT_FLOAT_EQ(rule.ActiveRects[0].MinV, 0.0f);
    EXPECT_FLOAT_EQ(rule.ActiveRects[0].MaxU, 1.0f);
}

TEST(GrassMaskRectangles, SixteenRectanglesStopDragging) {
    GrassPlacementRule rule;
    // The same rectangle is added each time, so this also shows that duplicates are accepted and
    // count towards the limit. The seventeenth drag has the same size as the others, which leaves
    // the count as the only reason to refuse it.
    for (int i = 0; i < 16; ++i) ASSERT_TRUE(AppendDraggedGrassMaskRect(rule, {0.1f, 0.1f}, {0.5f, 0.5f}));
    EXPECT_FALSE(AppendDraggedGrassMaskRect(rule, {0.1f, 0.1f}, {0.5f, 0.5f}));
    EXPECT_EQ(rule.ActiveRects.size(), 16u);
}

TEST(GrassMaskRectangles, ARightClickRemovesTheLaterOfOverlappingRectangles) {
    GrassPlacementRule rule;
    // The point (0.5, 0.5) lies in the first two rectangles. The one at index 1 goes, and the
    // third moves down into its place with its MinU of 0.8, so the order of the remaining
    // rectangles is kept.
    rule.ActiveRects = {{0.0f, 0.0f, 0.6f, 0.6f}, {0.4f, 0.4f, 1.0f, 1.0f}, {0.8f, 0.0f, 0.9f, 0.1f}};
    EXPECT_TRUE(RemoveGrassMaskRectAt(rule, {0.5f, 0.5f}));
    ASSERT_EQ(rule.ActiveRects.size(), 2u);
    EXPECT_FLOAT_EQ(rule.ActiveRects[0].MaxU, 0.6f);
    EXPECT_FLOAT_EQ(rule.ActiveRects[1].MinU, 0.8f);
    // This point is exactly the far corner of the first rectangle. Once that is gone only the
    // small one at U 0.8 to 0.9 is left, so the next click at (0.7, 0.7) hits nothing and must
    // report false.
    EXPECT_TRUE(RemoveGrassMaskRectAt(rule, {0.6f, 0.6f}));  // bounds included
    EXPECT_FALSE(RemoveGrassMaskRectAt(rule, {0.7f, 0.7f}));
    EXPECT_EQ(rule.ActiveRects.size(), 1u);
}

TEST(GrassMaskPreview, ExtentsAndCells) {
    struct Case {
        float available;
        std::uint16_t width, height;
        float previewWidth, previewHeight;
        std::uint32_t columns, rows;
    };
    // The width is the available room held between 1 and 320, and the height follows the texture's
    // aspect before being held between 24 and 180. For 512 x 8 that is 320 * 8 / 512 = 5, raised
    // to 24; for 8 x 512 it is 20480, cut to 180. The width stays at 320 in both, so the aspect is
    // given up at the limits. Columns and rows are the texel counts, at most 64 each.
    const Case cases[] = {
        {1000, 8, 512, 320, 180, 8, 64},     // tall: clamped to 180 high
        {1000, 512, 8, 320, 24, 64, 8},      // flat: raised to 24
        {100, 128, 128, 100, 100, 64, 64},   // narrow window
        {0, 16, 16, 1, 24, 16, 16},          // no room at all
        {1000, 256, 128, 320, 160, 64, 64},  // aspect kept
    };
    for (const Case& c : cases) {
        const GrassMaskPreviewExtent extent = MeasureGrassMaskPreview(c.available, c.width, c.height);
        EXPECT_FLOAT_EQ(extent.width, c.previewWidth) << c.width << "x" << c.height;
        EXPECT_FLOAT_EQ(extent.height, c.previewHeight) << c.width << "x" << c.height;
        EXPECT_EQ(extent.columns, c.columns);
        EXPECT_EQ(extent.rows, c.rows);
    }
}

// A mask is readable only if its value vector covers width times height. One byte short, 15 of 16,
// is enough to refuse it, and the evaluation then returns no cells at all instead of a partial
// grid.
TEST(GrassMaskPreview, OnlyAMaskHoldingEveryTexelIsRead) {
    GrassScalarMask mask{.width = 4, .height = 4, .values = std::vector<std::uint8_t>(16, 255)};
    EXPECT_TRUE(GrassScalarMaskReadable(mask));
    mask.values.resize(15);
    EXPECT_FALSE(GrassScalarMaskReadable(mask));
    EXPECT_TRUE(EvaluateGrassMaskPreviewCells(mask, GrassPlacementRule{}, 1.0f, 4, 4).empty());
    // 65535 x 65535 overflows 32 bits; the size check must not.
    const GrassScalarMask huge{.width = 65535, .height = 65535, .values = std::vector<std::uint8_t>(16)};
    // The product is 4294836225, above the signed 32-bit maximum of 2147483647. A size computed in
    // that type could come out negative and let these 16 bytes pass as enough.
    EXPECT_FALSE(GrassScalarMaskReadable(huge));
    EXPECT_FALSE(GrassScalarMaskReadable(GrassScalarMask{}));
}

// The grid of 8 x 64 cells is what the extent table gives for a mask of 8 x 512 texels, so each
// cell stands for eight texels in height.
TEST(GrassMaskPreview, StrengthScalesEveryCellAndFullNeedsAFullLevel) {
    const GrassScalarMask mask{.width = 8, .height = 512, .values = std::vector<std::uint8_t>(8 * 512, 255)};
    const GrassMaskRule maskRule;  // levels 0..1, no rectangles
    const std::vector<float> full = EvaluateGrassMaskPreviewCells(mask, maskRule.Rule, 1.0f, 8, 64);
    ASSERT_EQ(full.size(), 8u * 64u);
    const GrassMaskPreviewStatistics atFull = SummariseGrassMaskPreview(full);
    EXPECT_FLOAT_EQ(atFull.mean, 1.0f);
    EXPECT_FLOAT_EQ(atFull.fullPercent, 100.0f);

    // At half strength every cell is 0.5, which still counts as present but no longer as full.
    // This is why the present share stays at 100% while the full share drops to 0%.
    const std::vector<float> half = EvaluateGrassMaskPreviewCells(mask, maskRule.Rule, 0.5f, 8, 64);
    EXPECT_FLOAT_EQ(half.front(), 0.5f);
    const GrassMaskPreviewStatistics atHalf = SummariseGrassMaskPreview(half);
    EXPECT_FLOAT_EQ(atHalf.mean, 0.5f);
    EXPECT_FLOAT_EQ(atHalf.presentPercent, 100.0f);
    EXPECT_FLOAT_EQ(atHalf.fullPercent, 0.0f);
    EXPECT_EQ(DescribeGrassMaskPreview(atHalf), "Mean 0.500 | present 100.0% | full 0.0%");
}

TEST(GrassMaskPreview, CellsSampleOneTexelEachAndHonourRectangles) {
    // 4 x 2 texels, left half 255, right half 0.
    GrassScalarMask mask{.width = 4, .height = 2, .values = {255, 255, 0, 0, 255, 255, 0, 0}};
    GrassMaskRule maskRule;
    // Grid and mask have the same size here, so each cell must return its own texel unblended: 255
    // becomes 1 and 0 stays 0, row by row.
    std::vector<float> levels = EvaluateGrassMaskPreviewCells(mask, maskRule.Rule, 1.0f, 4, 2);
    EXPECT_EQ(levels, (std::vector<float>{1, 1, 0, 0, 1, 1, 0, 0}));
    // The second column's centre is 0.375, beyond the rectangle's edge at 0.3, so its cells drop
    // to 0 although their texels are 255. That leaves 2 of 8 cells, the 25% checked below.
    maskRule.Rule.ActiveRects = {{0.0f, 0.0f, 0.3f, 1.0f}};  // only the first column's centre (0.125) is inside
    levels = EvaluateGrassMaskPreviewCells(mask, maskRule.Rule, 1.0f, 4, 2);
    EXPECT_EQ(levels, (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0}));
    const GrassMaskPreviewStatistics statistics = SummariseGrassMaskPreview(levels);
    EXPECT_FLOAT_EQ(statistics.presentPercent, 25.0f);
}

// Fills only the first and last histogram bins, which are the ones reported as transparent and
// opaque. They hold amounts in the same unit as the area, not fractions.
GrassOverlayFootprint Footprint(GrassTextureSelector mask, GrassTextureSelector source, double area, double effective,
                                double transparent, double opaque, bool native) {
    GrassOverlayFootprint footprint;
    footprint.mask = mask;
    footprint.source = source;
    footprint.area = area;
    footprint.effective = effective;
    footprint.nativeHistogram.front() = transparent;
    footprint.nativeHistogram.back() = opaque;
    footprint.nativeSupported = native ? 1 : 0;
    return footprint;
}

// The second footprint has the same hash as the selected mask but another width. Its large area
// would swamp the sums if textures were matched by hash alone.
TEST(GrassMaskCoverageTexts, SumsTheSelectedOverlayOnly) {
    const GrassTextureSelector mask = RuleTexture(0xAB, 32, 32);
    const GrassTextureSelector other = RuleTexture(0xAB, 64, 32);
    const GrassTextureSelector grassA = RuleTexture(0x1, 16, 16);
    const GrassTextureSelector grassB = RuleTexture(0x2, 8, 8);
    const std::vector<GrassOverlayFootprint> footprints = {
        Footprint(mask, grassA, 30000.0, 15000.0, 6000.0, 12000.0, true),
        Footprint(other, grassB, 99999.0, 99999.0, 0.0, 0.0, false),
        Footprint(mask, grassB, 10000.0, 5000.0, 2000.0, 4000.0, false),
        Footprint(mask, grassA, 10000.0, 0.0, 0.0, 0.0, true),
    };
    // The three matching footprints add up to an area of 50000 and an effective 20000, hence 40%;
    // 10000 area units make one square metre, hence 5.000 m2. The histogram sums are 8000 and
    // 16000 of 50000, hence 16% and 32%. The third footprint lacks native support yet still counts
    // in these sums, and it alone sets nativeAlphaMissing. The source seen twice is listed once.
    const GrassMaskCoverageTexts texts = DescribeGrassMaskCoverage(SummariseGrassMaskCoverage(footprints, mask));
    EXPECT_EQ(texts.area, "Covered source area: 5.000 m2 | estimated coverage: 40.0%");
    EXPECT_EQ(texts.native, "Native coverage: transparent 16.0% | opaque 32.0%");
    EXPECT_EQ(texts.sources, (std::vector<std::string>{"Covers source 0000000000000001 (16x16)",
                                                        "Covers source 0000000000000002 (8x8)"}));
    EXPECT_TRUE(texts.nativeAlphaMissing);

    const GrassMaskCoverageTexts onlyNative =
        DescribeGrassMaskCoverage(SummariseGrassMaskCoverage(std::span(footprints).first(1), mask));
    EXPECT_FALSE(onlyNative.nativeAlphaMissing);
}

// With no covered area there is nothing to divide by, so no percentage may be printed. The
// zero-area footprint also lacks native support, but the missing-alpha note stays off because
// nothing overlaps.
TEST(GrassMaskCoverageTexts, NoOverlapLeavesEveryTextEmpty) {
    const GrassTextureSelector mask = RuleTexture(0xAB, 32, 32);
    const std::vector<GrassOverlayFootprint> zeroArea = {Footprint(mask, RuleTexture(1, 8, 8), 0, 0, 0, 0, false)};
    for (const std::vector<GrassOverlayFootprint>& footprints : {zeroArea, std::vector<GrassOverlayFootprint>{}}) {
        const GrassMaskCoverageTexts texts = DescribeGrassMaskCoverage(SummariseGrassMaskCoverage(footprints, mask));
        EXPECT_TRUE(texts.area.empty());
        EXPECT_TRUE(texts.native.empty());
        EXPECT_TRUE(texts.sources.empty());
        EXPECT_FALSE(texts.nativeAlphaMissing);
    }
}

TEST(GrassMaskOverlayList, SortedWithOneEntryPerTexture) {
    GrassTextureSelector named = RuleTexture(0x10, 128, 32);
    named.AssetName = "observed";
    const std::vector<GrassOverlayFootprint> footprints = {
        Footprint(RuleTexture(0x20, 8, 8), RuleTexture(1, 1, 1), 1, 1, 0, 0, true),
        Footprint(named, RuleTexture(1, 1, 1), 1, 1, 0, 0, true),
        Footprint(RuleTexture(0x20, 8, 8), RuleTexture(2, 1, 1), 1, 1, 0, 0, true),
    };
    // This rule targets the same texture as the named footprint but under another name. Names play
    // no part in sameness, so the two merge, and footprints are taken before rules, so the
    // observed name wins.
    GrassMaskRule ruleSame = NewGrassMaskRule(RuleTexture(0x10, 128, 32), GrassMaskMode::Custom);
    ruleSame.Rule.Target.AssetName = "rule";
    const std::vector<GrassMaskRule> masks = {ruleSame,
                                              NewGrassMaskRule(RuleTexture(0x10, 64, 64), GrassMaskMode::Off)};
    const std::vector<GrassTextureSelector> list = ListGrassMaskOverlays(footprints, masks);
    // Five inputs give three entries, ordered by hash and then by width: 64 x 64 comes before 128
    // x 32 although it is taller.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_TRUE(SameGrassTexture(list[0], RuleTexture(0x10, 64, 64)));
    EXPECT_TRUE(SameGrassTexture(list[1], RuleTexture(0x10, 128, 32)));
    EXPECT_EQ(list[1].AssetName, "observed");  // the first occurrence is kept
    EXPECT_TRUE(SameGrassTexture(list[2], RuleTexture(0x20, 8, 8)));
}

TEST(GrassMaskOverlayList, ModeLabels) {
    // A texture without a rule is passed as null and reads the same as one with an explicit
    // automatic rule.
    EXPECT_STREQ(GrassMaskModeLabel(nullptr), "MASK auto");
    const GrassMaskRule automatic = NewGrassMaskRule(RuleTexture(1, 1, 1), GrassMaskMode::Automatic);
    const GrassMaskRule custom = NewGrassMaskRule(RuleTexture(1, 1, 1), GrassMaskMode::Custom);
    const GrassMaskRule off = NewGrassMaskRule(RuleTexture(1, 1, 1), GrassMaskMode::Off);
    EXPECT_STREQ(GrassMaskModeLabel(&automatic), "MASK auto");
    EXPECT_STREQ(GrassMaskModeLabel(&custom), "MASK custom");
    EXPECT_STREQ(GrassMaskModeLabel(&off), "MASK off");
}

TEST(GrassMaskPreviewCopy, TakenAgainOnlyWhenTheSelectionOrTheStoreChanges) {
    GrassTextureSourceCache& cache = GrassTextureSourceCache::Instance();
    // The cache is one object for the whole process, so entries from earlier tests have to go
    // before this one counts on what is missing.
    cache.Clear();
    const std::vector<std::uint8_t> first = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<std::uint8_t> second = {9, 10, 11, 12};
    cache.ObserveDecoded(0x71, 2, 1, first);
    GrassMaskPreviewCopy copy;

    // The data pointer is kept to prove that nothing is copied again: a fresh vector with equal
    // bytes would pass a comparison of contents but not necessarily one of addresses.
    const std::uint8_t* taken = RefreshGrassMaskPreview(copy, cache, 0x71).rgba8.data();
    EXPECT_EQ(copy.preview.rgba8, first);
    EXPECT_EQ(copy.preview.width, 2);
    // Later frames with the same selection draw the bytes already copied.
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(RefreshGrassMaskPreview(copy, cache, 0x71).rgba8.data(), taken);
    }

    // A selection not decoded yet shows nothing until the store gains it.
    EXPECT_TRUE(RefreshGrassMaskPreview(copy, cache, 0x72).rgba8.empty());
    cache.ObserveDecoded(0x72, 1, 1, second);
    EXPECT_EQ(RefreshGrassMaskPreview(copy, cache, 0x72).rgba8, second);
    // Only one selection is held at a time, so going back to the first hash has to fetch its bytes
    // from the store again. Hash 0 means no selection and empties the preview.
    EXPECT_EQ(RefreshGrassMaskPreview(copy, cache, 0x71).rgba8, first);
    EXPECT_TRUE(RefreshGrassMaskPreview(copy, cache, 0).rgba8.empty());

    // A cleared store leaves no stale pixels behind.
    RefreshGrassMaskPreview(copy, cache, 0x71);
    cache.Clear();
    EXPECT_TRUE(RefreshGrassMaskPreview(copy, cache, 0x71).rgba8.empty());
}

TEST(GrassParameterRules, RimStartKeepsTheEndBeyondIt) {
    struct Case {
        float startMetres, storedEnd, start, end;
    };
    // Metres become world units at 100 to one, and the end is kept at least one unit past the
    // start. A start of 5 m gives 500 and lifts an end of 300 to 501; a start of 8 m meets an end
    // of exactly 800, which also has to move, to 801.
    const Case cases[] = {
        {5.0f, 300.0f, 500.0f, 501.0f}, {1.0f, 800.0f, 100.0f, 800.0f}, {8.0f, 800.0f, 800.0f, 801.0f}};
    for (const Case& c : cases) {
        GrassAppearanceSettings appearance;
        appearance.ToonRimFadeEnd = c.storedEnd;
        SetGrassRimFadeStartMetres(appearance, c.startMetres);
        EXPECT_FLOAT_EQ(appearance.ToonRimFadeStart, c.start);
        EXPECT_FLOAT_EQ(appearance.ToonRimFadeEnd, c.end);
    }
}

TEST(GrassParameterRules, FieldResolutionItems) {
    // A resolution that is not among the four choices falls back to item 0, so a stored 100, 0 or
    // 512 still gives the combo a valid index.
    const std::pair<std::uint16_t, int> cases[] = {{32, 0}, {64, 1}, {128, 2}, {256, 3}, {100, 0}, {0, 0}, {512, 0}};
    for (const auto& [resolution, item] : cases) EXPECT_EQ(GrassFieldResolutionItem(resolution), item) << resolution;
    EXPECT_EQ(GrassFieldResolutionOfItem(0), 32);
    EXPECT_EQ(GrassFieldResolutionOfItem(3), 256);
}

TEST(GrassParameterRules, RangesAndSegmentsStayOrdered) {
    float minimum = 50.0f;
    float maximum = 40.0f;
    // The maximum of 40 lies below the minimum of 50 and comes out as 50. The later pair, 50 and
    // 70, is already in order and keeps its maximum.
    OrderGrassRange(minimum, maximum);
    EXPECT_FLOAT_EQ(maximum, 50.0f);
    maximum = 70.0f;
    OrderGrassRange(minimum, maximum);
    EXPECT_FLOAT_EQ(maximum, 70.0f);

    InteractiveGrassSettings grass;
    grass.Appearance.BladeSegments = 8;
    grass.Performance.FarBladeSegments = 5;
    // Far blades may not have more segments than near ones, so lowering the near count to 3 pulls
    // the far count down from 5. Raising it to 10 afterwards does not give the old far count back.
    SetGrassNearBladeSegments(grass, 3);
    EXPECT_EQ(grass.Appearance.BladeSegments, 3);
    EXPECT_EQ(grass.Performance.FarBladeSegments, 3);
    SetGrassNearBladeSegments(grass, 10);
    EXPECT_EQ(grass.Performance.FarBladeSegments, 3);

    GrassPerformanceSettings performance;
    performance.SegmentLodStartDistance = 900.0f;
    performance.SegmentLodEndDistance = 400.0f;
    // The return value tells whether the end was moved. Equal distances are allowed, so the second
    // call finds 900 and 900 and reports no change.
    EXPECT_TRUE(RaiseGrassSegmentLodEnd(performance));
    EXPECT_FLOAT_EQ(performance.SegmentLodEndDistance, 900.0f);
    EXPECT_FALSE(RaiseGrassSegmentLodEnd(performance));
}

}  // namespace
}  // namespace Fast::Tavro
