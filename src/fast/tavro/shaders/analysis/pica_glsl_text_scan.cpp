/*
 * Provides the shared text searches: whole-identifier lookup, layout location parsing and a
 * forward walk over output declarations, on which HasOutputAtLocation is built. The walk hands out
 * views into the scanned text, so that text must outlive the scanner and its results.
 */
#include "fast/tavro/shaders/analysis/pica_glsl_text_scan.h"

#include <algorithm>
#include <limits>
#include <string>

namespace Fast::Tavro {

namespace {

bool IsIdentifierByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

bool ContainsIdentifier(std::string_view text, std::string_view name) {
    std::size_t from = 0;
    while (true) {
        const std::size_t at = text.find(name, from);
        if (at == std::string_view::npos) return false;
        const std::size_t end = at + name.size();
        const bool before_free = at == 0 || !IsIdentifierByte(text[at - 1]);
        const bool after_free = end == text.size() || !IsIdentifierByte(text[end]);
        if (before_free && after_free) return true;
        // Skipping the whole match loses nothing for names made of identifier bytes: a match
        // starting inside this one would have such a byte before it and fail anyway.
        from = end;
    }
}

std::optional<std::uint32_t> ParseLayoutLocation(std::string_view qualifiers) {
    std::string compact;
    compact.reserve(qualifiers.size());
    for (const char c : qualifiers) {
        if (!IsWhitespace(c)) compact += c;
    }
    constexpr std::string_view kKey = "location=";
    const std::size_t key = compact.find(kKey);
    if (key == std::string::npos) return std::nullopt;
    std::size_t cursor = key + kKey.size();
    // A named constant, as in "location=kSlot", has no digit here and gives none.
    if (cursor == compact.size() || compact[cursor] < '0' || compact[cursor] > '9') return std::nullopt;
    std::uint64_t value = 0;
    for (; cursor < compact.size() && compact[cursor] >= '0' && compact[cursor] <= '9'; ++cursor) {
        // The value is capped after each digit, so the 64-bit product cannot overflow:
        // "location=4294967296" reads as 4294967295.
        value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(compact[cursor] - '0'),
                                        std::numeric_limits<std::uint32_t>::max());
    }
    // Rejects expressions and suffixes such as "1+2" or "1u" instead of using their first digits.
    if (cursor != compact.size() && compact[cursor] != ',') return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

bool PicaLayoutOutputScanner::Next(Output& output) {
    while (true) {
        const std::size_t layout = source_.find("layout", position_);
        if (layout == std::string_view::npos) return false;
        const std::size_t open = source_.find('(', layout + 6);
        if (open == std::string_view::npos) return false;
        const std::size_t close = source_.find(')', open + 1);
        if (close == std::string_view::npos) return false;
        const std::size_t semicolon = source_.find(';', close + 1);
        if (semicolon == std::string_view::npos) return false;
        // Advanced before the tests below, so that each `continue` moves on to later text and the
        // loop ends.
        position_ = semicolon + 1;
        const std::string_view declaration = source_.substr(close + 1, semicolon - close - 1);
        // Matched as a whole word, which skips inputs and uniform blocks.
        if (!ContainsIdentifier(declaration, "out")) continue;
        const auto location = ParseLayoutLocation(source_.substr(open + 1, close - open - 1));
        if (!location) continue;
        output = {*location, declaration};
        return true;
    }
}

bool HasOutputAtLocation(std::string_view source, std::uint32_t location, std::string_view name) {
    // Each call scans from the start of the text, so calls do not depend on each other.
    PicaLayoutOutputScanner scanner(source);
    PicaLayoutOutputScanner::Output output;
    while (scanner.Next(output)) {
        if (output.location == location && (name.empty() || ContainsIdentifier(output.declaration, name))) {
            return true;
        }
    }
    return false;
}

}  // namespace Fast::Tavro
