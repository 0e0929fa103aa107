/*
 * Splits, compares, rewrites, formats and converts text through static calls, so no object is
 * needed and the class holds no fields. Most results come back as new values, while the caller's
 * text stays as it was. The class sits in the global namespace, the free functions after it in
 * Vorn.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Byte-wise text helpers: no encoding is assumed, case changes touch ASCII letters only.
class StringHelper {
public:
    static std::vector<std::string> Split(std::string text, const std::string& delimiter);
    // The returned views own no bytes, so the storage they point into must outlive them. A bare
    // literal as text is ambiguous between the two overloads; pass a std::string or
    // std::string_view.
    static std::vector<std::string_view> Split(std::string_view text, const std::string& delimiter);
    static std::string Strip(std::string text, const std::string& remove);
    static std::string Replace(std::string text, const std::string& from, const std::string& to);
    // Edits the caller's string in place through the reference, where Replace works on its own
    // copy.
    static void ReplaceOriginal(std::string& text, const std::string& from, const std::string& to);
    static bool StartsWith(const std::string& text, const std::string& prefix);
    static bool EndsWith(const std::string& text, const std::string& suffix);
    static bool Contains(const std::string& text, const std::string& part);
    static bool IEquals(const std::string& a, const std::string& b);
    // The compiler checks the arguments against the format, so a std::string must be passed as
    // c_str().
    static std::string Sprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // The non-const reference means a temporary or const vector will not bind.
    static std::string Implode(std::vector<std::string>& elements, const char* separator);
    static std::uint64_t StrToL(const std::string& text, int base = 10);
    static std::string BoolStr(bool value);
    static bool HasOnlyDigits(const std::string& text);
    static bool IsValidHex(std::string_view text);
    static bool IsValidHex(const std::string& text);
    static bool IsValidOffset(std::string_view text);
    static bool IsValidOffset(const std::string& text);
    static std::vector<std::uint8_t> HexToBytes(const std::string& text);
    static std::string BytesToHex(const std::vector<std::uint8_t>& bytes);
};

namespace Vorn {

// Splits at separator bytes outside double quotes; empty pieces are dropped. Unless keepQuotes,
// a piece wrapped in quotes loses them.
std::vector<std::string> splitText(const std::string& text, char separator, bool keepQuotes);

// Takes a copy, so the change is visible only in the returned string.
std::string toLowerCase(std::string text);

}  // namespace Vorn
