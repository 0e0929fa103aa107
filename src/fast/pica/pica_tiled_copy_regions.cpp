/*
 * Converts byte spans between two tiled surfaces of one format into rectangular texel copies. The
 * first pass validates the spans and counts the pieces; the second cuts them into whole 8 by 8
 * tiles or single texels. Two sort-and-merge passes then join the pieces, first along rows and
 * then down columns, to keep the region list short. All checks finish before any region is
 * produced, so a refusal leaves the list empty.
 */
#include "fast/pica/pica_tiled_copy_regions.h"

#include <algorithm>
#include <tuple>

#include "fast/pica/pica_fail.h"

namespace Fast::Renderer3ds {

namespace {

constexpr const char* kIncompatible = "raw tiled copy requires compatible native surfaces";
constexpr const char* kRange = "raw tiled copy range exceeds a surface or splits a texel";
constexpr const char* kUnordered = "raw tiled copy destination spans overlap or are unordered";

bool ValidSurface(const PicaTiledCopySurface& s) {
    static constexpr std::uint32_t kBytes[] = {4, 3, 2, 2, 2};
    if (s.width == 0 || s.height == 0 || s.width % 8 != 0 || s.height % 8 != 0) return false;
    // The format test has to come first, because it keeps the table index in range.
    if (s.format > 4 || s.bytes_per_texel != kBytes[s.format]) return false;
    const std::uint64_t room = (std::uint64_t{1} << 32) - s.physical_address;
    // Dividing the room left up to 2^32 avoids a product that could overflow; the checks above
    // rule out a zero divisor.
    return room / s.width / s.bytes_per_texel >= s.height;
}

// Fits below 2^32 (checked above), so the product cannot overflow.
std::uint64_t SurfaceBytes(const PicaTiledCopySurface& s) {
    return std::uint64_t{s.width} * s.height * s.bytes_per_texel;
}

bool SpanSideInside(std::uint32_t address, std::uint32_t size, const PicaTiledCopySurface& s) {
    // Without this the unsigned subtraction below would wrap for an address before the surface.
    if (address < s.physical_address) return false;
    const std::uint64_t offset = address - s.physical_address;
    // Alignment is measured from the surface's start, not from address zero. It makes the later
    // divisions by the texel size exact.
    return offset + size <= SurfaceBytes(s) && offset % s.bytes_per_texel == 0 && size % s.bytes_per_texel == 0;
}

struct TexelPosition {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
};

// Tiles run row by row, and texels inside a tile follow Morton order: bits 0, 2 and 4 of the index
// form x, bits 1, 3 and 5 form y. With 4 tiles per row, index 77 is tile 1, texel 13, so x = 8 + 3
// = 11 and y = 2.
TexelPosition Place(std::uint64_t index, std::uint32_t tilesPerRow) {
    const std::uint64_t tile = index / 64;
    const auto t = static_cast<std::uint32_t>(index % 64);
    const std::uint32_t mx = (t & 1) | ((t >> 1) & 2) | ((t >> 2) & 4);
    const std::uint32_t my = ((t >> 1) & 1) | ((t >> 2) & 2) | ((t >> 3) & 4);
    return {static_cast<std::uint32_t>(tile % tilesPerRow) * 8 + mx, static_cast<std::uint32_t>(tile / tilesPerRow) * 8 + my};
}

// The unit regions one span gives: singles up to the next shared tile start, whole tiles, singles
// after; singles throughout when the two sides sit at different places in their tiles.
std::uint64_t UnitCount(std::uint64_t texels, std::uint64_t sourceIndex, std::uint64_t destinationIndex) {
    if (sourceIndex % 64 != destinationIndex % 64) return texels;
    // The outer modulo makes the lead 0 for an aligned start. From place 60 in a tile, 200 texels
    // give 4 singles, 3 tiles and 4 singles, so 11 units.
    const std::uint64_t lead = std::min(texels, (64 - sourceIndex % 64) % 64);
    const std::uint64_t rest = texels - lead;
    return lead + rest / 64 + rest % 64;
}

}  // namespace

bool BuildPicaTiledTextureCopyRegions(std::span<const PicaRawCopySpan> spans, const PicaTiledCopySurface& source,
                                      const PicaTiledCopySurface& destination,
                                      std::vector<PicaTextureCopyRegion>& regions, std::string* error) {
    regions.clear();
    if (!ValidSurface(source) || !ValidSurface(destination) || source.format != destination.format || spans.empty()) {
        return PicaFail(error, kIncompatible);
    }

    std::uint64_t previousEnd = 0;
    std::uint64_t totalBytes = 0;
    std::uint64_t units = 0;
    // Equal formats were required above, so one texel size serves both sides.
    const std::uint32_t bpp = source.bytes_per_texel;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const PicaRawCopySpan& span = spans[i];
        if (span.size == 0 || !SpanSideInside(span.source_address, span.size, source) ||
            !SpanSideInside(span.destination_address, span.size, destination)) {
            return PicaFail(error, kRange);
        }
        // Only destinations must ascend without overlap, and touching spans pass; source ranges
        // may repeat. The end is kept in 64 bits because it can be exactly 2^32.
        if (i > 0 && span.destination_address < previousEnd) return PicaFail(error, kUnordered);
        previousEnd = std::uint64_t{span.destination_address} + span.size;
        // Bounds the work and the region count by the surfaces, whatever the guest's span count.
        totalBytes += span.size;
        if (totalBytes > SurfaceBytes(source) || totalBytes > SurfaceBytes(destination)) return PicaFail(error, kRange);
        units += UnitCount(span.size / bpp, (span.source_address - source.physical_address) / bpp,
                           (span.destination_address - destination.physical_address) / bpp);
    }

