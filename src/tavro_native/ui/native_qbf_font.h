#pragma once

// The title's QBF font files (a character table and 4-bit glyph bitmaps of one cell size) and the HD
// coverage built from a native file and its higher-resolution counterpart of the same characters.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace TavroNativeGame {

inline constexpr std::uint64_t kNativeQbfMaxFileBytes = 32ull * 1024 * 1024;
// What the coverage of one pack may expand to, all fonts together.
inline constexpr std::uint64_t kNativeHdFontMemoryBudget = 256ull * 1024 * 1024;

// A QBF file as parsed: glyph offsets are byte offsets into the file.
struct NativeQbfFontView {
    std::uint32_t cellWidth = 0;
    std::uint32_t cellHeight = 0;
    std::uint64_t glyphDataOffset = 0;
    std::uint64_t bytesPerGlyph = 0;
    // Character code -> glyph byte offset, ascending by code.
    std::vector<std::pair<std::uint16_t, std::uint32_t>> glyphOffsets;

    std::optional<std::uint32_t> GlyphOffset(std::uint16_t code) const;
};

// None when the file breaks any rule of the format.
std::optional<NativeQbfFontView> ParseNativeQbfFont(std::span<const std::uint8_t> bytes);

class NativeFontCoverage {
public:
    // Replaces the whole coverage on success; on failure nothing changes. Expansion stops once it
    // would pass budgetBytes ("HD font pack exceeds its memory budget").
    bool Load(std::span<const std::uint8_t> nativeBytes, std::span<const std::uint8_t> hdBytes, std::string* error,
              std::uint64_t budgetBytes = kNativeHdFontMemoryBudget);
    // Coverage values 0-255 of (nativeCellWidth x scale) x (nativeCellHeight x scale) texels, row by
    // row; empty when the offset is not the start of a known native glyph.
    std::span<const std::uint8_t> Glyph(std::uint32_t nativeGlyphOffset) const;
    std::uint64_t ExpandedBytes() const { return expandedBytes; }

    std::uint32_t nativeCellWidth = 0;
    std::uint32_t nativeCellHeight = 0;
    std::uint32_t scale = 0;
    std::unordered_map<std::uint32_t, std::vector<std::uint8_t>> glyphs;

private:
    std::uint64_t expandedBytes = 0;
};

}  // namespace TavroNativeGame
