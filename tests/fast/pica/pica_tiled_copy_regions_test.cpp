/*
 * Checks how byte spans between two tiled surfaces become rectangular copy regions in texels.
 * Expected texel pairs are worked out one at a time from the tile layout and compared as a set
 * with what the regions cover, so the outcome does not depend on how texels were merged. Refusals
 * are checked for their text and for leaving the region list empty. The caller's previous regions
 * and error text must not survive a call.
 */
#include "fast/pica/pica_tiled_copy_regions.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace Fast::Renderer3ds;
using Regions = std::vector<PicaTextureCopyRegion>;

constexpr const char* kIncompatible = "raw tiled copy requires compatible native surfaces";
constexpr const char* kRange = "raw tiled copy range exceeds a surface or splits a texel";
constexpr const char* kUnordered = "raw tiled copy destination spans overlap or are unordered";

PicaTiledCopySurface Surface(std::uint32_t address, std::uint32_t width, std::uint32_t height, std::uint32_t format = 0) {
    static constexpr std::uint32_t kBytes[] = {4, 3, 2, 2, 2};
    // Formats from 5 up get 4 bytes per texel, which keeps the table lookup in range when a test
    // asks for an unsupported format.
    return {address, width, height, format < 5 ? kBytes[format] : 4, format};
}

// The memory-row position of texel index i of a surface `width` texels wide.
std::pair<std::uint32_t, std::uint32_t> Place(std::uint32_t i, std::uint32_t width) {
    // Tiles hold 64 texels in Morton order: the even bits of the index within the tile give x and
    // the odd bits give y. For i = 100 and width 16, the tile is 1 and t is 36, binary 100100, so
    // x = 2 and y = 4 within the tile and the result is (10, 4).
    const std::uint32_t t = i % 64;
    const std::uint32_t tile = i / 64;
    const std::uint32_t x = (t & 1) | ((t >> 1) & 2) | ((t >> 2) & 4);
    const std::uint32_t y = ((t >> 1) & 1) | ((t >> 2) & 2) | ((t >> 3) & 4);
    return {tile % (width / 8) * 8 + x, tile / (width / 8) * 8 + y};
}

// Every texel pair the regions cover, (source x, source y, destination x, destination y), with no
// texel written twice.
std::set<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>> Covered(const Regions& regions) {
    std::set<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>> texels;
    std::set<std::pair<std::uint32_t, std::uint32_t>> written;
    for (const PicaTextureCopyRegion& r : regions) {
        for (std::uint32_t dy = 0; dy < r.height; ++dy) {
            for (std::uint32_t dx = 0; dx < r.width; ++dx) {
                texels.emplace(r.source_x + dx, r.source_y + dy, r.destination_x + dx, r.destination_y + dy);
                // The emplace reports false when the position is already present, which exposes
                // two regions writing the same destination texel.
                EXPECT_TRUE(written.emplace(r.destination_x + dx, r.destination_y + dy).second);
            }
        }
    }
    return texels;
}

TEST(BuildPicaTiledTextureCopyRegions, WholeSurfaceIsOneRegion) {
    const PicaTiledCopySurface source = Surface(0x18000000, 400, 240);
    const PicaTiledCopySurface destination = Surface(0x18100000, 400, 240);
    const std::vector<PicaRawCopySpan> spans{{source.physical_address, destination.physical_address, 400 * 240 * 4}};
    // The region and the error text start with leftovers, so a builder that appended to the list
    // or left the error alone on success would fail here.
    Regions regions{{9, 9, 9, 9, 9, 9}};
    std::string error = "stale";
    ASSERT_TRUE(BuildPicaTiledTextureCopyRegions(spans, source, destination, regions, &error));
    EXPECT_EQ(regions, (Regions{{0, 0, 0, 0, 400, 240}}));
    EXPECT_TRUE(error.empty());
}

// Spans cut anywhere cover exactly the texels the byte runs name, whatever the merging did.
TEST(BuildPicaTiledTextureCopyRegions, RegionsCoverExactlyTheSpannedTexels) {
    struct Case {
        const char* name;
        PicaTiledCopySurface source, destination;
        std::vector<PicaRawCopySpan> spans;  // addresses relative to the surfaces
        // An upper bound on the region count, since the set comparison alone would accept one
        // region per texel.
        std::size_t most_regions;
    };
    // In the last case texels 30 to 229 are copied at 3 bytes each. The 34 texels left in tile 0
    // and the 38 in tile 3 may take a region each, and the full tiles 1 and 2 one each: 34 + 38 +
    // 2 = 74. In the third case 128 bytes are one whole tile of 2-byte texels, moved to tile 3, so
    // a single region must do.
    const std::vector<Case> cases = {
        {"row of tiles", Surface(0, 64, 16), Surface(0, 64, 16), {{0, 0, 64 * 8 * 4}}, 1},
        {"offset by one texel", Surface(0, 16, 16), Surface(0, 16, 16), {{0, 4, 100 * 4}}, 100},
        {"tile into another tile column", Surface(0, 16, 8, 2), Surface(0, 32, 8, 2), {{0, 128 * 3, 128}}, 1},
        {"two spans, a gap between", Surface(0, 16, 16), Surface(0, 16, 16), {{0, 0, 40}, {400, 400, 300}}, 100},
        {"partial tile then tiles", Surface(0, 32, 16, 1), Surface(0, 32, 16, 1), {{30 * 3, 30 * 3, 200 * 3}}, 74},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PicaRawCopySpan> spans;
        std::set<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>> expected;
        // One texel size serves both sides, because each case gives its two surfaces the same
        // format.
        const std::uint32_t bpp = c.source.bytes_per_texel;
        for (const PicaRawCopySpan& s : c.spans) {
            spans.push_back({c.source.physical_address + s.source_address,
                             c.destination.physical_address + s.destination_address, s.size});
            // Source and destination advance by one texel index together, but each is placed using
            // its own surface width, so the same index can land at different coordinates.
            for (std::uint32_t k = 0; k < s.size / bpp; ++k) {
                const auto [sx, sy] = Place(s.source_address / bpp + k, c.source.width);
                const auto [dx, dy] = Place(s.destination_address / bpp + k, c.destination.width);
                expected.emplace(sx, sy, dx, dy);
            }
        }
        Regions regions;
        ASSERT_TRUE(BuildPicaTiledTextureCopyRegions(spans, c.source, c.destination, regions, nullptr));
        EXPECT_EQ(Covered(regions), expected);
        EXPECT_LE(regions.size(), c.most_regions);
    }
}

