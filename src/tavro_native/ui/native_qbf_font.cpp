/*
 * Parses QBF font files and pairs a native file with a larger one to build byte-per-texel coverage
 * for the native glyphs. Parsing checks the header, the exact file size and every table entry, so
 * later lookups can index without further bounds checks. Loading settles scale and memory cost
 * first, expands into local storage and only then writes the members. Coverage is keyed by a
 * glyph's byte offset in the native file, because several characters may share one glyph.
 */
#include "tavro_native/ui/native_qbf_font.h"

#include <algorithm>
#include <cstring>

namespace TavroNativeGame {

namespace {

constexpr std::uint64_t kHeaderBytes = 16;
constexpr std::uint64_t kTableEntryBytes = 8;

std::uint16_t QbfU16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

bool FailQbfFont(std::string* error, const char* message) {
    if (error != nullptr) *error = message;
    return false;
}

}  // namespace

std::optional<std::uint32_t> NativeQbfFontView::GlyphOffset(std::uint16_t code) const {
    // The binary search relies on the strictly ascending codes that ParseNativeQbfFont enforces.
    // For an absent code it lands on the next higher one, hence the equality test.
    const auto found = std::lower_bound(glyphOffsets.begin(), glyphOffsets.end(), code,
                                        [](const auto& entry, std::uint16_t key) { return entry.first < key; });
    if (found == glyphOffsets.end() || found->first != code) return std::nullopt;
    return found->second;
}

std::optional<NativeQbfFontView> ParseNativeQbfFont(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kHeaderBytes || bytes.size() > kNativeQbfMaxFileBytes) return std::nullopt;
    if (std::memcmp(bytes.data(), "QBF1", 4) != 0 || bytes[12] != 4 || bytes[15] != 2) return std::nullopt;
    const std::uint32_t characters = QbfU16(bytes, 4);
    const std::uint32_t glyphCount = QbfU16(bytes, 6);
    const std::uint16_t defaultCode = QbfU16(bytes, 8);
    const std::uint32_t width = bytes[13];
    const std::uint32_t height = bytes[14];
    // Sides are single bytes and multiples of 8, so the largest is 248 and the halving below
    // leaves no remainder.
    if (characters == 0 || glyphCount == 0 || width == 0 || height == 0 || width % 8 != 0 || height % 8 != 0) {
        return std::nullopt;
    }
    const std::uint32_t perGlyph = width * height / 2;
    // Both factors are 16-bit bounded (glyph count, and 248 x 248 / 2), so the block fits 32 bits.
    const std::uint32_t glyphBlock = glyphCount * perGlyph;
    const std::uint64_t dataOffset = kHeaderBytes + kTableEntryBytes * characters;
    // The size must match with no slack: 2 characters and 2 glyphs of 8 x 8 need 16 + 16 + 64 = 96
    // bytes. This also bounds the table reads below.
    if (bytes.size() != dataOffset + glyphBlock) return std::nullopt;

    NativeQbfFontView view;
    view.cellWidth = width;
    view.cellHeight = height;
    view.glyphDataOffset = dataOffset;
    view.bytesPerGlyph = perGlyph;
    view.glyphOffsets.reserve(characters);
    bool defaultFound = false;
    for (std::uint32_t i = 0; i < characters; ++i) {
        const std::size_t at = static_cast<std::size_t>(kHeaderBytes + kTableEntryBytes * i);
        const std::uint16_t code = QbfU16(bytes, at);
        const std::uint32_t index = QbfU16(bytes, at + 2);
        // Refuses duplicate codes as well as descending ones. Glyph indexes may repeat, which is
        // how characters come to share a glyph.
        if (!view.glyphOffsets.empty() && code <= view.glyphOffsets.back().first) return std::nullopt;
        if (index >= glyphCount) return std::nullopt;
        view.glyphOffsets.emplace_back(code, static_cast<std::uint32_t>(dataOffset + index * perGlyph));
        defaultFound = defaultFound || code == defaultCode;
    }
    if (!defaultFound) return std::nullopt;
    return view;
}

