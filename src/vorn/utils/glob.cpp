/*
 * Matches a whole text against a shell-style pattern, byte by byte, with stars, question marks,
 * bracket classes and backslash escapes. One loop walks both strings and hands each bracket to a
 * helper that either decides the byte or reports a class with no closing bracket, which is then
 * read as a plain '['. On a mismatch the loop goes back to the latest star instead of recursing,
 * so no memory is allocated.
 */
#include "vorn/utils/glob.h"

namespace {

enum class ClassResult { Match, NoMatch, Unclosed };

// Matches byte c against the class whose members start at pattern (just after '['). On a closed
// class, *end is set past its ']'.
ClassResult MatchClass(const unsigned char* pattern, unsigned char c, const unsigned char** end) {
    const bool negated = *pattern == '!';
    const unsigned char* at = pattern + (negated ? 1 : 0);
    bool member = false;
    bool first = true;
    // The first member is taken even when it is ']', so "[]a]" holds ']' and 'a'.
    while (first || *at != ']') {
        first = false;
        const unsigned char low = *at;
        if (low == 0) return ClassResult::Unclosed;
        unsigned char high = low;
        // A '-' right before the closing ']' is an ordinary member: "[a-]" holds 'a' and '-'.
        if (at[1] == '-' && at[2] != ']') {
            high = at[2];
            if (high == 0) return ClassResult::Unclosed;
            at += 3;
        } else {
            at += 1;
        }
        if (low <= c && c <= high) member = true;
    }
    *end = at + 1;
    return member != negated ? ClassResult::Match : ClassResult::NoMatch;
}

}  // namespace

bool glob_match(const char* patternText, const char* textText) {
    const auto* pattern = reinterpret_cast<const unsigned char*>(patternText);
    const auto* text = reinterpret_cast<const unsigned char*>(textText);
    // Only the most recent star is revisited: it takes one more byte and the rest is retried.
    const unsigned char* starPattern = nullptr;
    const unsigned char* starText = nullptr;
    for (;;) {
        const unsigned char c = *text;
        const unsigned char p = *pattern;
        bool matched = false;
        const unsigned char* nextPattern = pattern + 1;
        if (p == '*') {
            while (*nextPattern == '*') ++nextPattern;
            if (*nextPattern == 0) return true;
            starPattern = nextPattern;
            starText = text;
            pattern = nextPattern;
            continue;
        }
        if (p == '?') {
            matched = c != 0;
        } else if (p == '[') {
            // The end of the text matches no class, nor a '[' taken literally.
            const unsigned char* classEnd = nullptr;
            const ClassResult result = c == 0 ? ClassResult::NoMatch : MatchClass(pattern + 1, c, &classEnd);
            if (result == ClassResult::Unclosed) {
                matched = c == '[';
            } else if (result == ClassResult::Match) {
                matched = true;
                nextPattern = classEnd;
            }
        } else {
            unsigned char literal = p;
            if (p == '\\') {
                literal = pattern[1];
                if (literal != 0) nextPattern = pattern + 2;
            }
            if (literal == 0 && c == 0) return true;
            matched = literal != 0 && c == literal;
        }
        if (matched) {
            pattern = nextPattern;
            ++text;
            continue;
        }
        // For "*ab" against "aab", 'b' fails on the second 'a', the star takes the first 'a', and
        // the retry matches. Once the star has reached the end of the text there is nothing left
        // to take.
        if (starPattern == nullptr || *starText == 0) return false;
        pattern = starPattern;
        text = ++starText;
    }
}
