/*
 * Swaps the title's low-resolution text textures for versions drawn from HD glyph coverage.
 * ObserveLookup puts the chosen style's font into guest memory, ObserveBlit notes which glyph was
 * drawn where on which surface, and Resolve later matches a texture to such a surface and hands
 * out the HD bytes made by Rebuild. Blits must therefore be observed before the texture that shows
 * them is resolved. Notes are never taken on trust: the guest font is compared with the pack's
 * copy, and each placement with the texture's own texels.
 */
#include "tavro_native/ui/native_hd_font_runtime.h"

#include <algorithm>
#include <cstring>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/pica/decode/tavro_pica_decoded_draw_state.h"
#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"
#include "tavro_native/pica/tavro_pica_physical_memory_view.h"

namespace TavroNativeGame {

namespace {

constexpr std::uint64_t kFnvPrime = 0x100000001B3ull;
constexpr std::uint64_t kAddressEnd = 0x100000000ull;
constexpr std::uint8_t kA4Format = 11;
constexpr std::uint32_t kMinHdOutputHeight = 480;
constexpr std::uint32_t kMaxSurfaceSide = 1024;
constexpr std::size_t kMatchCacheLimit = 1024;

// A guest u32 at base + offset; the sum is taken in 64 bits so a wrap is unreadable.
bool ReadWord(NativeA32Memory& memory, std::uint64_t base, std::uint64_t offset, std::uint32_t* out) {
    const std::uint64_t address = base + offset;
    if (address + 4 > kAddressEnd) return false;
    return memory.Read32(static_cast<std::uint32_t>(address), out);
}

// The byte of texel (x, y) in the PICA's 8 x 8 tiled order for a surface `width` texels wide.
std::size_t TiledByte(std::uint32_t x, std::uint32_t y, std::uint32_t width) {
    const std::uint32_t within = (y & 1) | ((x & 2) << 0) | ((y & 2) << 1) | ((x & 4) << 1) | ((y & 4) << 2);
    return (static_cast<std::size_t>(y / 8) * (width / 8) + x / 8) * 32 + within;
}

std::uint8_t TiledTexel(std::span<const std::uint8_t> bytes, std::uint32_t x, std::uint32_t y, std::uint32_t width) {
    const std::uint8_t byte = bytes[TiledByte(x, y, width)];
    return (x & 1) != 0 ? byte >> 4 : byte & 0x0F;
}

// Rewrites one half of the byte and keeps the neighbouring texel that shares it.
void SetTiledTexel(std::vector<std::uint8_t>& bytes, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                   std::uint8_t value) {
    std::uint8_t& byte = bytes[TiledByte(x, y, width)];
    byte = (x & 1) != 0 ? static_cast<std::uint8_t>((byte & 0x0F) | (value << 4))
                        : static_cast<std::uint8_t>((byte & 0xF0) | (value & 0x0F));
}

// Multiples of 8 keep the tile arithmetic exact, and the lower bound shuts out zero.
bool ValidSide(std::uint32_t side) { return side >= 8 && side <= kMaxSurfaceSide && side % 8 == 0; }

}  // namespace

std::uint64_t NativeHdFontFnv1a64(std::span<const std::uint8_t> bytes, std::uint64_t basis) {
    std::uint64_t hash = basis;
    for (const std::uint8_t byte : bytes) {
        hash ^= byte;
        hash *= kFnvPrime;
    }
    return hash;
}

// One index runs over the pack's fonts first and the extra native files after them: with 2 fonts,
// index 3 is the second extra file. Past the end the span is empty, which MatchGuestImage reports
// as Unreadable.
std::span<const std::uint8_t> NativeHdFontRuntime::NativeImage(std::size_t index) const {
    if (index < fonts_.size()) return fonts_[index].nativeQbf;
    index -= fonts_.size();
    if (index < nativeSources_.size()) return nativeSources_[index];
    return {};
}

// Drops what was learned from the guest; the loaded fonts and the selected style stay.
void NativeHdFontRuntime::Reset() {
    surfaces_.clear();
    matches_.clear();
    matchMemory_ = nullptr;
}

NativeHdFontRuntime::GuestMatch NativeHdFontRuntime::MatchGuestImage(NativeA32Memory& memory, std::uint64_t base,
                                                                     std::size_t image) {
    const std::span<const std::uint8_t> expected = NativeImage(image);
    if (expected.empty() || base + expected.size() > kAddressEnd) return GuestMatch::Unreadable;
    const auto address = static_cast<std::uint32_t>(base);
    // Cached results belong to one memory object, so a different one empties the cache.
    if (matchMemory_ != &memory) {
        matches_.clear();
        matchMemory_ = &memory;
    }
    // The image index takes the low 8 bits and has to stay below 256 for keys to be distinct: base
    // 0x1000 with image 2 gives 0x100002.
    const std::uint64_t key = (base << 8) | image;
    // A cached result counts only while the range's write generation is unchanged. Without a
    // generation the bytes are compared on every call and nothing is stored.
    const std::optional<std::uint64_t> generation = memory.RangeWriteGeneration(address, expected.size());
    if (generation) {
        const auto found = matches_.find(key);
        if (found != matches_.end() && found->second.generation == *generation) return found->second.match;
    }
    const std::span<const std::uint8_t> guest = memory.SynchronousReadView(address, expected.size());
    GuestMatch match = GuestMatch::Unreadable;
    if (guest.size() == expected.size()) {
        match = std::memcmp(guest.data(), expected.data(), expected.size()) == 0 ? GuestMatch::Equal
                                                                                  : GuestMatch::Differs;
    }
    if (generation) {
        // At the limit the whole cache is emptied, unless the key is already present and storing
        // it adds no entry.
        if (matches_.size() >= kMatchCacheLimit && !matches_.contains(key)) matches_.clear();
        matches_[key] = {*generation, match};
    }
    return match;
}

// Does nothing unless the pack offers a choice of styles. The object in r0 holds the font file's
// address at offset 4.
void NativeHdFontRuntime::ObserveLookup(const tavro::recomp::a32::GuestState& state, NativeA32Memory& memory) {
    if (!styleChoice_ || state.r[0] > 0xFFFFFFFBu) return;
    std::uint32_t fontFile = 0;
    if (!ReadWord(memory, state.r[0], 4, &fontFile) || fontFile == 0) return;
    const GuestMatch selected = MatchGuestImage(memory, fontFile, static_cast<std::size_t>(selectedFont_));
    // Equal means the selected style is already in place, and Unreadable gives nothing to compare;
    // only a differing image is looked up further.
    if (selected != GuestMatch::Differs) return;
    for (std::size_t image = 0; image < NativeImageCount(); ++image) {
        if (MatchGuestImage(memory, fontFile, image) != GuestMatch::Equal) continue;
        // Overwrites the guest's font in place. ReadPack has checked that each known image can
        // take each font, so the write stays within the image just recognised.
        if (memory.WriteBytes(fontFile, fonts_[static_cast<std::size_t>(selectedFont_)].nativeQbf)) {
            ++stats_.style_selections;
        }
        return;
    }
}

// Finds the pack font a glyph pointer lies in, by cell size first and then through the text
// object's two font pointers. On success it fills in the font and glyph offset; the position is
// left to the caller.
bool NativeHdFontRuntime::FindBlitFont(NativeA32Memory& memory, std::uint32_t textObject, std::uint32_t glyphSource,
                                       std::uint32_t glyphWidth, std::uint32_t glyphHeight, Placement& placement) {
    for (std::size_t index = 0; index < fonts_.size(); ++index) {
        const Font& font = fonts_[index];
        if (font.coverage.nativeCellWidth != glyphWidth || font.coverage.nativeCellHeight != glyphHeight) continue;
        for (const std::uint64_t field : {16u, 20u}) {
            std::uint32_t pointer = 0;
            std::uint32_t base = 0;
            if (!ReadWord(memory, textObject, field, &pointer) || pointer == 0) continue;
            if (!ReadWord(memory, pointer, 4, &base) || base == 0 || base > glyphSource) continue;
            if (MatchGuestImage(memory, base, index) != GuestMatch::Equal) continue;
            // The glyph is named by its distance from the start of the font file, the same offset
            // that later indexes the pack's native copy. Base was checked not to lie above the
            // source, so this cannot wrap.
            const std::uint32_t offset = glyphSource - base;
            if (font.coverage.Glyph(offset).empty()) continue;
            placement.font = index;
            placement.glyphOffset = offset;
            return true;
        }
    }
    return false;
}

// The first four arguments are in r0 to r3 (text object, surface address, width, height) and five
// more words are on the stack.
void NativeHdFontRuntime::ObserveBlit(const tavro::recomp::a32::GuestState& state, NativeA32Memory& memory) {
    const std::uint32_t sp = state.r[13];
    if (static_cast<std::uint64_t>(sp) + 20 > kAddressEnd) return;
    std::uint8_t stack[20];
    if (!memory.ReadBytes(sp, stack)) return;
    std::uint32_t words[5];
    std::memcpy(words, stack, sizeof words);
    const auto [glyphSource, glyphWidth, glyphHeight, x, y] = words;
    const std::uint32_t surfaceAddress = state.r[1];
    const std::uint32_t width = state.r[2];
    const std::uint32_t height = state.r[3];
    // x and y are tested before they are subtracted, so the differences cannot wrap. At width 256
    // and x 250 only 6 texels remain, and a 16-wide glyph is turned away. PlacementMatches relies
    // on this to stay inside the surface.
    if (!ValidSide(width) || !ValidSide(height) || x >= width || y >= height || glyphWidth > width - x ||
        glyphHeight > height - y) {
        return;
    }
    Placement placement;
    if (!FindBlitFont(memory, state.r[0], glyphSource, glyphWidth, glyphHeight, placement)) return;
    placement.x = x;
    placement.y = y;

    // A full table is emptied as a whole, but only when this address would add an entry.
    if (surfaces_.size() >= kMaxSurfaces && !surfaces_.contains(surfaceAddress)) surfaces_.clear();
    Surface& surface = surfaces_[surfaceAddress];
    // A different size at the same address means a different surface, so the old placements go.
    if (surface.width != width || surface.height != height) {
        surface = Surface{};
        surface.width = width;
        surface.height = height;
        surface.dirty = true;
    }
    // The place is copied in: clang 14 cannot capture structured bindings.
    const auto found = std::find_if(surface.placements.begin(), surface.placements.end(),
                                    [px = x, py = y](const Placement& p) { return p.x == px && p.y == py; });
    if (found != surface.placements.end()) {
        // Drawing the same glyph again at the same place leaves the surface clean, which spares a
        // rebuild for text that is merely redrawn.
        if (found->font != placement.font || found->glyphOffset != placement.glyphOffset) {
            *found = placement;
            surface.dirty = true;
        }
    } else {
        if (surface.placements.size() >= kMaxPlacements) surface.placements.clear();
        surface.placements.push_back(placement);
        surface.dirty = true;
    }
    ++stats_.native_blits;
}

// Looks by address first, then for a surface of the same size whose guest bytes equal the texture,
// which finds text that was copied elsewhere before use. The address path does not compare sizes;
// Resolve does that afterwards.
NativeHdFontRuntime::Surface* NativeHdFontRuntime::FindResolveSurface(const TavroPicaPhysicalMemoryView& view,
                                                                      std::uint32_t guest,
                                                                      const TavroPicaTextureState& state,
                                                                      std::span<const std::uint8_t> bytes) {
    if (const auto found = surfaces_.find(guest); found != surfaces_.end()) return &found->second;
    scratch_.resize(bytes.size());
    for (auto& [address, surface] : surfaces_) {
        if (surface.width != state.width || surface.height != state.height) continue;
        if (view.ReadGuest(address, scratch_) && std::ranges::equal(scratch_, bytes)) return &surface;
    }
    return nullptr;
}

// Tells whether the texture still shows this glyph at this place, by comparing every texel of the
// cell. Placements left over from text since overwritten fail here.
bool NativeHdFontRuntime::PlacementMatches(const Placement& placement, std::uint32_t width,
                                           std::span<const std::uint8_t> bytes) const {
    const Font& font = fonts_[static_cast<std::size_t>(placement.font)];
    const std::uint32_t cellWidth = font.coverage.nativeCellWidth;
    const std::uint32_t cellHeight = font.coverage.nativeCellHeight;
    const std::uint64_t cellBytes = static_cast<std::uint64_t>(cellWidth) * cellHeight / 2;
    if (placement.glyphOffset + cellBytes > font.nativeQbf.size()) return false;
    const std::uint8_t* glyph = font.nativeQbf.data() + placement.glyphOffset;
    for (std::uint32_t row = 0; row < cellHeight; ++row) {
        for (std::uint32_t column = 0; column < cellWidth; ++column) {
            const std::uint32_t linear = row * cellWidth + column;
            const std::uint8_t byte = glyph[linear / 2];
            // The font file keeps the even column in the high half of the byte, the reverse of the
            // tiled surface, so whole bytes cannot be compared.
            const std::uint8_t native = (column & 1) != 0 ? byte & 0x0F : byte >> 4;
            if (native != TiledTexel(bytes, placement.x + column, placement.y + row, width)) return false;
        }
    }
    return true;
}

void NativeHdFontRuntime::Rebuild(Surface& surface, std::span<const std::uint8_t> bytes) {
    // Cleared first, so that when nothing can be built Resolve finds no HD bytes and leaves the
    // native texture alone.
    surface.hdBytes.reset();
    std::vector<const Placement*> kept;
    std::uint32_t scale = 0;
    for (const Placement& placement : surface.placements) {
        if (placement.font >= fonts_.size() || !PlacementMatches(placement, surface.width, bytes)) continue;
        const std::uint32_t fontScale = fonts_[static_cast<std::size_t>(placement.font)].coverage.scale;
        if (kept.empty()) scale = fontScale;
        // One surface has one scale, set by the first placement that matches. Glyphs of a font
        // with another scale stay as enlarged native texels.
        if (fontScale != scale) continue;
        kept.push_back(&placement);
    }
    const std::uint64_t hdWidth = static_cast<std::uint64_t>(surface.width) * scale;
    const std::uint64_t hdHeight = static_cast<std::uint64_t>(surface.height) * scale;
    // The replacement size travels as 16-bit values.
    if (!kept.empty() && scale != 0 && hdWidth * hdHeight <= kMaxHdTexels && hdWidth <= 0xFFFF &&
        hdHeight <= 0xFFFF) {
        const auto width = static_cast<std::uint32_t>(hdWidth);
        const auto height = static_cast<std::uint32_t>(hdHeight);
        // A new buffer each time, since snapshots handed out earlier may still share the old one.
        // A 256 x 64 surface at scale 4 becomes 1024 x 256 and takes 131072 bytes.
        auto hd = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(hdWidth * hdHeight / 2));
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t x = 0; x < width; ++x) {
                // The native surface is enlarged by repeating texels, as a base for whatever no
                // kept glyph covers.
                SetTiledTexel(*hd, x, y, width, TiledTexel(bytes, x / scale, y / scale, surface.width));
            }
        }
        for (const Placement* placement : kept) {
            const NativeFontCoverage& coverage = fonts_[static_cast<std::size_t>(placement->font)].coverage;
            const std::span<const std::uint8_t> glyph = coverage.Glyph(placement->glyphOffset);
            const std::uint32_t glyphWidth = coverage.nativeCellWidth * scale;
            const std::uint32_t glyphHeight = coverage.nativeCellHeight * scale;
            if (glyph.size() != static_cast<std::size_t>(glyphWidth) * glyphHeight) continue;
            for (std::uint32_t row = 0; row < glyphHeight; ++row) {
                for (std::uint32_t column = 0; column < glyphWidth; ++column) {
                    // Coverage of 0 to 255 is brought down to 4 bits: 255 / 17 is 15 and 128 / 17
                    // is 7. The whole cell is overwritten, zeros included, so no enlarged native
                    // texel shows through.
                    SetTiledTexel(*hd, placement->x * scale + column, placement->y * scale + row, width,
                                  static_cast<std::uint8_t>(glyph[row * glyphWidth + column] / 17));
                }
            }
        }
        surface.hdHash = NativeHdFontFnv1a64(*hd, kNativeHdFontHashBasis);
        surface.hdScale = scale;
        surface.hdBytes = std::move(hd);
        ++stats_.atlas_rebuilds;
    }
    // Remembered even when no HD version was made, so Resolve does not try again until the bytes
    // or the placements change.
    surface.nativeBytes.assign(bytes.begin(), bytes.end());
    surface.dirty = false;
}

