/*
 * Splits, searches, edits and converts text, with no state kept between calls. Both Split
 * overloads share SplitPieces and the hex checks share IsHexText, so a change there reaches the
 * view and the string forms alike. The string forms of the hex checks and the prefix in StartsWith
 * go through UpToNul and end at a zero byte, whereas the view forms look at the full length.
 * splitText is a separate splitter that knows quotes and drops empty pieces.
 */
#include "vorn/utils/StringHelper.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Keeps empty pieces, so n delimiters give n + 1 pieces: "a,,b" gives "a", "" and "b". An empty
// delimiter gives the whole text, as find would otherwise match at the same place forever.
template <typename Text, typename Piece>
std::vector<Piece> SplitPieces(const Text& text, const std::string& delimiter) {
    std::vector<Piece> pieces;
    if (delimiter.empty()) {
        pieces.emplace_back(text);
        return pieces;
    }
    std::size_t start = 0;
    for (std::size_t at = text.find(delimiter); at != Text::npos; at = text.find(delimiter, start)) {
        pieces.emplace_back(text.substr(start, at - start));
        start = at + delimiter.size();
    }
    pieces.emplace_back(text.substr(start));
    return pieces;
}

// Needs the prefix and at least one digit: "0x" fails, "0x1F" passes.
bool IsHexText(std::string_view text) {
    if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
    for (std::size_t i = 2; i < text.size(); ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

// The text up to its first NUL byte.
std::string_view UpToNul(const std::string& text) { return std::string_view(text.c_str()); }

}  // namespace

std::vector<std::string> StringHelper::Split(std::string text, const std::string& delimiter) {
    return SplitPieces<std::string, std::string>(text, delimiter);
}

// The pieces point into the caller's characters, which must outlive them.
std::vector<std::string_view> StringHelper::Split(std::string_view text, const std::string& delimiter) {
    return SplitPieces<std::string_view, std::string_view>(text, delimiter);
}

// Removing "ab" from "aabb" leaves "ab", which goes too, so the result is empty.
std::string StringHelper::Strip(std::string text, const std::string& remove) {
    if (remove.empty()) return text;
    // Restart from the front: a deletion may join the halves into a new occurrence.
    for (std::size_t at = text.find(remove); at != std::string::npos; at = text.find(remove)) {
        text.erase(at, remove.size());
    }
    return text;
}

std::string StringHelper::Replace(std::string text, const std::string& from, const std::string& to) {
    ReplaceOriginal(text, from, to);
    return text;
}

void StringHelper::ReplaceOriginal(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    // The search goes on behind the inserted text; replacing "a" by "aa" would otherwise never
    // end.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

bool StringHelper::StartsWith(const std::string& text, const std::string& prefix) {
    return std::string_view(text).starts_with(UpToNul(prefix));
}

bool StringHelper::EndsWith(const std::string& text, const std::string& suffix) {
    return std::string_view(text).ends_with(suffix);
}

bool StringHelper::Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

bool StringHelper::IEquals(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // tolower is undefined for most negative values, hence the casts to unsigned char.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::string StringHelper::Sprintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list measure;
    // The measuring pass uses up its argument list, so the writing pass needs one of its own.
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string result;
    if (length > 0) {
        result.resize(static_cast<std::size_t>(length));
        // The size passed counts the terminator, which lands on the string's own closing zero.
        std::vsnprintf(result.data(), result.size() + 1, format, args);
    }
    va_end(args);
    // A %c of NUL ends the text, as the C library's formatting into a buffer would show it.
    result.resize(std::strlen(result.c_str()));
    return result;
}

std::string StringHelper::Implode(std::vector<std::string>& elements, const char* separator) {
    std::string result;
    for (const std::string& element : elements) {
        // No separator is added while the result is empty, so leading empty elements leave no
        // trace: "", "a" and "b" joined by "," give "a,b".
        if (result.empty()) {
            result = element;
        } else {
            result += separator;
            result += element;
        }
    }
    return result;
}

// Text without a leading number gives 0, and a value too large gives the largest 64-bit number.
std::uint64_t StringHelper::StrToL(const std::string& text, int base) {
    return std::strtoull(text.c_str(), nullptr, base);
}

std::string StringHelper::BoolStr(bool value) { return value ? "true" : "false"; }

// Empty text passes, as no character fails the test.
bool StringHelper::HasOnlyDigits(const std::string& text) {
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

bool StringHelper::IsValidHex(std::string_view text) { return IsHexText(text); }

bool StringHelper::IsValidHex(const std::string& text) { return IsHexText(UpToNul(text)); }

// A single character must be a digit and longer text must be prefixed hex, so "7" and "0x10" pass
// but "10" does not.
bool StringHelper::IsValidOffset(std::string_view text) {
    if (text.size() == 1) return text[0] >= '0' && text[0] <= '9';
    return IsHexText(text);
}

bool StringHelper::IsValidOffset(const std::string& text) {
    if (text.size() == 1) return text[0] >= '0' && text[0] <= '9';
    return IsHexText(UpToNul(text));
}

std::vector<std::uint8_t> StringHelper::HexToBytes(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve((text.size() + 1) / 2);
    // An odd last digit forms a byte alone: "abc" gives 0xab and 0x0c. A pair that does not start
    // as a hex number gives 0.
    for (std::size_t at = 0; at < text.size(); at += 2) {
        const std::string piece = text.substr(at, 2);
        bytes.push_back(static_cast<std::uint8_t>(std::strtol(piece.c_str(), nullptr, 16) & 0xFF));
    }
    return bytes;
}

std::string StringHelper::BytesToHex(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

namespace Vorn {

std::vector<std::string> splitText(const std::string& text, char separator, bool keepQuotes) {
    std::vector<std::string> pieces;
    const auto take = [&](std::size_t start, std::size_t end) {
        std::string piece = text.substr(start, end - start);
        if (piece.empty()) return;
        // Quotes go only when they enclose the whole piece; a piece of just two quotes becomes
        // empty and is dropped below.
        if (!keepQuotes && piece.size() > 1 && piece.front() == '"' && piece.back() == '"') {
            piece = piece.substr(1, piece.size() - 2);
        }
        if (!piece.empty()) pieces.push_back(std::move(piece));
    };
    bool inQuotes = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') {
            // A separator between quotes does not split: a,"b,c" gives a and b,c when quotes are
            // not kept.
            inQuotes = !inQuotes;
        } else if (text[i] == separator && !inQuotes) {
            take(start, i);
            start = i + 1;
        }
    }
    if (start < text.size()) take(start, text.size());
    return pieces;
}

std::string toLowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace Vorn
