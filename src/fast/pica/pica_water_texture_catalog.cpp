/*
 * Reads a text list of textures into a sorted vector and answers lookups by binary search. Parsing
 * takes one line at a time off the front of the text, then single fields off the front of the
 * line, with string views that shrink as they are consumed. A failure at any level travels up as
 * an empty optional and ends the whole parse. The sort at the end of parsing is what makes the
 * later search valid.
 */
#include "fast/pica/pica_water_texture_catalog.h"

#include <algorithm>
#include <tuple>

namespace Fast::Renderer3ds {
namespace {

constexpr std::string_view kHeader = "corvane-water-textures 1";

// Flags take no part in the order, so a search key can carry 0 there.
bool KeyLess(const PicaWaterTextureCatalog::Entry& left, const PicaWaterTextureCatalog::Entry& right) {
    return std::tie(left.hash, left.size) < std::tie(right.hash, right.size);
}

// Takes the next field up to a space or the end; the field must not be empty.
std::optional<std::string_view> TakeField(std::string_view& line) {
    const std::size_t end = std::min(line.find(' '), line.size());
    // Also hit when the line starts with a space, which is how two separators in a row are
    // rejected.
    if (end == 0) return std::nullopt;
    const std::string_view field = line.substr(0, end);
    line.remove_prefix(end);
    return field;
}

// Exactly one space is consumed; a tab does not count.
bool SkipSeparator(std::string_view& line) {
    if (line.empty() || line.front() != ' ') return false;
    line.remove_prefix(1);
    return true;
}

std::optional<std::uint64_t> ParseHex(std::string_view field) {
    // Sixteen digits of 4 bits fill the 64-bit value exactly, so the shift below loses nothing.
    // Uppercase digits are refused.
    if (field.empty() || field.size() > 16) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : field) {
        std::uint64_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint64_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<std::uint64_t>(c - 'a' + 10);
        } else {
            return std::nullopt;
        }
        value = value << 4 | digit;
    }
    return value;
}

std::optional<std::uint32_t> ParseDecimal(std::string_view field, std::uint32_t maximum) {
    // Six digits reach 999999 at most, so the sum cannot overflow before it is compared with the
    // maximum. Leading zeros count towards the six.
    if (field.empty() || field.size() > 6) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : field) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (value > maximum) return std::nullopt;
    return value;
}

std::optional<PicaWaterTextureCatalog::Entry> ParseLine(std::string_view line) {
    const std::optional<std::string_view> hashField = TakeField(line);
    if (!hashField || !SkipSeparator(line)) return std::nullopt;
    const std::optional<std::string_view> widthField = TakeField(line);
    if (!widthField || !SkipSeparator(line)) return std::nullopt;
    const std::optional<std::string_view> heightField = TakeField(line);
    if (!heightField || !SkipSeparator(line)) return std::nullopt;
    const std::optional<std::string_view> flagsField = TakeField(line);
    if (!flagsField) return std::nullopt;
    if (line == " ") line.remove_prefix(1);  // one trailing space is tolerated
    if (!line.empty()) return std::nullopt;

    const std::optional<std::uint64_t> hash = ParseHex(*hashField);
    const std::optional<std::uint32_t> width = ParseDecimal(*widthField, 65535);
    const std::optional<std::uint32_t> height = ParseDecimal(*heightField, 65535);
    const std::optional<std::uint32_t> flags = ParseDecimal(*flagsField, 255);
    if (!hash || !width || !height || !flags) return std::nullopt;
    // The limit of 65535 keeps each dimension within its 16 bits: 256 by 128 packs to 16777216 +
    // 128 = 16777344.
    return PicaWaterTextureCatalog::Entry{*hash, *width << 16 | *height, static_cast<std::uint8_t>(*flags)};
}

// The next line feed-terminated line (the rest when there is none) with one final carriage return dropped.
std::string_view TakeLine(std::string_view& text) {
    const std::size_t end = text.find('\n');
    // Without a line feed, end is npos and substr takes the rest.
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

}  // namespace

std::optional<PicaWaterTextureCatalog> PicaWaterTextureCatalog::Parse(std::string_view text) {
    // Empty text yields an empty line here and fails as well.
    if (TakeLine(text) != kHeader) return std::nullopt;
    PicaWaterTextureCatalog catalog;
    while (!text.empty()) {
        const std::string_view line = TakeLine(text);
        // Only truly empty lines are skipped; a line holding a single space goes to ParseLine and
        // fails the parse.
        if (line.empty()) continue;
        const std::optional<Entry> entry = ParseLine(line);
        if (!entry) return std::nullopt;
        catalog.entries_.push_back(*entry);
    }
    // Find depends on this order, and it must use the same comparison.
    std::sort(catalog.entries_.begin(), catalog.entries_.end(), KeyLess);
    return catalog;
}

std::optional<std::uint8_t> PicaWaterTextureCatalog::Find(std::uint64_t hash, std::uint32_t size) const {
    const Entry key{hash, size, 0};
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), key, KeyLess);
    // lower_bound gives the first entry not below the key, which may be a different texture or the
    // end.
    if (it == entries_.end() || it->hash != hash || it->size != size) return std::nullopt;
    return it->flags;
}

}  // namespace Fast::Renderer3ds
