/*
 * Pins down the edge cases of the text helpers and of the Math functions, mostly through tables of
 * input and expected output. Where a helper takes both std::string and std::string_view, the same
 * rows go through both, since the two can differ, as they do at an embedded NUL. Two splitters are
 * covered with opposite habits: StringHelper::Split keeps empty pieces, Vorn::splitText drops them
 * and understands quotes.
 */
#include "vorn/utils/StringHelper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "vorn/utils/Math.h"

namespace {

using Strings = std::vector<std::string>;

// In these rows n delimiters give n + 1 pieces, so "a," yields "a" and an empty piece, and empty
// text yields one empty piece, not none.
TEST(StringHelperTest, SplitKeepsEmptyPiecesAndTheTextAfterTheLastDelimiter) {
    const struct {
        std::string text, delimiter;
        Strings pieces;
    } cases[] = {
        {"a,,b", ",", {"a", "", "b"}},
        {"a,", ",", {"a", ""}},
        {"abc", ",", {"abc"}},
        {"", ",", {""}},
        {"x = 1 = 2", " = ", {"x", "1", "2"}},
        {"a\r\nb", "\n", {"a\r", "b"}},
        {"abc", "", {"abc"}},  // an empty delimiter leaves the text whole
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StringHelper::Split(c.text, c.delimiter), c.pieces) << c.text;
        const auto views = StringHelper::Split(std::string_view(c.text), c.delimiter);
        // Copied into strings so both overloads are compared with the same expected pieces.
        EXPECT_EQ(Strings(views.begin(), views.end()), c.pieces) << c.text;
    }
}

TEST(StringHelperTest, TextFunctionsFollowTheirExamples) {
    // Removing the inner "ab" from "aabb" leaves "ab", which is removed in turn.
    EXPECT_EQ(StringHelper::Strip("aabb", "ab"), "");  // the first deletion forms a new "ab"
    EXPECT_EQ(StringHelper::Strip("x#y#", "#"), "xy");
    EXPECT_EQ(StringHelper::Strip("abc", ""), "abc");
    // Rescanning would find a new "a" in every insertion and would not end.
    EXPECT_EQ(StringHelper::Replace("aaa", "a", "aa"), "aaaaaa");  // inserted text is not rescanned
    EXPECT_EQ(StringHelper::Replace("abc", "", "x"), "abc");
    EXPECT_EQ(StringHelper::Replace("a.b.c", ".", "::"), "a::b::c");
    std::string inPlace = "one two";
    StringHelper::ReplaceOriginal(inPlace, "o", "0");
    EXPECT_EQ(inPlace, "0ne tw0");

    EXPECT_TRUE(StringHelper::StartsWith("textures/a.png", "textures/"));
    EXPECT_FALSE(StringHelper::StartsWith("tex", "textures"));
    EXPECT_TRUE(StringHelper::StartsWith("abc", std::string("ab\0zz", 5)));  // the prefix ends at its NUL
    EXPECT_TRUE(StringHelper::EndsWith("a.png", ".png"));
    EXPECT_TRUE(StringHelper::EndsWith("a.png", ""));
    EXPECT_FALSE(StringHelper::EndsWith("png", "a.png"));
    EXPECT_TRUE(StringHelper::Contains("abc", ""));
    EXPECT_FALSE(StringHelper::Contains("abc", "d"));
    EXPECT_TRUE(StringHelper::IEquals("Main.VKZ", "main.vkz"));
    EXPECT_FALSE(StringHelper::IEquals("ab", "abc"));

    Strings first = {"", "x", "y"};
    // A separator goes in only once the result has text: the leading empty item vanishes, while
    // the trailing one below still leaves "x,". Implode therefore does not always undo Split.
    EXPECT_EQ(StringHelper::Implode(first, ","), "x,y");
    Strings second = {"x", ""};
    EXPECT_EQ(StringHelper::Implode(second, ","), "x,");

    // Leading blanks are skipped and parsing stops at the first character that is not a digit of
    // the base.
    EXPECT_EQ(StringHelper::StrToL("  ff", 16), 255u);
    EXPECT_EQ(StringHelper::StrToL("12abc", 10), 12u);
    EXPECT_EQ(StringHelper::BoolStr(true), "true");
    EXPECT_EQ(StringHelper::BoolStr(false), "false");
    // Empty text passes, so a caller that needs a number must also test for emptiness.
    EXPECT_TRUE(StringHelper::HasOnlyDigits(""));
    EXPECT_TRUE(StringHelper::HasOnlyDigits("0123"));
    EXPECT_FALSE(StringHelper::HasOnlyDigits("12a"));
}

