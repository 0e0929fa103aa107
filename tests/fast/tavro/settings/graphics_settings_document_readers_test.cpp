/*
 * Checks the functions that read single values out of a JSON object into a variable. Most tests
 * follow one pattern: the variable starts with a known value, the reader is given the member "v",
 * and then the variable, the reported issues and often the Changed flag are compared. A value that
 * cannot be used must leave the variable as it was and add an issue for its path. The legacy and
 * screen-space readers differ in what they report, and have tests of their own.
 */
#include "fast/tavro/settings/graphics_settings_document_readers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "document_test_support.h"

namespace Fast::Tavro::SettingsDocument {
namespace {

using DocumentTest::Issue;
using DocumentTest::IssuesOf;
using nlohmann::json;

constexpr const char* kPath = "Graphics.Test.Value";
const std::vector<Issue> kNone;
// The third member is written out here, so these lists do not depend on the default of Issue.
const std::vector<Issue> kMissing{{kPath, "missing value restored from defaults", true}};
const std::vector<Issue> kInvalid{{kPath, "invalid value restored from defaults", true}};

// The member "v" of {"v": <text>}, or an empty object for an empty text.
json Holder(const std::string& text) {
    // The text goes into the document as it is, so a row that means a JSON string must bring its
    // own quotes. An empty text stands for an absent key, which gives another report than a wrong
    // value.
    return text.empty() ? json::object() : json::parse("{\"v\": " + text + "}");
}

// The same rules are checked for three widths, because a number that fits one type can be too
// large for the next: 65536 is refused for 16 bits and would be valid for 32.
TEST(GraphicsSettingsDocumentReaders, IntegerMembersTakeOnlyIntegersOfTheirWidth) {
    struct Row {
        std::string Text;
        bool Stored;
        // Used only when Stored is true; refused rows hold 0 here and are checked against the
        // starting value instead.
        std::uint64_t Value;
        std::vector<Issue> Issues;
    };
    // The limits 0 and 65535 are accepted. 65536 would turn into 0 if it were narrowed unchecked,
    // and 2.0 is refused although it is whole, because JSON parsing makes it a floating-point
    // number.
    const std::vector<Row> u16Rows{
        {"65535", true, 65535, kNone}, {"0", true, 0, kNone},       {"65536", false, 0, kInvalid},
        {"-1", false, 0, kInvalid},    {"2.0", false, 0, kInvalid}, {"true", false, 0, kInvalid},
        {"\"7\"", false, 0, kInvalid}, {"null", false, 0, kInvalid}, {"", false, 0, kMissing},
    };
    for (const Row& row : u16Rows) {
        SCOPED_TRACE("u16 " + row.Text);
        GraphicsSettingsLoadResult result;
        // No row contains 4321, so finding it afterwards proves that the reader did not write.
        std::uint16_t out = 4321;
        EXPECT_EQ(ReadScalar(Holder(row.Text), "v", out, kPath, result), row.Stored);
        EXPECT_EQ(out, row.Stored ? row.Value : 4321u);
        EXPECT_EQ(IssuesOf(result), row.Issues);
        // For these members Changed goes together with a report; the hash and screen-space tests
        // show cases where it does not.
        EXPECT_EQ(result.Changed, !row.Issues.empty());
    }
    const std::vector<Row> u32Rows{
        {"4294967295", true, 4294967295u, kNone}, {"4294967296", false, 0, kInvalid},
        {"1280.0", false, 0, kInvalid},           {"\"1280\"", false, 0, kInvalid},
        {"-1", false, 0, kInvalid},
    };
    for (const Row& row : u32Rows) {
        SCOPED_TRACE("u32 " + row.Text);
        GraphicsSettingsLoadResult result;
        std::uint32_t out = 99;
        EXPECT_EQ(ReadScalar(Holder(row.Text), "v", out, kPath, result), row.Stored);
        EXPECT_EQ(out, row.Stored ? row.Value : 99u);
        EXPECT_EQ(IssuesOf(result), row.Issues);
    }
    const std::vector<Row> u8Rows{{"255", true, 255, kNone}, {"256", false, 0, kInvalid}};
    for (const Row& row : u8Rows) {
        SCOPED_TRACE("u8 " + row.Text);
        GraphicsSettingsLoadResult result;
        std::uint8_t out = 9;
        EXPECT_EQ(ReadScalar(Holder(row.Text), "v", out, kPath, result), row.Stored);
        EXPECT_EQ(out, row.Stored ? row.Value : 9u);
        EXPECT_EQ(IssuesOf(result), row.Issues);
    }
}

TEST(GraphicsSettingsDocumentReaders, FloatBoolAndStringMembers) {
    struct FloatRow {
        std::string Text;
        float Expected;
        std::vector<Issue> Issues;
    };
    // An integer such as 2 is accepted for a float. The largest float is accepted in both signs,
    // while 1e39 is a valid double beyond it and must be refused rather than become infinity.
    for (const FloatRow& row : std::vector<FloatRow>{{"2", 2.0f, kNone},
                                                     {"0.9", 0.9f, kNone},
                                                     {"3.4028234663852886e38", 3.4028234663852886e38f, kNone},
                                                     {"-3.4028234663852886e38", -3.4028234663852886e38f, kNone},
                                                     {"1e39", 7.0f, kInvalid},
                                                     {"-1e39", 7.0f, kInvalid},
                                                     {"\"1\"", 7.0f, kInvalid},
                                                     {"", 7.0f, kMissing}}) {
        SCOPED_TRACE("float " + row.Text);
        GraphicsSettingsLoadResult result;
        float out = 7.0f;
        ReadScalar(Holder(row.Text), "v", out, kPath, result);
        EXPECT_EQ(out, row.Expected);
        EXPECT_EQ(IssuesOf(result), row.Issues);
    }
    for (const auto& [text, issues] : std::vector<std::pair<std::string, std::vector<Issue>>>{
             {"false", kNone}, {"1", kInvalid}, {"0", kInvalid}, {"\"true\"", kInvalid}, {"", kMissing}}) {
        SCOPED_TRACE("bool " + text);
        GraphicsSettingsLoadResult result;
        // Starts as true, so that the only valid row, false, gives a visible change. The numbers 1
        // and 0 are not taken as flags here, unlike in the legacy reader below.
        bool out = true;
        ReadScalar(Holder(text), "v", out, kPath, result);
        EXPECT_EQ(out, issues.empty() ? false : true);
        EXPECT_EQ(IssuesOf(result), issues);
    }
    GraphicsSettingsLoadResult result;
    std::string out = "kept";
    ReadScalar(Holder("\" spaced/Path \""), "v", out, kPath, result);
    EXPECT_EQ(out, " spaced/Path ") << "strings are taken verbatim";
    // The second read uses the same variable and result. It must keep the string from the first
    // read, and the single issue in the list is its own.
    ReadScalar(Holder("5"), "v", out, kPath, result);
    EXPECT_EQ(out, " spaced/Path ");
    EXPECT_EQ(IssuesOf(result), kInvalid);
}

// A hash is normally a string of 1 to 16 hexadecimal digits in either case, with an optional 0x or
// 0X in front. A plain unsigned number is taken as well.
TEST(GraphicsSettingsDocumentReaders, Hashes) {
    struct Row {
        std::string Text;
        std::uint64_t Expected;
        std::vector<Issue> Issues;
        // Has its own column because it does not follow from the issues: a hash stored as the
        // number 255 is read without a report, yet marks the document as changed.
        bool Changed;
    };
    const std::vector<Issue> hex{{kPath, "invalid hexadecimal hash restored from defaults", true}};
    const std::vector<Issue> kind{{kPath, "invalid hash restored from defaults", true}};
    constexpr std::uint64_t kOld = 0x1234;
    // The limit counts digits, not value: seventeen digits are refused even where the number is
    // only 1. Signs and spaces are refused too. 18446744073709551615 is the largest 64-bit value,
    // so the numeric form covers the full range.
    const std::vector<Row> rows{
        {"\"0\"", 0, kNone, false},
        {"\"0x\"", kOld, hex, true},
        {"\"\"", kOld, hex, true},
        {"\"ffffffffffffffff\"", 0xffffffffffffffffull, kNone, false},
        {"\"0X00000000DEADbeef\"", 0xdeadbeefull, kNone, false},
        {"\"00000000000000001\"", kOld, hex, true},
        {"\" 1\"", kOld, hex, true},
        {"\"+1\"", kOld, hex, true},
        {"\"12g\"", kOld, hex, true},
        {"-5", kOld, kind, true},
        {"2.0", kOld, kind, true},
        {"true", kOld, kind, true},
        {"255", 255, kNone, true},
        {"18446744073709551615", 0xffffffffffffffffull, kNone, true},
        {"", kOld, {{kPath, "missing hash restored from defaults", true}}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("hash " + row.Text);
        GraphicsSettingsLoadResult result;
        std::uint64_t out = kOld;
        ReadHash(Holder(row.Text), "v", out, kPath, result);
        EXPECT_EQ(out, row.Expected);
        EXPECT_EQ(IssuesOf(result), row.Issues);
        EXPECT_EQ(result.Changed, row.Changed);
    }
}

TEST(GraphicsSettingsDocumentReaders, ColourArraysAreStoredWholeOrNotAtAll) {
    const std::vector<Issue> array{{kPath, "invalid color array restored from defaults", true}};
    const std::vector<Issue> component{{kPath, "invalid color component restored from defaults", true}};
    const std::array<float, 3> old{0.25f, 0.5f, 0.75f};
    // In the component rows one or two numbers are valid, yet the old colour must stay complete,
    // so nothing may be stored before all three are checked. Components above 1 are accepted. An
    // absent array gets the same report as one of the wrong length.
    const std::vector<std::tuple<std::string, std::array<float, 3>, std::vector<Issue>>> rows{
        {"[1, 2, 0.9]", {1.0f, 2.0f, 0.9f}, kNone},
        {"[1, 2]", old, array},
        {"[1, 2, 3, 4]", old, array},
        {"{\"r\": 1}", old, array},
        {"", old, array},
        {"[1, 2, \"3\"]", old, component},
        {"[1, 2, 1e39]", old, component},
        {"[null, 2, 3]", old, component},
    };
    for (const auto& [text, expected, issues] : rows) {
        SCOPED_TRACE("colour " + text);
        GraphicsSettingsLoadResult result;
        std::array<float, 3> out = old;
        ReadFloatArray(Holder(text), "v", out, kPath, result);
        EXPECT_EQ(out, expected);
        EXPECT_EQ(IssuesOf(result), issues);
    }
}

// Case matters: "half" is unknown and keeps Quarter. A number is refused as an invalid value
// instead of being taken as the position of a name.
TEST(GraphicsSettingsDocumentReaders, EnumerationsByExactName) {
    const std::vector<std::tuple<std::string, GlobalIlluminationResolution, std::vector<Issue>>> rows{
        {"\"Half\"", GlobalIlluminationResolution::Half, kNone},
        {"\"half\"",
         GlobalIlluminationResolution::Quarter,
         {{kPath, "unknown enum name restored from defaults", true}}},
        {"1", GlobalIlluminationResolution::Quarter, kInvalid},
        {"", GlobalIlluminationResolution::Quarter, kMissing},
    };
    for (const auto& [text, expected, issues] : rows) {
        SCOPED_TRACE("enum " + text);
        GraphicsSettingsLoadResult result;
        GlobalIlluminationResolution out = GlobalIlluminationResolution::Quarter;
        ReadEnum(Holder(text), "v", out, kGlobalIlluminationResolutionNames, kPath, result);
        EXPECT_EQ(out, expected);
        EXPECT_EQ(IssuesOf(result), issues);
    }
    GraphicsSettingsLoadResult result;
    FrameRateMode mode = FrameRateMode::Uncapped;
    ReadEnum(Holder("\"Fixed60\""), "v", mode, kFrameRateNames, kPath, result);
    EXPECT_EQ(mode, FrameRateMode::Interpolated2x) << "the alias row reads as its value";
    // Reading knows the alias, but writing gives the value's own name, so "Fixed60" turns into
    // "Interpolated2x" once the settings are saved.
    EXPECT_EQ(WrittenName(kFrameRateNames, FrameRateMode::Interpolated2x), "Interpolated2x");
    EXPECT_EQ(WrittenName(kFrameRateNames, static_cast<FrameRateMode>(4)), "Original30");
    EXPECT_TRUE(result.Issues.empty());
}

// The return value is the only sign of success here, since this reader takes no result object to
// report to. If it returns false, the variable must be unchanged.
TEST(GraphicsSettingsDocumentReaders, LegacyValuesFollowNestedKeysAndReportNothing) {
    const json root = json::parse(R"({"CVars": {"two": 2, "zero": 0, "float": 0.0, "flag": true, "big": 1e300,
                                     "huge": 1e39, "text": "1", "nested": 5}})");
    // For a flag, an integer counts as true unless it is 0. The floating-point 0.0 and the text
    // "1" are not accepted.
    const std::vector<std::tuple<std::string, bool, bool>> bools{
        {"two", true, true}, {"zero", true, false}, {"flag", true, true}, {"float", false, false},
        {"text", false, false}, {"absent", false, false}};
    for (const auto& [key, read, expected] : bools) {
        SCOPED_TRACE("bool " + key);
        bool out = false;
        EXPECT_EQ(ReadLegacyValue(root, {"CVars", key}, out), read);
        EXPECT_EQ(out, expected);
    }
    // Starts as true, because a false left in the variable would look the same as a failed read
    // that had written its default.
    bool untouched = true;
    EXPECT_FALSE(ReadLegacyValue(root, {"CVars", "nested", "deeper"}, untouched)) << "a step through a number";
    EXPECT_TRUE(untouched);

