#include "vorn/utils/glob.h"

#include <fnmatch.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

TEST(GlobMatchTest, Examples) {
    const struct {
        const char* pattern;
        const char* text;
        bool match;
    } cases[] = {
        {"*.png", "textures/a.png", true},  // a star crosses '/'
        {"*.png", "a.png.bak", false},
        {"[!a-c]x", "bx", false},
        {"[!a-c]x", "dx", true},
        {"[abc", "[abc", true},  // an unclosed class is a literal '['
        {"a\\*b", "a*b", true},
        {"a\\*b", "axb", false},
        {"?", "", false},
        {"?", "a", true},
        {"", "", true},
        {"", "a", false},
        {"***", "", true},
        {"a**b", "axxb", true},
        {"[]]", "]", true},        // ']' first is a member
        {"[a-]", "-", true},       // '-' before ']' is a member
        {"[z-a]", "m", false},     // a reversed range matches nothing
        {"[a-", "[a-", true},      // a range whose upper end is the pattern's end
        {"[!a]", "", false},       // a class never matches the end of the text
        {"*[!a]", "bbb", true},
        {"a*b*c", "abxbyc", true},
        {"a*b*c", "abxbyd", false},
        {"\xE0[\x80-\xFF]", "\xE0\xC3", true},  // ranges compare unsigned bytes
        {"Ab", "ab", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " / " << c.text;
    }
}

TEST(GlobMatchTest, DeliberateDifferencesFromFnmatch) {
    // A trailing '\' matches the end of the text (fnmatch never matches it).
    EXPECT_TRUE(glob_match("a\\", "a"));
    EXPECT_NE(fnmatch("a\\", "a", 0), 0);
    // Inside a class '\' is an ordinary member (fnmatch takes it as a quote).
    EXPECT_TRUE(glob_match("[\\]]", "\\]"));
    EXPECT_NE(fnmatch("[\\]]", "\\]", 0), 0);
    // '^' does not negate a class; named classes are not known.
    EXPECT_TRUE(glob_match("[^a]", "^"));
    EXPECT_FALSE(glob_match("[^a]", "b"));
    EXPECT_EQ(fnmatch("[^a]", "b", 0), 0);
    EXPECT_FALSE(glob_match("[[:digit:]]", "5"));
    EXPECT_EQ(fnmatch("[[:digit:]]", "5", 0), 0);
}

// Where a pattern uses none of the differences above, the two must agree.
bool UsesADifference(const std::string& pattern) {
    if (pattern.find('^') != std::string::npos) return true;
    std::size_t backslashes = 0;
    for (auto it = pattern.rbegin(); it != pattern.rend() && *it == '\\'; ++it) ++backslashes;
    if (backslashes % 2 == 1) return true;
    // A '\' that may sit inside a class.
    return pattern.find('[') != std::string::npos && pattern.find('\\') != std::string::npos;
}

TEST(GlobMatchTest, AgreesWithFnmatchOnAGeneratedTable) {
    std::mt19937 random(19);
    const std::string patternBytes = "ab-]![*?\\";
    const std::string textBytes = "ab-]![*?\\c/";
    std::size_t compared = 0;
    for (int round = 0; round < 60000; ++round) {
        std::string pattern, text;
        const int patternLength = static_cast<int>(random() % 7);
        for (int i = 0; i < patternLength; ++i) pattern += patternBytes[random() % patternBytes.size()];
        const int textLength = static_cast<int>(random() % 6);
        for (int i = 0; i < textLength; ++i) text += textBytes[random() % textBytes.size()];
        if (UsesADifference(pattern)) continue;
        ++compared;
        ASSERT_EQ(glob_match(pattern.c_str(), text.c_str()), fnmatch(pattern.c_str(), text.c_str(), 0) == 0)
            << "pattern '" << pattern << "' text '" << text << "'";
    }
    EXPECT_GT(compared, 20000u);
}

}  // namespace
