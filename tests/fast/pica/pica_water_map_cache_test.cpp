/*
 * Checks the hash that identifies a set of water surfaces and the cache that uses it to decide
 * when a map must be rebuilt. The hash sorts the identities first, so draw order has no effect.
 * Resolve takes identities and triangle sets side by side, and Generation goes up when it builds a
 * map.
 */
#include "fast/pica/pica_water_map_cache.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace Fast::Renderer3ds {
namespace {

// The same fold in python3: h = 0x14650fb0739d0383; for i in sorted(ids): h = ((h ^ i) * 0x100000001b3) % 2**64
TEST(PicaWaterMapCache, IdentitiesAreSortedAndFoldedWordByWord) {
    // An empty set hashes to the starting value.
    EXPECT_EQ(HashPicaWaterSurfaceIdentities({}), 0x14650fb0739d0383ull);
    const std::array<std::uint64_t, 1> one{0x14650fb0739d0383ull};
    // The identity equals the starting value, so the XOR gives 0 and the product stays 0.
    EXPECT_EQ(HashPicaWaterSurfaceIdentities(one), 0ull);
    const std::array<std::uint64_t, 3> drawn{3, 1, 2};
    const std::array<std::uint64_t, 3> sorted{1, 2, 3};
    EXPECT_EQ(HashPicaWaterSurfaceIdentities(drawn), HashPicaWaterSurfaceIdentities(sorted));
    EXPECT_EQ(HashPicaWaterSurfaceIdentities(sorted), 0xa094014f35a4929dull);
    // One whole word per step, not eight bytes.
    const std::array<std::uint64_t, 1> small{1};
    EXPECT_EQ(HashPicaWaterSurfaceIdentities(small), (0x14650fb0739d0383ull ^ 1ull) * 0x100000001b3ull);
}

TEST(PicaWaterMapCache, RebuildsOnlyWhenTheSurfaceSetChanges) {
    PicaWaterTriangles lake;
    lake.surfaces.push_back({{{0, 10, 0}, {100, 10, 0}, {100, 10, 100}}});
    PicaWaterTriangles pond;
    pond.surfaces.push_back({{{200, 5, 200}, {240, 5, 200}, {240, 5, 240}}});
    PicaWaterMapCache cache;
    EXPECT_EQ(cache.Generation(), 0u);

    const std::vector<std::uint64_t> firstIds{7, 9};
    const std::vector<const PicaWaterTriangles*> first{&lake, &pond};
    const PicaWaterMap& built = cache.Resolve(firstIds, first);
    EXPECT_EQ(cache.Generation(), 1u);
    EXPECT_EQ(built.resolution, 512u);
    // Copied now, because `built` is a reference and the cache rebuilds its map further down.
    const float maxX = built.maxX;

    // The same set in another order keeps the map.
    const std::vector<std::uint64_t> swappedIds{9, 7};
    // Swapped together with the identities, since the two lists correspond by index.
    const std::vector<const PicaWaterTriangles*> swapped{&pond, &lake};
    cache.Resolve(swappedIds, swapped);
    EXPECT_EQ(cache.Generation(), 1u);

    // One surface fewer rebuilds it.
    const std::vector<std::uint64_t> lakeIds{7};
    const std::vector<const PicaWaterTriangles*> lakeOnly{&lake};
    const PicaWaterMap& rebuilt = cache.Resolve(lakeIds, lakeOnly);
    EXPECT_EQ(cache.Generation(), 2u);
    // The pond reached x = 240. Without it the map ends near the lake's edge at 100.
    EXPECT_LT(rebuilt.maxX, maxX);
    EXPECT_EQ(cache.Hash(), HashPicaWaterSurfaceIdentities(lakeIds));
}

}  // namespace
}  // namespace Fast::Renderer3ds
