/*
 * Checks the QBF font parser and the coverage built from a native font and its higher-resolution
 * counterpart. ParseNativeQbfFont validates a file and gives a view that maps character codes to
 * glyph offsets. NativeFontCoverage::Load takes both files, matches their characters and stores
 * one byte per HD pixel under the native glyph's offset. A failed load returns false with a
 * message and leaves the earlier coverage as it was.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavro_native/ui/native_qbf_font.h"

namespace {

using TavroNativeGame::NativeFontCoverage;
using TavroNativeGame::ParseNativeQbfFont;
using Bytes = std::vector<std::uint8_t>;

Bytes ReadFixture(const std::string& name) {
    std::ifstream file(std::string(TAVRO_HD_FONT_DIR) + "/qbf/" + name, std::ios::binary);
    EXPECT_TRUE(file) << name;
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

TEST(NativeQbfFont, RefusesFilesThatBreakTheFormat) {
    // The intact file has to parse, or the refusals below would prove nothing.
    ASSERT_TRUE(ParseNativeQbfFont(ReadFixture("native16.qbf")));
    for (const char* name : {"code_order.qbf", "code_repeat.qbf", "no_default.qbf", "short.qbf", "long.qbf",
                             "byte12.qbf", "byte15.qbf", "glyph_index.qbf", "cell12.qbf"}) {
        EXPECT_FALSE(ParseNativeQbfFont(ReadFixture(name))) << name;
        // Refused as either side of a coverage pair, with the one message.
        NativeFontCoverage coverage;
        std::string error;
        EXPECT_FALSE(coverage.Load(ReadFixture(name), ReadFixture("hd32.qbf"), &error)) << name;
        EXPECT_EQ(error, "invalid or unsupported QBF coverage") << name;
        EXPECT_FALSE(coverage.Load(ReadFixture("native16.qbf"), ReadFixture(name), &error)) << name;
        EXPECT_EQ(error, "invalid or unsupported QBF coverage") << name;
    }
}

TEST(NativeQbfFont, ParsesGlyphOffsetsByCode) {
    const auto view = ParseNativeQbfFont(ReadFixture("native16.qbf"));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->cellWidth, 16u);
    // 16 * 16 pixels at four bits each make 128 bytes, so with glyph data starting at 40 the
    // second glyph begins at 40 + 128 = 168.
    EXPECT_EQ(view->bytesPerGlyph, 128u);
    EXPECT_EQ(view->glyphDataOffset, 40u);
    EXPECT_EQ(view->GlyphOffset(0x41), 40u);
    EXPECT_EQ(view->GlyphOffset(0x42), 168u);
    EXPECT_EQ(view->GlyphOffset(0x43), 40u);  // shares the glyph of 0x41
    // A code the font lacks gives no value; the lookup does not fall back to a default glyph.
    EXPECT_FALSE(view->GlyphOffset(0x44));
}

TEST(NativeFontCoverage, ExpandsEveryNativeGlyphFromTheHdFile) {
    std::ifstream in(std::string(TAVRO_HD_FONT_DIR) + "/qbf/coverage.json");
    const nlohmann::json expected = nlohmann::json::parse(in);
    NativeFontCoverage coverage;
    std::string error = "stale";
    ASSERT_TRUE(coverage.Load(ReadFixture("native16.qbf"), ReadFixture("hd32.qbf"), &error)) << error;
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(coverage.scale, 2u);
    EXPECT_EQ(coverage.nativeCellWidth, 16u);
    EXPECT_EQ(coverage.nativeCellHeight, 16u);
    EXPECT_EQ(coverage.glyphs.size(), expected["glyphs"].size());
    // JSON object keys are strings, so each offset is turned back into a number for the lookup.
    for (const auto& [offset, values] : expected["glyphs"].items()) {
        const auto glyph = coverage.Glyph(static_cast<std::uint32_t>(std::stoul(offset)));
        EXPECT_EQ(Bytes(glyph.begin(), glyph.end()), values.get<Bytes>()) << offset;
    }
    // The fixture's first HD byte is 0xF0.
    EXPECT_EQ(coverage.Glyph(40)[0], 255);
    // The high four bits are the first pixel: 15 expands to 15 * 17 = 255, and the low four bits,
    // 0, stay 0.
    EXPECT_EQ(coverage.Glyph(40)[1], 0);
    // Offset 41 lies inside a glyph and 0 in the header. Only exact glyph starts are found.
    EXPECT_TRUE(coverage.Glyph(41).empty());
    EXPECT_TRUE(coverage.Glyph(0).empty());
    // Two distinct glyphs of 32 * 32 pixels at one byte each make 2048. Code 0x43 shares the entry
    // of 0x41 and adds nothing.
    EXPECT_EQ(coverage.ExpandedBytes(), 2u * 32 * 32);
}

TEST(NativeFontCoverage, FailuresNameTheFaultAndKeepTheOldCoverage) {
    const Bytes native = ReadFixture("native16.qbf");
    NativeFontCoverage coverage;
    ASSERT_TRUE(coverage.Load(native, ReadFixture("hd32.qbf"), nullptr));
    // A copy, so that each failed load is compared with the contents from before it.
    const auto before = coverage.glyphs;
    struct Case {
        const char* hd;
        const char* message;
    };
    // The alias case rests on codes 0x41 and 0x43 sharing one native glyph. Coverage is keyed by
    // that glyph's offset, so their HD glyphs have to agree or one entry would need two contents.
    for (const Case& c : {Case{"hd32x48.qbf", "nonuniform QBF coverage density"},
                          Case{"hd8.qbf", "nonuniform QBF coverage density"},
                          Case{"hd32_missing.qbf", "missing native QBF character"},
                          Case{"hd32_alias_differs.qbf", "ambiguous native QBF glyph alias"}}) {
        std::string error;
        EXPECT_FALSE(coverage.Load(native, ReadFixture(c.hd), &error)) << c.hd;
        EXPECT_EQ(error, c.message) << c.hd;
        EXPECT_EQ(coverage.scale, 2u);
        EXPECT_EQ(coverage.glyphs, before) << c.hd;
    }
}

TEST(NativeFontCoverage, RefusesExpansionPastTheBudgetBeforeTakingIt) {
    // 4400 native glyphs share one 248 x 248 HD glyph: about 270 MB of coverage from two small files.
    NativeFontCoverage coverage;
    std::string error;
    EXPECT_FALSE(coverage.Load(ReadFixture("wide.qbf"), ReadFixture("wide_hd.qbf"), &error));
    EXPECT_EQ(error, "HD font pack exceeds its memory budget");
    EXPECT_TRUE(coverage.glyphs.empty());
    // The same pair fits a budget that holds it exactly, and not one byte less.
    const std::uint64_t needed = 4400ull * 248 * 248;
    // This pair expands to 2 * 32 * 32 = 2048 bytes. A budget of 2047 is refused and 2048
    // accepted, so the limit is inclusive.
    EXPECT_FALSE(coverage.Load(ReadFixture("native16.qbf"), ReadFixture("hd32.qbf"), &error, 2 * 32 * 32 - 1));
    EXPECT_EQ(error, "HD font pack exceeds its memory budget");
    EXPECT_TRUE(coverage.Load(ReadFixture("native16.qbf"), ReadFixture("hd32.qbf"), &error, 2 * 32 * 32));
    EXPECT_GT(needed, TavroNativeGame::kNativeHdFontMemoryBudget);
}

}  // namespace
