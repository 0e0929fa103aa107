/*
 * Checks the saved text list of DLSS feature keys, from parsing through selection to the
 * renderer's file. A current record holds a form word, an extent, a key count and then five
 * numbers per key: output width, output height, quality, sRGB and preset. The version 1 form holds
 * a single key with the extent behind it. Parsing gives an optional record, formatting turns keys
 * and extent back into text, and selection narrows the keys to those that fit the present settings
 * and extent. The last test runs the renderer's load, prepare and store steps over a real file in
 * a temporary cache directory.
 */
#include "fast/backends/vulkan/passes/gfx_vulkan_dlss_record.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/tavro/settings/graphics_settings.h"
#include "gfx_vulkan_test_access.h"
#include "scoped_env.h"
#include "tavro_test/temp_dir.h"

namespace Fast {
namespace {

using Tavro::NriDlssFeatureKey;
using Tavro::UpscalerQuality;

// Takes its arguments in the order in which the text form lists a key's numbers, so "1920 1080 4 1
// 11" reads as Key(1920, 1080, Performance, true, 11).
NriDlssFeatureKey Key(std::uint32_t width, std::uint32_t height, UpscalerQuality quality, bool srgb,
                      std::uint8_t preset) {
    NriDlssFeatureKey key;
    key.outputWidth = width;
    key.outputHeight = height;
    key.quality = quality;
    key.srgb = srgb;
    key.preset = preset;
    return key;
}

// Builds well-formed key lines that differ in their output width: Keys(2) gives "100 200 2 1 5"
// and "101 200 2 1 5". A case that uses them can then fail only through its header or through a
// line added behind them.
std::string Keys(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += std::to_string(100 + i) + " 200 2 1 5\n";
    return text;
}

TEST(DlssFeatureRecord, ReadsBothFormsAndIgnoresAnythingElse) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t keys;  // 0: no record
    };
    // The refused cases sit just past a limit and are otherwise complete. "count 9" really carries
    // nine keys, so the count alone refuses it, and preset 256 is the first value that no longer
    // fits the key's 8-bit preset. One bad key drops the whole record, including the two good keys
    // before it.
    const Case cases[] = {
        {"count 1", "corvane-dlss-features-v2 1280 720 1\n" + Keys(1), 1},
        {"count 8", "corvane-dlss-features-v2 1280 720 8\n" + Keys(8), 8},
        {"count 0", "corvane-dlss-features-v2 1280 720 0\n", 0},
        {"count 9", "corvane-dlss-features-v2 1280 720 9\n" + Keys(9), 0},
        {"fewer keys than counted", "corvane-dlss-features-v2 1280 720 3\n" + Keys(2), 0},
        {"preset 256 in the third key", "corvane-dlss-features-v2 1280 720 3\n" + Keys(2) + "1280 720 2 0 256\n", 0},
        {"quality 6", "corvane-dlss-features-v2 1280 720 1\n1280 720 6 0 5\n", 0},
        {"sRGB 2", "corvane-dlss-features-v2 1280 720 1\n1280 720 2 2 5\n", 0},
        {"zero output width", "corvane-dlss-features-v2 1280 720 1\n0 720 2 0 5\n", 0},
        {"tokens across lines", "corvane-dlss-features-v2\n1280\n720   1 1280 720\n2 0 5", 1},
        {"version 1", "corvane-dlss-feature-v1 1920 1080 4 1 11 1920 1080", 1},
        {"version 1 without its size", "corvane-dlss-feature-v1 1920 1080 4 1 11 1920", 0},
        {"unknown word", "corvane-dlss-features-v3 1280 720 1\n" + Keys(1), 0},
        {"empty", "", 0},
        {"truncated", "corvane-dlss-features-v2 1280 7", 0},
    };
    for (const Case& c : cases) {
        const std::optional<DlssFeatureRecordText> record = ParseDlssFeatureRecord(c.text);
        EXPECT_EQ(record.has_value(), c.keys != 0) << c.name;
        if (record) {
            EXPECT_EQ(record->keys.size(), c.keys) << c.name;
        }
    }
    // The output size and the extent differ here, so a parser that swapped them would be caught:
    // 1920x1080 belongs to the key, and the trailing 1600x900 is the record's extent.
    const std::optional<DlssFeatureRecordText> v1 =
        ParseDlssFeatureRecord("corvane-dlss-feature-v1 1920 1080 4 1 11 1600 900");
    ASSERT_TRUE(v1);
    EXPECT_EQ(v1->width, 1600u);
    EXPECT_EQ(v1->height, 900u);
    EXPECT_EQ(v1->keys[0], Key(1920, 1080, UpscalerQuality::Performance, true, 11));
}