    std::vector<PicaTextureCopyRegion> unit;
    unit.reserve(static_cast<std::size_t>(units));
    const std::uint32_t sourceTiles = source.width / 8;
    const std::uint32_t destinationTiles = destination.width / 8;
    for (const PicaRawCopySpan& span : spans) {
        std::uint64_t n = span.size / bpp;
        std::uint64_t h = (span.source_address - source.physical_address) / bpp;
        std::uint64_t g = (span.destination_address - destination.physical_address) / bpp;
        while (n > 0) {
            const TexelPosition s = Place(h, sourceTiles);
            const TexelPosition d = Place(g, destinationTiles);
            // Both sides use the same order within a tile, so a full tile that starts aligned on
            // both is one 8 by 8 square on each. Otherwise neighbouring indices need not form
            // matching rectangles, and texels go one at a time.
            const bool tile = g % 64 == 0 && h % 64 == 0 && n > 63;
            const std::uint32_t side = tile ? 8 : 1;
            unit.push_back({s.x, s.y, d.x, d.y, side, side});
            const std::uint64_t step = tile ? 64 : 1;
            n -= step;
            g += step;
            h += step;
        }
    }

    // Brings units of the same rows and height next to each other, ordered by x, so the merge
    // needs to look only at the last kept one. Reordering is possible because no destination texel
    // is written twice.
    std::sort(unit.begin(), unit.end(), [](const PicaTextureCopyRegion& a, const PicaTextureCopyRegion& b) {
        return std::tie(a.source_y, a.destination_y, a.height, a.source_x, a.destination_x) <
               std::tie(b.source_y, b.destination_y, b.height, b.source_x, b.destination_x);
    });
    // Compacts in place: `kept` never passes `i`, so a write cannot destroy a unit that is still
    // to be read.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < unit.size(); ++i) {
        const PicaTextureCopyRegion& r = unit[i];
        if (kept > 0) {
            PicaTextureCopyRegion& last = unit[kept - 1];
            // Units must touch on both sides to merge: tiles at source x 0 and 8 going to 16 and
            // 24 become one region 16 wide, while a jump on either side starts a new one.
            if (last.source_y == r.source_y && last.destination_y == r.destination_y && last.height == r.height &&
                last.source_x + last.width == r.source_x && last.destination_x + last.width == r.destination_x) {
                last.width += r.width;
                continue;
            }
        }
        unit[kept++] = r;
    }
    unit.resize(kept);

    // The same idea down the columns, now that widths are final: two 16 by 8 strips with equal x
    // on each side and touching rows become one 16 by 16 region.
    std::sort(unit.begin(), unit.end(), [](const PicaTextureCopyRegion& a, const PicaTextureCopyRegion& b) {
        return std::tie(a.source_x, a.destination_x, a.width, a.source_y, a.destination_y) <
               std::tie(b.source_x, b.destination_x, b.width, b.source_y, b.destination_y);
    });
    regions.reserve(unit.size());
    for (const PicaTextureCopyRegion& r : unit) {
        if (!regions.empty()) {
            PicaTextureCopyRegion& last = regions.back();
            if (last.source_x == r.source_x && last.destination_x == r.destination_x && last.width == r.width &&
                last.source_y + last.height == r.source_y && last.destination_y + last.height == r.destination_y) {
                last.height += r.height;
                continue;
            }
        }
        regions.push_back(r);
    }
    // Success wipes any earlier text, so a caller can reuse one string across calls.
    if (error != nullptr) error->clear();
    return true;
}

}  // namespace Fast::Renderer3ds