    float out = 7.0f;
    EXPECT_TRUE(ReadLegacyValue(root, {"CVars", "two"}, out));
    EXPECT_EQ(out, 2.0f);
    // ReadScalar refuses 1e39, but this reader returns true and passes infinity on, so a true
    // return does not mean that the float is finite.
    EXPECT_TRUE(ReadLegacyValue(root, {"CVars", "huge"}, out));
    EXPECT_TRUE(std::isinf(out)) << "finite as a double, narrowed past the float range";
    // The variable holds infinity by now; setting it back to 7 lets the next two reads show that
    // they leave it alone.
    out = 7.0f;
    EXPECT_FALSE(ReadLegacyValue(root, {"CVars", "text"}, out));
    // The conversion goes one way: numbers can be read as flags, but a flag is not read as a
    // number.
    EXPECT_FALSE(ReadLegacyValue(root, {"CVars", "flag"}, out));
    EXPECT_EQ(out, 7.0f);
}

// An absent key in this block keeps the value and sets Changed without a report, where ReadScalar
// would report a missing value.
TEST(GraphicsSettingsDocumentReaders, ScreenSpaceKeysAbsentOnlyMarkTheDocument) {
    const json screen = json::parse(R"({"Sections": 300, "Radius": 2})");
    GraphicsSettingsLoadResult result;
    std::uint8_t sections = 3;
    std::uint16_t sectors = 64;
    float radius = 1.0f;
    ReadScreenSpaceGiValue(screen, "Sectors", sectors, result);
    EXPECT_TRUE(result.Changed);
    EXPECT_TRUE(result.Issues.empty());
    EXPECT_EQ(sectors, 64u);
    ReadScreenSpaceGiValue(screen, "Radius", radius, result);
    EXPECT_EQ(radius, 2.0f);
    // 300 does not fit into 8 bits and would become 44 if cut down, so the old 3 must stay. The
    // path in the report is built from the key. As one result serves all three reads, the list
    // also shows that the first two added nothing.
    ReadScreenSpaceGiValue(screen, "Sections", sections, result);
    EXPECT_EQ(sections, 3u);
    EXPECT_EQ(IssuesOf(result), (std::vector<Issue>{{"Graphics.Effects.GlobalIllumination.ScreenSpace.Sections",
                                                     "invalid value restored from defaults", true}}));
}

TEST(GraphicsSettingsDocumentReaders, ObjectsAndMembers) {
    const json parent = json::parse(R"({"object": {}, "array": [], "number": 1})");
    // The key "0" is not taken as an index: something that is not an object has no members, and
    // the lookup returns null instead of throwing.
    EXPECT_EQ(FindMember(json::array({1}), "0"), nullptr);
    EXPECT_NE(FindMember(parent, "number"), nullptr);
    GraphicsSettingsLoadResult result;
    // An empty object is still an object, so it is returned without a report. Null comes back both
    // for a wrong type and for an absent key, and only the message tells them apart.
    EXPECT_NE(RequireObject(parent, "object", "P.object", result), nullptr);
    EXPECT_EQ(RequireObject(parent, "array", "P.array", result), nullptr);
    EXPECT_EQ(RequireObject(parent, "absent", "P.absent", result), nullptr);
    EXPECT_EQ(IssuesOf(result), (std::vector<Issue>{{"P.array", "non-object value restored from defaults", true},
                                                     {"P.absent", "missing object restored from defaults", true}}));
}

}  // namespace
}  // namespace Fast::Tavro::SettingsDocument