// Formatting has a single output form, so an old record moves to version 2 the first time it is
// written. The extent goes from the end of the text to the header, and the count 1 is added.
TEST(DlssFeatureRecord, AVersionOneRecordIsWrittenInVersionTwoFormAndReadsBack) {
    const std::optional<DlssFeatureRecordText> v1 =
        ParseDlssFeatureRecord("corvane-dlss-feature-v1 1920 1080 4 1 11 1600 900");
    ASSERT_TRUE(v1);
    const std::string text = FormatDlssFeatureRecord(v1->keys, v1->width, v1->height);
    EXPECT_EQ(text, "corvane-dlss-features-v2 1600 900 1\n1920 1080 4 1 11\n");
    const std::optional<DlssFeatureRecordText> again = ParseDlssFeatureRecord(text);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->keys, v1->keys);
    EXPECT_EQ(again->width, 1600u);
}

TEST(DlssFeatureRecord, SelectionNeedsTheDlssUpscalerTheRecordedExtentAndMatchingKeys) {
    Tavro::GraphicsSettings dlss;
    dlss.AA.Mode = Tavro::AntiAliasingMode::Upscaler;
    dlss.AA.Upscaler.Provider = Tavro::UpscalerProvider::DLSS;
    dlss.AA.Upscaler.Quality = UpscalerQuality::Quality;
    dlss.AA.Upscaler.DlssModel = Tavro::DlssModel::CNN;  // preset 5 at this quality
    DlssFeatureRecordText record;
    record.width = 1280;
    record.height = 720;
    // Quality and preset decide. The second key fails on quality and the third on preset 11, while
    // the fourth passes although its output size and sRGB flag differ from the first. The result
    // keeps the record's order, giving indices 0 and 3.
    record.keys = {
        Key(1280, 720, UpscalerQuality::Quality, false, 5), Key(640, 360, UpscalerQuality::Balanced, false, 5),
        Key(1280, 720, UpscalerQuality::Quality, true, 11), Key(960, 540, UpscalerQuality::Quality, true, 5)};

    const std::vector<NriDlssFeatureKey> both = SelectRecordedDlssFeatures(record, dlss, 1280, 720);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0], record.keys[0]);
    EXPECT_EQ(both[1], record.keys[3]);

    // Each copy below changes one setting of a selection known to succeed, so an empty result has
    // one possible cause.
    Tavro::GraphicsSettings taa = dlss;
    taa.AA.Mode = Tavro::AntiAliasingMode::TAA;
    EXPECT_TRUE(SelectRecordedDlssFeatures(record, taa, 1280, 720).empty());
    Tavro::GraphicsSettings fsr = dlss;
    fsr.AA.Upscaler.Provider = Tavro::UpscalerProvider::FSR;
    EXPECT_TRUE(SelectRecordedDlssFeatures(record, fsr, 1280, 720).empty());
    // The extent must match exactly; a single row more is enough to select nothing.
    EXPECT_TRUE(SelectRecordedDlssFeatures(record, dlss, 1280, 721).empty());
    EXPECT_TRUE(SelectRecordedDlssFeatures(record, dlss, 1920, 1080).empty());
}

TEST(DlssFeatureRecord, NothingIsLoadedOrPendingWhileDlssIsUnavailable) {
    const tavro_test::TempDir cache;
    vulkan_backend_test::ScopedEnv directory("CORVANE_RENDERER_CACHE_DIR", cache.Path().c_str());
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // renderer looks for it.
    std::ofstream(cache.Path() / "dlss_feature.txt") << "corvane-dlss-features-v2 1280 720 1\n1280 720 2 0 5\n";
    EXPECT_EQ(GfxRenderingAPIVulkan::DlssFeatureRecordPath(), cache.Path() / "dlss_feature.txt");

    GfxRenderingAPIVulkan renderer(nullptr);
    renderer.LoadDlssFeatureRecord();
    // The file holds a well-formed record with one key, so the missing value comes from DLSS being
    // unavailable and not from a failed parse.
    EXPECT_FALSE(GfxRenderingAPIVulkanTestAccess::DlssRecord(renderer).has_value());
    EXPECT_FALSE(GfxRenderingAPIVulkanTestAccess::DlssPending(renderer).load());
    // Frame start finds nothing to prepare; frame end finds no feature and leaves the file alone.
    renderer.PrepareRecordedDlssFeature();
    renderer.StoreDlssFeatureRecord();
    std::ifstream in(cache.Path() / "dlss_feature.txt");
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "corvane-dlss-features-v2 1280 720 1");
}

}  // namespace
}  // namespace Fast
