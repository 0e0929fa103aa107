// The small shared helpers of the grass code: the FNV helper and the seed combination, coordinate
// wrapping, the exact interpolation, texture-coordinate versions and primitive expansion.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string_view>
#include <vector>

#include "fast/tavro/grass/grass_hash.h"
#include "fast/tavro/grass/grass_lerp.h"
#include "fast/tavro/grass/grass_texture_wrap.h"
#include "fast/tavro/grass/pica_grass_texture_coordinates.h"

namespace {

using namespace Fast::Tavro;

// Hashes exactly the characters of the view, with no terminator, as unsigned bytes. A signed char
// above 127 would otherwise be widened with its sign and change the hash.
std::uint64_t Fnv(std::string_view text, std::uint64_t basis = kGrassFnvStandardBasis) {
    return GrassFnv1a64(basis, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The published FNV-1a 64 vectors for the standard basis; a other basis only moves the start.
TEST(GrassHash, FnvMatchesThePublishedVectorsAndTakesItsBasis) {
    EXPECT_EQ(Fnv(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(Fnv("a"), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(Fnv("foobar"), 0x85944171f73967e8ull);
    EXPECT_EQ(Fnv("", kGrassGeometryFnvBasis), kGrassGeometryFnvBasis);
    // One step of the hash written out: the byte is mixed in first and the product follows,
    // wrapping at 64 bits. The other order would be FNV-1, with different results.
    EXPECT_EQ(Fnv("a", kGrassGeometryFnvBasis), (kGrassGeometryFnvBasis ^ 'a') * kGrassFnvPrime);
    GrassFnvHasher hasher(kGrassFnvStandardBasis);
    hasher.Value(std::uint16_t{0x6261});  // "ab", little-endian
    EXPECT_EQ(hasher.Digest(), Fnv("ab"));
}

TEST(GrassHash, CombineWrapsAndTakesFloatsByTheirBits) {
    EXPECT_EQ(GrassHashCombine(0, std::uint64_t{0}), 0x9e3779b97f4a7c15ull);
    const std::uint64_t seed = 0xffffffffffffffffull;
    // An all-ones seed makes the sum overflow: seed << 6 alone is 2^64 - 64. Unsigned wrapping is
    // defined, so the expected value can be written with the same arithmetic.
    EXPECT_EQ(GrassHashCombine(seed, std::uint64_t{1}),
              seed ^ (1 + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2)));
    // 1.0f has the bits 0x3f800000. Converting it by value would give 1 and make it collide with
    // the integer 1 and with true.
    EXPECT_EQ(GrassHashCombine(7, 1.0f), GrassHashCombine(7, std::uint64_t{0x3f800000}));
    EXPECT_EQ(GrassHashCombine(7, true), GrassHashCombine(7, std::uint64_t{1}));
}

TEST(GrassTextureWrap, FoldsEachModeAsSpecifiedAndRefusesWhatIsNotFinite) {
    const float inf = std::numeric_limits<float>::infinity();
    // Repeat keeps the part above the floor, so -0.25 gives 0.75 and 1.0 gives 0. Mirror has a
    // period of two and runs back in its second half: 1.25 gives 2 - 1.25 = 0.75, while 1.0 stays
    // 1. An unknown mode gives 0, and so does infinity, even under Clamp.
    struct Case {
        float x;
        GrassTextureWrap wrap;
        float expected;
    } const cases[] = {
        {1.25f, GrassTextureWrap::Repeat, 0.25f},   {-0.25f, GrassTextureWrap::Repeat, 0.75f},
        {1.0f, GrassTextureWrap::Repeat, 0.0f},     {1.25f, GrassTextureWrap::Mirror, 0.75f},
        {-0.25f, GrassTextureWrap::Mirror, 0.25f},  {2.5f, GrassTextureWrap::Mirror, 0.5f},
        {1.0f, GrassTextureWrap::Mirror, 1.0f},     {-3.0f, GrassTextureWrap::Clamp, 0.0f},
        {1.5f, GrassTextureWrap::Clamp, 1.0f},      {0.5f, GrassTextureWrap::Clamp, 0.5f},
        {0.5f, static_cast<GrassTextureWrap>(3), 0.0f},
        {inf, GrassTextureWrap::Clamp, 0.0f},       {std::nanf(""), GrassTextureWrap::Repeat, 0.0f},
    };
    // The inputs and results are multiples of a quarter, which floats hold exactly, so plain
    // equality is enough.
    for (const Case& c : cases) {
        EXPECT_EQ(WrapGrassTextureCoordinate(c.x, c.wrap), c.expected)
            << c.x << " wrap " << static_cast<int>(c.wrap);
    }
}

TEST(GrassLerp, MatchesTheLibraryOnRandomTriplesAndKeepsItsEnds) {
    // The fixed seed makes the triples repeatable with one standard library. The distributions may
    // draw other values with another.
    std::mt19937 random(181);
    std::uniform_real_distribution<float> value(-1000.0f, 1000.0f);
    std::uniform_real_distribution<float> position(-2.0f, 3.0f);
    for (int i = 0; i < 200000; ++i) {
        // The remainders mix in cases that random draws hardly ever hit: a zero start, ends of
        // opposite sign, and positions exactly at 1 and 0. When i is a multiple of 77 the ends are
        // 0 and -0. Positions from -2 to 3 also cover extrapolation.
        const float a = i % 7 == 0 ? 0.0f : value(random);
        const float b = i % 11 == 0 ? -a : value(random);
        const float t = i % 13 == 0 ? 1.0f : i % 17 == 0 ? 0.0f : position(random);
        // Comparing bits tells 0 from -0, which float equality would not.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(GrassLerp(a, b, t)), std::bit_cast<std::uint32_t>(std::lerp(a, b, t)))
            << a << " " << b << " " << t;
    }
    EXPECT_EQ(GrassLerp(2.0f, 6.0f, 0.25f), 3.0f);
    EXPECT_EQ(GrassLerp(-1.0f, 3.0f, 0.25f), 0.0f);
    // The plain form a + t * (b - a) can round away from b at t = 1; the end has to come back
    // exactly.
    EXPECT_EQ(GrassLerp(0.1f, 0.7f, 1.0f), 0.7f);
}

TEST(PicaGrassTextureCoordinates, VersionIgnoresTheSignOfZeroAndTheEligibility) {
    PicaGrassTextureCoordinateTransform identity;
    PicaGrassTextureCoordinateTransform negativeZero;
    // -0 equals 0 but has other bits, so hashing the raw floats would give two versions to the
    // same transform.
    negativeZero.m[1] = -0.0f;
    negativeZero.eligibility = 0;
    EXPECT_EQ(PicaGrassTextureCoordinateTransformVersion(identity),
              PicaGrassTextureCoordinateTransformVersion(negativeZero));
    GrassFnvHasher expected(kGrassFnvStandardBasis);
    for (const float value : identity.m) expected.Value(value);
    EXPECT_EQ(PicaGrassTextureCoordinateTransformVersion(identity), expected.Digest());
    PicaGrassTextureCoordinateTransform flipped;
    // The six numbers are two rows of three: u becomes u, and v becomes 1 - v. The point (0.25,
    // 0.75) therefore moves to (0.25, 0.25).
    flipped.m = {1, 0, 0, 0, -1, 1};
    EXPECT_NE(PicaGrassTextureCoordinateTransformVersion(flipped), PicaGrassTextureCoordinateTransformVersion(identity));
    const std::array<float, 2> uv = ApplyPicaGrassTextureCoordinateTransform(flipped, {0.25f, 0.75f});
    EXPECT_EQ(uv, (std::array<float, 2>{0.25f, 0.25f}));
}

TEST(PicaGrassTextureCoordinates, ExpandsListsStripsAndFans) {
    using List = std::vector<std::uint32_t>;
    // Code 1 is a strip, whose every second triangle swaps its first two indices to keep the
    // winding: 5 to 9 give 5 6 7, 7 6 8 and 7 8 9. Code 2 is a fan around the first index. Codes 0
    // and 3 take plain triples and drop a leftover index. Code 4 and inputs too short for a
    // triangle give nothing.
    struct Case {
        List indices;
        std::uint8_t topology;
        List expected;
    } const cases[] = {
        {{0, 1, 2, 3}, 1, {0, 1, 2, 2, 1, 3}},
        {{0, 1, 2, 3}, 2, {0, 1, 2, 0, 2, 3}},
        {{0, 1, 2, 3, 4, 5, 6}, 0, {0, 1, 2, 3, 4, 5}},
        {{0, 1, 2, 3, 4, 5, 6}, 3, {0, 1, 2, 3, 4, 5}},
        {{5, 6, 7, 8, 9}, 1, {5, 6, 7, 7, 6, 8, 7, 8, 9}},
        {{0, 1}, 0, {}},
        {{0, 1}, 1, {}},
        {{0, 1, 2}, 4, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExpandGrassPrimitiveIndices(c.indices, c.topology), c.expected) << int{c.topology};
    }
}

}  // namespace
