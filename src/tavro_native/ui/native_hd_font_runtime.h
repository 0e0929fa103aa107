#pragma once

// HD replacement glyphs for the title's dialogue text. The title blits 4-bit glyphs from its QBF font
// files into A4 text surfaces in guest memory; the runtime remembers which native glyph landed where
// and, when such a surface is sampled as a texture, substitutes a whole-number larger A4 texture in
// which every remembered glyph is drawn from the HD coverage of a font pack ("font_coverage.zip").
// With a regular and a bold style in the pack it also swaps the title's loaded font file for the
// chosen style's native file, so the title lays text out with the metrics that will be drawn.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "tavro_native/guest/guest_state.h"
#include "tavro_native/ui/native_qbf_font.h"

namespace TavroNativeGame {

class NativeA32Memory;
class TavroPicaPhysicalMemoryView;
struct TavroPicaTextureState;
struct TavroPicaResourceSnapshot;

inline constexpr std::uint64_t kNativeHdFontHashBasis = 0x14650FB0739D0383ull;
// FNV-1a-64 (prime 0x100000001B3) from the given offset basis.
std::uint64_t NativeHdFontFnv1a64(std::span<const std::uint8_t> bytes, std::uint64_t basis);

struct NativeHdFontStats {
    std::uint64_t style_selections = 0;
    std::uint64_t native_blits = 0;
    std::uint64_t atlas_rebuilds = 0;
    std::uint64_t texture_replacements = 0;
};

class NativeHdFontRuntime {
public:
    static constexpr std::size_t kMaxSurfaces = 128;
    static constexpr std::size_t kMaxPlacements = 4096;
    static constexpr std::size_t kMaxFonts = 8;
    static constexpr std::uint64_t kMaxHdTexels = 0x4000001;

    struct Font {
        std::vector<std::uint8_t> nativeQbf;
        NativeFontCoverage coverage;
        std::string style;
    };

    struct Placement {
        std::uint64_t font = 0;
        std::uint32_t glyphOffset = 0;  // of the native glyph in that font's native file
        std::uint32_t x = 0;
        std::uint32_t y = 0;
    };

    struct Surface {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::vector<Placement> placements;
        std::vector<std::uint8_t> nativeBytes;  // as last seen by Resolve
        std::shared_ptr<const std::vector<std::uint8_t>> hdBytes;
        std::uint32_t hdScale = 0;
        std::uint64_t hdHash = 0;
        bool dirty = false;
    };

    // False only when the pack cannot be opened ("cannot open HD font coverage pack"); any other fault
    // of the pack throws std::runtime_error (or the JSON reader's error for a malformed manifest).
    // Nothing changes unless the whole pack loads.
    bool Load(const std::filesystem::path& path, std::string* error, const std::string& weight);
    // The same over the bytes of a zip archive.
    bool LoadBytes(std::span<const std::uint8_t> zip, std::string* error, const std::string& weight);

    // Forgets every text surface (after a state load); fonts, selection and counters stay.
    void Reset();
    // The texture transform: swaps a known text surface for its HD texture.
    void Resolve(const TavroPicaPhysicalMemoryView& view, const TavroPicaTextureState& state,
                 TavroPicaResourceSnapshot& snapshot);
    // At the title's glyph-blit routine.
    void ObserveBlit(const tavro::recomp::a32::GuestState& state, NativeA32Memory& memory);
    // At the title's font-lookup routine.
    void ObserveLookup(const tavro::recomp::a32::GuestState& state, NativeA32Memory& memory);
    bool DialogueWeightsAvailable() const { return styleChoice_; }

    // The host window height of the current frame; HD text only from 480 up.
    std::uint32_t outputHeight = 0;

    const NativeHdFontStats& Stats() const { return stats_; }
    const std::vector<Font>& Fonts() const { return fonts_; }
    std::uint64_t SelectedFont() const { return selectedFont_; }
    bool StyleChoice() const { return styleChoice_; }
    // Every font's native file, then the pack's further native sources.
    std::size_t NativeImageCount() const { return fonts_.size() + nativeSources_.size(); }
    std::span<const std::uint8_t> NativeImage(std::size_t index) const;
    const std::unordered_map<std::uint32_t, Surface>& Surfaces() const { return surfaces_; }

private:
    enum class GuestMatch : std::uint8_t { Unreadable, Differs, Equal };
    struct MatchEntry {
        std::uint64_t generation = 0;
        GuestMatch match = GuestMatch::Unreadable;
    };

    void CommitPack(std::vector<Font> fonts, std::vector<std::vector<std::uint8_t>> sources, std::uint64_t selected,
                    bool choice);
    GuestMatch MatchGuestImage(NativeA32Memory& memory, std::uint64_t base, std::size_t image);
    bool FindBlitFont(NativeA32Memory& memory, std::uint32_t textObject, std::uint32_t glyphSource,
                      std::uint32_t glyphWidth, std::uint32_t glyphHeight, Placement& placement);
    Surface* FindResolveSurface(const TavroPicaPhysicalMemoryView& view, std::uint32_t guest,
                                const TavroPicaTextureState& state, std::span<const std::uint8_t> bytes);
    void Rebuild(Surface& surface, std::span<const std::uint8_t> bytes);
    bool PlacementMatches(const Placement& placement, std::uint32_t width, std::span<const std::uint8_t> bytes) const;

    NativeHdFontStats stats_;
    std::vector<Font> fonts_;
    std::vector<std::vector<std::uint8_t>> nativeSources_;
    std::uint64_t selectedFont_ = 0;
    bool styleChoice_ = false;
    std::unordered_map<std::uint32_t, Surface> surfaces_;

    // Whole-file comparisons of guest bytes with a native image, kept per (base, image) while the
    // memory reports the range's write generation unchanged.
    const NativeA32Memory* matchMemory_ = nullptr;
    std::unordered_map<std::uint64_t, MatchEntry> matches_;
    std::vector<std::uint8_t> scratch_;
};

}  // namespace TavroNativeGame