TEST(BuildPicaTiledTextureCopyRegions, RefusesWithItsText) {
    const PicaTiledCopySurface good = Surface(0x1000, 16, 16);
    PicaTiledCopySurface wrongBytes = good;
    wrongBytes.bytes_per_texel = 3;
    struct Case {
        const char* name;
        PicaTiledCopySurface source, destination;
        std::vector<PicaRawCopySpan> spans;
        const char* text;
    };
    // The good surface holds 16 * 16 * 4 = 1024 bytes, from 0x1000 up to 0x1400, so 8 bytes at
    // offset 1020 run past it. The 32 x 64 surface needs 0x2000 bytes from 0xFFFFF000 and would
    // end at 0x100001000. In the overlap case the first span ends at 0x1010 while the second
    // starts at 0x100C.
    const std::vector<Case> cases = {
        {"no spans", good, good, {}, kIncompatible},
        {"width not a multiple of 8", Surface(0, 12, 16), good, {{0, 0x1000, 4}}, kIncompatible},
        {"format above 4", Surface(0x1000, 16, 16, 5), good, {{0x1000, 0x1000, 4}}, kIncompatible},
        {"bytes per texel off the format", wrongBytes, good, {{0x1000, 0x1000, 4}}, kIncompatible},
        {"formats differ", good, Surface(0x1000, 16, 16, 2), {{0x1000, 0x1000, 4}}, kIncompatible},
        {"surface past 4 GiB", Surface(0xFFFFF000, 32, 64), good, {{0xFFFFF000, 0x1000, 4}}, kIncompatible},
        {"empty span", good, good, {{0x1000, 0x1000, 0}}, kRange},
        {"size splits a texel", good, good, {{0x1000, 0x1000, 6}}, kRange},
        {"start inside a texel", good, good, {{0x1002, 0x1000, 4}}, kRange},
        {"before the surface", good, good, {{0x0FFC, 0x1000, 4}}, kRange},
        {"past the destination", good, good, {{0x1000, 0x1000 + 1020, 8}}, kRange},
        {"descending destinations", good, good, {{0x1000, 0x1100, 16}, {0x1010, 0x1000, 16}}, kUnordered},
        {"overlapping destinations", good, good, {{0x1000, 0x1000, 16}, {0x1010, 0x100C, 16}}, kUnordered},
        // Every span lies in the source, but together they read more than it holds.
        {"total beyond the source", Surface(0x1000, 8, 8), Surface(0x8000, 16, 16),
         {{0x1000, 0x8000, 256}, {0x1000, 0x8100, 256}}, kRange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with one region so that the emptiness check below proves a refusal clears the
        // list.
        Regions regions{{1, 1, 1, 1, 1, 1}};
        std::string error;
        EXPECT_FALSE(BuildPicaTiledTextureCopyRegions(c.spans, c.source, c.destination, regions, &error));
        EXPECT_EQ(error, c.text);
        EXPECT_TRUE(regions.empty());
    }
    // A null error string is allowed.
    Regions regions;
    EXPECT_FALSE(BuildPicaTiledTextureCopyRegions({}, good, good, regions, nullptr));
}

// Spans that each fit but together read more than the source are refused before anything is reserved.
TEST(BuildPicaTiledTextureCopyRegions, RefusesAnOversizedTotalBeforeAllocating) {
    const PicaTiledCopySurface surface = Surface(0, 8, 8);
    std::vector<PicaRawCopySpan> spans;
    // Sixty-five spans of 4 bytes read 260 bytes from a source of 8 * 8 * 4 = 256. Their
    // destinations ascend without overlap and stay inside the 1024-byte destination, so the total
    // is what breaks the rule.
    for (std::uint32_t i = 0; i < 65; ++i) spans.push_back({0, i * 4, 4});
    Regions regions;
    std::string error;
    EXPECT_FALSE(BuildPicaTiledTextureCopyRegions(spans, surface, Surface(0, 16, 16), regions, &error));
    EXPECT_EQ(error, kRange);
    // An empty list could still hold memory from a reserve, so the capacity is checked instead of
    // the size.
    EXPECT_EQ(regions.capacity(), 0u);
}

}  // namespace