bool NativeFontCoverage::Load(std::span<const std::uint8_t> nativeBytes, std::span<const std::uint8_t> hdBytes,
                              std::string* error, std::uint64_t budgetBytes) {
    const std::optional<NativeQbfFontView> native = ParseNativeQbfFont(nativeBytes);
    const std::optional<NativeQbfFontView> hd = ParseNativeQbfFont(hdBytes);
    if (!native || !hd) return FailQbfFont(error, "invalid or unsupported QBF coverage");
    // Both axes must grow by the same whole factor: 16 x 16 to 64 x 64 gives 4, while 16 x 16 to
    // 64 x 32 gives 4 and 2 and is refused.
    if (hd->cellWidth % native->cellWidth != 0 || hd->cellHeight % native->cellHeight != 0 ||
        hd->cellWidth < native->cellWidth ||
        hd->cellWidth / native->cellWidth != hd->cellHeight / native->cellHeight) {
        return FailQbfFont(error, "nonuniform QBF coverage density");
    }
    const std::uint32_t ratio = hd->cellWidth / native->cellWidth;
    const std::uint64_t expandedPerGlyph = static_cast<std::uint64_t>(hd->cellWidth) * hd->cellHeight;

    // The whole expansion is known before any of it is taken: crafted files sharing one huge HD glyph
    // among many native glyphs would otherwise expand to gigabytes.
    std::vector<std::uint32_t> distinct;
    distinct.reserve(native->glyphOffsets.size());
    for (const auto& entry : native->glyphOffsets) distinct.push_back(entry.second);
    std::sort(distinct.begin(), distinct.end());
    // The iterator form: clang 14 cannot use the ranges result of libstdc++ 12 here.
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    const std::uint64_t needed = distinct.size() * expandedPerGlyph;
    if (needed > budgetBytes) return FailQbfFont(error, "HD font pack exceeds its memory budget");

    std::unordered_map<std::uint32_t, std::vector<std::uint8_t>> built;
    built.reserve(distinct.size());
    std::uint64_t used = 0;
    std::vector<std::uint8_t> expanded;
    for (const auto& [code, nativeOffset] : native->glyphOffsets) {
        const std::optional<std::uint32_t> hdOffset = hd->GlyphOffset(code);
        if (!hdOffset) return FailQbfFont(error, "missing native QBF character");
        const std::span<const std::uint8_t> source = hdBytes.subspan(*hdOffset, hd->bytesPerGlyph);
        expanded.resize(static_cast<std::size_t>(expandedPerGlyph));
        // The high nibble is the first texel. Multiplying by 17 stretches 0-15 onto 0-255: 0xA3
        // becomes 170 and 51.
        for (std::size_t i = 0; i < source.size(); ++i) {
            expanded[2 * i] = static_cast<std::uint8_t>((source[i] >> 4) * 17);
            expanded[2 * i + 1] = static_cast<std::uint8_t>((source[i] & 0x0F) * 17);
        }
        const auto existing = built.find(nativeOffset);
        if (existing != built.end()) {
            // Lookup goes by native offset alone, so characters sharing a native glyph must also
            // have equal HD pixels; otherwise one would be drawn with the other's shape.
            if (existing->second != expanded) return FailQbfFont(error, "ambiguous native QBF glyph alias");
            continue;
        }
        used += expandedPerGlyph;
        built.emplace(nativeOffset, expanded);
    }
    // Every failing return lies above; assigning a member earlier could leave a mix of old and new
    // coverage.
    nativeCellWidth = native->cellWidth;
    nativeCellHeight = native->cellHeight;
    scale = ratio;
    glyphs = std::move(built);
    expandedBytes = used;
    if (error != nullptr) error->clear();
    return true;
}

// The span points into the map's own storage, so it must not be kept across a later successful
// Load.
std::span<const std::uint8_t> NativeFontCoverage::Glyph(std::uint32_t nativeGlyphOffset) const {
    const auto found = glyphs.find(nativeGlyphOffset);
    if (found == glyphs.end()) return {};
    return found->second;
}

}  // namespace TavroNativeGame