// Valid hex needs the prefix and at least one digit after it, so "0x" alone fails. An offset is
// either valid hex or a single decimal digit: "7" passes, "12" and "a" do not.
TEST(StringHelperTest, HexRulesAndConversions) {
    const struct {
        std::string text;
        bool hex, offset;
    } cases[] = {
        {"0x", false, false}, {"0X1f", true, true}, {"0x1g", false, false}, {"7", false, true},
        {"12", false, false}, {"a", false, false},  {"0xABC", true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StringHelper::IsValidHex(c.text), c.hex) << c.text;
        EXPECT_EQ(StringHelper::IsValidHex(std::string_view(c.text)), c.hex) << c.text;
        EXPECT_EQ(StringHelper::IsValidOffset(c.text), c.offset) << c.text;
        EXPECT_EQ(StringHelper::IsValidOffset(std::string_view(c.text)), c.offset) << c.text;
    }
    // The string forms stop at the first NUL; the view forms see every byte.
    const std::string withNul("0x1f\0zz", 7);
    EXPECT_TRUE(StringHelper::IsValidHex(withNul));
    EXPECT_FALSE(StringHelper::IsValidHex(std::string_view(withNul)));

    // Digits pair up from the left, and an odd last one becomes a byte of its own: "abc" gives AB
    // and 0C.
    EXPECT_EQ(StringHelper::HexToBytes("abc"), (std::vector<uint8_t>{0xAB, 0x0C}));
    // Characters that are not hex digits give a zero byte, not an error.
    EXPECT_EQ(StringHelper::HexToBytes("zz10"), (std::vector<uint8_t>{0x00, 0x10}));
    EXPECT_EQ(StringHelper::BytesToHex({0x00, 0xAB, 0x7F}), "00ab7f");
}

TEST(StringHelperTest, SprintfFormatsTextsOfAnyLength) {
    EXPECT_EQ(StringHelper::Sprintf("%s.%s", "Window", "Width"), "Window.Width");
    EXPECT_EQ(StringHelper::Sprintf("%04X", 0x2Au), "002A");
    EXPECT_EQ(StringHelper::Sprintf("%s", ""), "");
    const std::string big(40000, 'x');
    EXPECT_EQ(StringHelper::Sprintf("%s!", big.c_str()), big + "!");
    // The %c writes a NUL, and the result ends there although formatting produced three
    // characters.
    EXPECT_EQ(StringHelper::Sprintf("a%cb", 0), "a");
}

// Runs of separators count as one, and blanks at either end give no pieces. A quoted part keeps
// its separators together. The quotes are stripped only when they enclose the whole piece, so x"y
// z"w keeps them even with keepQuotes false, and a lone quote stays as text.
TEST(StringHelperTest, SplitTextHonoursQuotes) {
    const struct {
        std::string text;
        char separator;
        bool keepQuotes;
        Strings pieces;
    } cases[] = {
        {"set \"ab c\" 1", ' ', false, {"set", "ab c", "1"}},
        {"set \"ab c\" 1", ' ', true, {"set", "\"ab c\"", "1"}},
        {"  a   b ", ' ', false, {"a", "b"}},
        {"a \"\" b", ' ', false, {"a", "b"}},  // two quotes alone disappear
        {"x\"y z\"w", ' ', false, {"x\"y z\"w"}},
        {"\"", ' ', false, {"\""}},
        {"", ' ', false, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Vorn::splitText(c.text, c.separator, c.keepQuotes), c.pieces) << c.text;
    }
    // Only ASCII letters change; the byte C4 passes through untouched.
    EXPECT_EQ(Vorn::toLowerCase("MiXeD\xC4"), "mixed\xC4");
}

TEST(MathTest, ClampHashCombineAndNumberTests) {
    EXPECT_EQ(Vorn::Math::clamp(5.0f, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(Vorn::Math::clamp(-5.0f, 0.0f, 1.0f), 0.0f);
    EXPECT_EQ(Vorn::Math::clamp(0.5f, 2.0f, 1.0f), 1.0f);  // minimum above maximum gives maximum
    // NaN comes back as NaN, so clamp does not guarantee a result within the limits.
    EXPECT_TRUE(std::isnan(Vorn::Math::clamp(std::numeric_limits<float>::quiet_NaN(), 0.0f, 1.0f)));

    EXPECT_EQ(Vorn::Math::HashCombine(0, 0), 0x517CC1B727220A95ull);
    // For 1 and 2 the shifts give 64 and 0, so the sum is 2 + constant + 64 before the XOR with 1.
    // The first argument is the one shifted, so swapping the arguments changes the hash.
    EXPECT_EQ(Vorn::Math::HashCombine(1, 2), 1ull ^ (2 + 0x517CC1B727220A95ull + (1ull << 6) + (1ull >> 2)));
    // All bits set makes the unsigned sum wrap modulo 2^64, which is part of the expected result.
    EXPECT_EQ(Vorn::Math::HashCombine(~0ull, 1), ~0ull ^ (1 + 0x517CC1B727220A95ull + (~0ull << 6) + (~0ull >> 2)));

    // Blanks around the number are accepted, including the carriage return that
    // DiskFile::ReadAllLines leaves on a line, but other trailing text is not. "1e3" is a float
    // only, and 99999999999 exceeds the int maximum of 2147483647 while still fitting a float.
    const struct {
        std::string text;
        bool isFloat, isInt;
    } cases[] = {
        {"3", true, true},     {"3.5", true, false}, {" 7 ", true, true}, {"3\r", true, true},
        {"", false, false},    {"abc", false, false}, {"1x", false, false}, {"-2", true, true},
        {"1e3", true, false},  {"99999999999", true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Vorn::Math::IsNumber<float>(c.text), c.isFloat) << c.text;
        EXPECT_EQ(Vorn::Math::IsNumber<int>(c.text), c.isInt) << c.text;
    }
}

}  // namespace