void NativeHdFontRuntime::Resolve(const TavroPicaPhysicalMemoryView& view, const TavroPicaTextureState& state,
                                  TavroPicaResourceSnapshot& snapshot) {
    // Only textures of the one handled format without further mip levels qualify, and only when
    // the output is at least 480 lines high.
    if (outputHeight < kMinHdOutputHeight || state.format != kA4Format || state.max_mip_level != 0) return;
    const std::span<const std::uint8_t> bytes = snapshot.Bytes();
    const std::optional<std::uint32_t> guest = view.Translate(state.physical_address, bytes.size());
    if (!guest) return;
    Surface* surface = FindResolveSurface(view, *guest, state, bytes);
    if (surface == nullptr || surface->width != state.width || surface->height != state.height ||
        bytes.size() != static_cast<std::size_t>(surface->width) * surface->height / 2) {
        return;
    }
    // New placements mark the surface dirty; the byte comparison catches changes that came without
    // an observed blit, such as a cleared surface.
    if (surface->dirty || !std::ranges::equal(surface->nativeBytes, bytes)) Rebuild(*surface, bytes);
    if (!surface->hdBytes) return;
    // The snapshot may own the bytes just compared; they are released only now.
    snapshot.shared_bytes = surface->hdBytes;
    snapshot.bytes.clear();
    // The casts lose nothing, because Rebuild makes HD bytes only when both sides fit in 16 bits.
    snapshot.replacement_width = static_cast<std::uint16_t>(surface->width * surface->hdScale);
    snapshot.replacement_height = static_cast<std::uint16_t>(surface->height * surface->hdScale);
    // Hash and identity now describe the HD bytes, so the replacement is not taken for the native
    // texture it stands in for.
    snapshot.content_hash = surface->hdHash;
    snapshot.content_identity = surface->hdHash;
    ++stats_.texture_replacements;
}

}  // namespace TavroNativeGame
