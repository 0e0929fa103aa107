// The grass texture source cache: observations and aliases, masks, colour grid and average colour
// against the python3 reference beside these tests, and the grid samples of the placement worker.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "fast/tavro/grass/grass_hash.h"
#include "fast/tavro/grass/grass_texture_source_cache.h"
#include "grass_python_reference.h"

namespace {

using namespace Fast::Tavro;

// Feeds small generated textures to the one cache of the process and checks what comes back. A
// texture goes in through ObserveDecoded with a key, its size and its bytes; masks, colour grid,
// average and preview are then acquired by that key, while ResolveObservedHash leads from a plain
// hash of the bytes back to it. The expected products come from a Python command whose text output
// is parsed into one record per texture. The fixture clears the cache around its tests and
// restores the byte budget, since both outlive a test. The last two tests check grid coordinates
// without the cache.
struct Texture {
    std::uint16_t width;
    std::uint16_t height;
    std::vector<std::uint8_t> rgba8;
};

// The bytes follow from position and seed alone, so a failure repeats exactly. MakeTexture(1, 1,
// 1) gives 36, 89, 142 and alpha 292 mod 256 = 36. With `transparent` the colour bytes stay varied
// and just the alpha is 0, which is what makes the plain mean worth testing.
Texture MakeTexture(std::uint16_t width, std::uint16_t height, unsigned seed, bool transparent = false) {
    // Widening the width first makes the whole product a size_t; in int, two 16-bit sides times 4
    // could overflow.
    Texture texture{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
    for (std::size_t n = 0; n < texture.rgba8.size(); ++n) {
        texture.rgba8[n] = static_cast<std::uint8_t>(n * 53 + seed * 29 + 7);
        if (n % 4 == 3) texture.rgba8[n] = transparent ? 0 : static_cast<std::uint8_t>(n * 97 + seed);
    }
    return texture;
}

// Hashes the bytes without the size, so callers pass width and height beside it when they resolve
// it. GrassDecodedContentKey takes the size as well and is a different value.
std::uint64_t ContentHash(const Texture& texture) { return GrassFnv1a64(kGrassFnvStandardBasis, texture.rgba8); }

class GrassTextureSourceCacheTest : public ::testing::Test {
protected:
    void SetUp() override { cache.Clear(); }
    // Runs after a failed ASSERT too, so a budget of 64 or 96 bytes set by one test cannot evict
    // the textures of the next.
    void TearDown() override {
        cache.SetByteBudget(GrassTextureSourceCache::kDefaultByteBudget);
        cache.Clear();
    }

    GrassTextureSourceCache& cache = GrassTextureSourceCache::Instance();
};

// What the Python command prints for one texture: its content key, one mask per channel, 16 cells
// of three colour values, and three averages.
struct Reference {
    std::uint64_t key = 0;
    std::vector<std::vector<unsigned>> masks;
    std::vector<float> grid;
    std::vector<float> average;
};

// A "key" line opens a new record and the lines after it fill that record, so the output has to
// start with one: back() needs a non-empty vector. Records keep the order of the textures on the
// command line.
std::vector<Reference> ParseReference(const std::string& output) {
    std::vector<Reference> references;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string tag;
        fields >> tag;
        if (tag == "key") {
            references.emplace_back();
            std::string hex;
            fields >> hex;
            // The key is printed in base 16 without need of a prefix, so "1f" reads as 31. Text
            // that is not hexadecimal makes stoull throw.
            references.back().key = std::stoull(hex, nullptr, 16);
        } else if (tag == "mask") {
            // The channel number is read just to step past it. Masks are stored in the order of
            // their lines, so the command has to print channels 0 to 4 in turn for masks[channel]
            // to match.
            unsigned channel = 0;
            fields >> channel;
            std::vector<unsigned> values;
            unsigned value = 0;
            while (fields >> value) values.push_back(value);
            references.back().masks.push_back(values);
        } else {
            // Any tag other than "key", "mask" and "grid" lands in the average.
            std::vector<float>& into = tag == "grid" ? references.back().grid : references.back().average;
            // Numbers are read as text and converted by strtof, which goes straight to the nearest
            // float and also takes hexadecimal floats. The test compares floats exactly, so no
            // precision may be lost here.
            std::string number;
            while (fields >> number) into.push_back(std::strtof(number.c_str(), nullptr));
        }
    }
    return references;
}

// Spells a texture as one shell word, size first: the 1x1 texture of seed 1 becomes
// "1x1:24598e24". It holds no spaces, so the command can take several, separated by blanks.
std::string Argument(const Texture& texture) {
    std::string text = std::to_string(texture.width) + "x" + std::to_string(texture.height) + ":";
    // Two digits and the terminating zero that snprintf writes.
    char hex[3];
    for (const std::uint8_t byte : texture.rgba8) {
        // The padding keeps two digits per byte; without it 7 would print as "7" and shift every
        // digit after it.
        std::snprintf(hex, sizeof hex, "%02x", byte);
        text += hex;
    }
    return text;
}

// 1x1, 4x2, 5x3 (cells of unequal size) and a fully transparent texture, whose grid and average
// fall back to the plain mean.
TEST_F(GrassTextureSourceCacheTest, DerivedProductsEqualThePythonReference) {
    const std::vector<Texture> textures{MakeTexture(1, 1, 1), MakeTexture(4, 2, 2), MakeTexture(5, 3, 3),
                                        MakeTexture(3, 2, 4, true)};
    std::string command = TAVRO_GRASS_TEXTURE_REFERENCE;
    for (const Texture& texture : textures) command += " " + Argument(texture);
    // One run of the command covers all four textures, and references[t] belongs to textures[t] by
    // position alone.
    const std::vector<Reference> references = ParseReference(grass_test::RunReference(command));
    // Fatal, because the loop below indexes both vectors with the same t.
    ASSERT_EQ(references.size(), textures.size());
    for (std::size_t t = 0; t < textures.size(); ++t) {
        const Texture& texture = textures[t];
        const Reference& reference = references[t];
        SCOPED_TRACE(std::to_string(texture.width) + "x" + std::to_string(texture.height));
        // Keys start at 100 because the cache refuses key 0.
        const std::uint64_t key = 100 + t;
        cache.ObserveDecoded(key, texture.width, texture.height, texture.rgba8);
        EXPECT_EQ(GrassDecodedContentKey(texture.width, texture.height, texture.rgba8), reference.key);
        ASSERT_EQ(reference.masks.size(), 5u);
        for (unsigned channel = 0; channel < 5; ++channel) {
            const auto mask = cache.AcquireMaskShared(key, static_cast<GrassSampleChannel>(channel));
            ASSERT_NE(mask, nullptr);
            EXPECT_EQ(mask->width, texture.width);
            EXPECT_EQ(mask->height, texture.height);
            // The mask holds bytes and the reference holds unsigned values, so the bytes are
            // widened into a vector of the same type before comparing.
            EXPECT_EQ(std::vector<unsigned>(mask->values.begin(), mask->values.end()), reference.masks[channel])
                << "channel " << channel;
        }
        const GrassTextureColorSource colors = cache.AcquireColorSource(key);
        ASSERT_FALSE(colors.Empty());
        // 4 x 4 cells of three channels, row by row, so cell 6 has its red at index 18.
        ASSERT_EQ(reference.grid.size(), 48u);
        // The grid is only reachable through samples at the cell centres.
        for (std::uint32_t cell = 0; cell < 16; ++cell) {
            // Column is cell % 4 and row is cell / 4: cell 6 is column 2, row 1, sampled at u =
            // 0.625, v = 0.375.
            const float u = ((cell % 4) + 0.5f) / 4.0f;
            const float v = ((cell / 4) + 0.5f) / 4.0f;
            const GrassTextureGridSample sample = ResolveGrassTextureGridSample(u, v, GrassTextureWrap::Clamp,
                                                                                GrassTextureWrap::Clamp);
            ASSERT_EQ(sample.nearestCell, cell);
            // At weight 0 the second cell adds nothing, so the packed colour below is that of one
            // cell and can be compared with one grid entry.
            ASSERT_EQ(sample.weight, 0.0f);
            // Packed with red in the lowest byte and an opaque alpha in the highest, whatever
            // alpha the texture has.
            std::uint32_t expected = 0xFF000000u;
            for (int c = 0; c < 3; ++c) {
                // The grid is kept in floats and rounded to bytes when packed, halves away from
                // zero.
                const long value = std::lroundf(reference.grid[cell * 3 + c]);
                expected |= static_cast<std::uint32_t>(value) << (8 * c);
            }
            EXPECT_EQ(colors.SamplePacked(sample), expected) << "cell " << cell;
        }
        // The version covers the 48 unrounded floats in grid order, so it also checks the
        // fractions that SamplePacked rounds away.
        GrassFnvHasher version(kGrassFnvStandardBasis);
        for (const float value : reference.grid) version.Value(value);
        EXPECT_EQ(colors.ContentVersion(), version.Digest());
        const auto average = cache.AcquireAverageColor(key);
        ASSERT_TRUE(average.has_value());
        ASSERT_EQ(reference.average.size(), 3u);
        for (int c = 0; c < 3; ++c) EXPECT_EQ((*average)[c], reference.average[c]) << "channel " << c;
    }
}

TEST_F(GrassTextureSourceCacheTest, ObservationsKeepTheFirstBytesAndCountNewKeys) {
    const Texture first = MakeTexture(4, 2, 5);
    const Texture second = MakeTexture(4, 2, 6);
    // The counter belongs to the shared cache and may start anywhere, so the test compares it with
    // this copy and not with fixed numbers.
    std::uint64_t generation = cache.Generation();

    // Key 0, a wrong byte count, and a side past 16 bits whose product of sides matches the bytes.
    cache.ObserveDecoded(0, 4, 2, first.rgba8);
    cache.ObserveDecoded(7, 4, 2, std::span(first.rgba8).first(16));
    cache.ObserveDecoded(8, 65536, 0, {});
    EXPECT_FALSE(cache.Contains(0));
    EXPECT_FALSE(cache.Contains(7));
    EXPECT_FALSE(cache.Contains(8));
    EXPECT_EQ(cache.Generation(), generation);

    cache.ObserveDecoded(7, 4, 2, first.rgba8);
    EXPECT_EQ(cache.Generation(), ++generation);
    // The same key and bytes again: nothing new is stored, so the generation stands.
    cache.ObserveDecoded(7, 4, 2, first.rgba8);
    EXPECT_EQ(cache.Generation(), generation);

    // Content not yet observed resolves to the hash that was asked for, which is how a caller sees
    // a miss.
    EXPECT_EQ(cache.ResolveObservedHash(ContentHash(second), 4, 2), ContentHash(second));
    // Other bytes under a key already in use do not replace the stored ones, yet their hash
    // becomes an alias of the key. Key 7 then answers to two hashes while its preview still shows
    // the first texture.
    cache.ObserveDecoded(7, 4, 2, second.rgba8);
    EXPECT_EQ(cache.Generation(), generation);
    EXPECT_EQ(cache.AcquirePreview(7).rgba8, first.rgba8);
    EXPECT_EQ(cache.ResolveObservedHash(ContentHash(second), 4, 2), 7u);
    EXPECT_EQ(cache.ResolveObservedHash(ContentHash(first), 4, 2), 7u);
    // The hash is keyed with its size.
    EXPECT_EQ(cache.ResolveObservedHash(ContentHash(first), 2, 4), ContentHash(first));
    EXPECT_EQ(cache.ResolveObservedHash(0x1234, 4, 2), 0x1234u);
}

TEST_F(GrassTextureSourceCacheTest, TheMostRecentObservationOfSharedContentWins) {
    const Texture texture = MakeTexture(5, 3, 9);
    cache.ObserveDecoded(21, 5, 3, texture.rgba8);
    // Equal size and bytes give both keys the same content key, so the lookup has to choose
    // between 21 and 22.
    cache.ObserveDecoded(22, 5, 3, texture.rgba8);
    // The index of this size is built on first use, in stamp order.
    EXPECT_EQ(cache.ResolveObservedHash(ContentHash(texture), 5, 3), 22u);
    // From then on each observation keeps it current.
    cache.ObserveDecoded(21, 5, 3, texture.rgba8);
    // Observing 21 again stores nothing, but it counts as the newer observation and takes the
    // alias back from 22.
    EXPECT_EQ(cache.ResolveObservedHash(ContentHash(texture), 5, 3), 21u);
    // An older stamp never replaces a newer alias.
    cache.RecordDecodedAlias(GrassDecodedContentKey(5, 3, texture.rgba8), 22, 1);
    EXPECT_EQ(cache.ResolveObservedHash(ContentHash(texture), 5, 3), 21u);
}

TEST_F(GrassTextureSourceCacheTest, PastTheByteBudgetTheLeastRecentlyUsedSourcesLeave) {
    // Four 4x2 textures of 32 bytes each under a budget of three.
    std::vector<Texture> textures;
    for (unsigned n = 0; n < 4; ++n) textures.push_back(MakeTexture(4, 2, 40 + n));
    cache.SetByteBudget(96);
    cache.ObserveDecoded(41, 4, 2, textures[0].rgba8);
    cache.ObserveDecoded(42, 4, 2, textures[1].rgba8);
    cache.ObserveDecoded(43, 4, 2, textures[2].rgba8);
    // Exactly at the budget nothing leaves; eviction starts above it.
    EXPECT_EQ(cache.ResidentBytes(), 96u);
    // Looking the hash up here puts 42 in the index of this size, so the lookup after the eviction
    // shows that the entry is really removed. The lookup does not count as a use: 42 is still the
    // next one out.
    EXPECT_EQ(cache.ResolveObservedHash(ContentHash(textures[1]), 4, 2), 42u);
    // A read keeps the oldest observation in use, so the next one out is 42, and its alias goes with it.
    EXPECT_NE(cache.AcquireMaskShared(41, GrassSampleChannel::Red), nullptr);
    const std::uint64_t generation = cache.Generation();
    cache.ObserveDecoded(44, 4, 2, textures[3].rgba8);
    // The fourth texture makes 128 bytes and dropping 42 returns to 96. The mask derived from 41
    // is not part of the total.
    EXPECT_EQ(cache.ResidentBytes(), 96u);
    EXPECT_TRUE(cache.Contains(41));
    EXPECT_FALSE(cache.Contains(42));
    EXPECT_TRUE(cache.Contains(43));
    EXPECT_TRUE(cache.Contains(44));
    EXPECT_GT(cache.Generation(), generation);
    EXPECT_EQ(cache.ResolveObservedHash(ContentHash(textures[1]), 4, 2), ContentHash(textures[1]));
    // A source larger than the whole budget stays as the newest one and pushes every other out.
    const Texture large = MakeTexture(8, 8, 50);
    cache.ObserveDecoded(45, 8, 8, large.rgba8);
    EXPECT_TRUE(cache.Contains(45));
    EXPECT_FALSE(cache.Contains(41));
    // 8 x 8 x 4 = 256 bytes, above the budget of 96, and 45 is the one source left.
    EXPECT_EQ(cache.ResidentBytes(), 256u);
    cache.Clear();
    EXPECT_EQ(cache.ResidentBytes(), 0u);
}

TEST_F(GrassTextureSourceCacheTest, PinnedSourcesStayUnderPressureAndLeaveOnceReleased) {
    std::vector<Texture> textures;
    for (unsigned n = 0; n < 6; ++n) textures.push_back(MakeTexture(4, 2, 60 + n));
    cache.SetByteBudget(64);
    cache.ObserveDecoded(61, 4, 2, textures[0].rgba8);
    // 62 is pinned before it is ever observed, 61 while it is the oldest source.
    const std::vector<std::uint64_t> keys{61, 62, 0};
    // Pins go by key and need no stored source. Key 61 is held by both pins and 62 by the first
    // one.
    std::shared_ptr<const GrassTextureSourcePin> pin = cache.Pin(keys);
    std::shared_ptr<const GrassTextureSourcePin> second = cache.Pin(std::span(keys).first(1));
    cache.ObserveDecoded(62, 4, 2, textures[1].rgba8);
    // With 61 and 62 held, each new source pushes out its unpinned predecessor: 64 evicts 63, then
    // 65 evicts 64.
    for (unsigned n = 2; n < 5; ++n) cache.ObserveDecoded(60 + n + 1, 4, 2, textures[n].rgba8);
    EXPECT_TRUE(cache.Contains(61));
    EXPECT_TRUE(cache.Contains(62));
    EXPECT_FALSE(cache.Contains(63));
    EXPECT_FALSE(cache.Contains(64));
    EXPECT_TRUE(cache.Contains(65));
    // Three sources of 32 bytes, above the budget of 64: two are pinned and the third is the
    // newest, so none may leave.
    EXPECT_EQ(cache.ResidentBytes(), 96u);

    // Each key stays while any pin holds it; the last release brings the bytes back under the budget.
    pin.reset();
    // The second pin still holds 61, so 62 leaves although 61 is older.
    EXPECT_TRUE(cache.Contains(61));
    EXPECT_FALSE(cache.Contains(62));
    EXPECT_EQ(cache.ResidentBytes(), 64u);
    const std::uint64_t generation = cache.Generation();
    second.reset();
    EXPECT_TRUE(cache.Contains(61));  // still under the budget: nothing leaves
    EXPECT_EQ(cache.Generation(), generation);
    cache.ObserveDecoded(66, 4, 2, textures[5].rgba8);
    // Without a pin 61 is the oldest again. Neither the release nor the Contains calls counted as
    // a use.
    EXPECT_FALSE(cache.Contains(61));
    EXPECT_TRUE(cache.Contains(65));
    EXPECT_TRUE(cache.Contains(66));
    EXPECT_EQ(cache.ResidentBytes(), 64u);
}

TEST_F(GrassTextureSourceCacheTest, MissingKeysAndChannelsGiveTheEmptyResults) {
    const std::vector<std::uint8_t> red{255, 0, 0, 255};
    cache.ObserveDecoded(31, 1, 1, red);
    // Channels run from 0 to 4, so 5 is the first value out of range; the key itself is present.
    EXPECT_EQ(cache.AcquireMaskShared(31, static_cast<GrassSampleChannel>(5)), nullptr);
    EXPECT_EQ(cache.AcquireMask(31, GrassSampleChannel::Luminance).values, std::vector<std::uint8_t>{54});
    // Compares pointers: a second request returns the same mask object and does not build another.
    EXPECT_EQ(cache.AcquireMaskShared(31, GrassSampleChannel::Red), cache.AcquireMaskShared(31, GrassSampleChannel::Red));

    const GrassScalarMask none = cache.AcquireMask(32, GrassSampleChannel::Red);
    EXPECT_EQ(none.width, 0);
    // Red was asked for, but a miss returns a default mask, whose channel is Luminance. Callers
    // recognise a miss by the size or the empty values, not by the channel.
    EXPECT_EQ(none.channel, GrassSampleChannel::Luminance);
    EXPECT_TRUE(none.values.empty());
    EXPECT_EQ(cache.AcquirePreview(32).width, 0);
    EXPECT_TRUE(cache.AcquirePreview(32).rgba8.empty());
    EXPECT_FALSE(cache.AcquireAverageColor(32).has_value());
    EXPECT_TRUE(cache.AcquireColorSource(32).Empty());
    EXPECT_EQ(cache.AcquireColorSource(32).ContentVersion(), 0u);
    EXPECT_EQ(cache.AcquireColorSource(32).SamplePacked(0.5f, 0.5f, GrassTextureWrap::Repeat, GrassTextureWrap::Repeat),
              0u);
    EXPECT_EQ(cache.Find(32, false), nullptr);
}

TEST_F(GrassTextureSourceCacheTest, AOneTexelTextureFillsEveryCell) {
    const std::vector<std::uint8_t> texel{10, 20, 30, 40};
    cache.ObserveDecoded(41, 1, 1, texel);
    const GrassTextureColorSource colors = cache.AcquireColorSource(41);
    for (const float u : {0.0f, 0.3f, 0.6f, 0.99f}) {
        for (const float v : {0.0f, 0.45f, 0.8f}) {
            // 10, 20 and 30 are 0x0A, 0x14 and 0x1E from the lowest byte up; the texel's alpha of
            // 40 gives way to 0xFF. With the same colour in every cell, the choice of cells and
            // the weight cannot change the result.
            EXPECT_EQ(colors.SamplePacked(u, v, GrassTextureWrap::Mirror, GrassTextureWrap::Repeat), 0xFF1E140Au);
        }
    }
}

TEST(GrassTextureGridSample, NearestCellsAndWeights) {
    // Half a cell across, one cell along: the second cell lies diagonally.
    const float kDiagonal = 0.5f / (0.5f + std::sqrt(1.25f));
    // The expected weight is the distance to the nearest centre over the sum of both distances, in
    // cell widths. At u = 0 with clamp, cell 4 is 0.5 away and cell 8 is sqrt(1.25) = 1.118, so
    // the weight is 0.5 / 1.618 = 0.309. With repeat, cell 7 is also 0.5 away and the weight is
    // 0.5.
    struct Case {
        float u, v;
        GrassTextureWrap wrapU, wrapV;
        std::uint32_t nearest, second;
        float weight;
    } const cases[] = {
        // Centre of cell (1, 1): the tie of cells 6 and 9 goes to the smaller cell.
        {0.375f, 0.375f, GrassTextureWrap::Clamp, GrassTextureWrap::Clamp, 5, 6, 0.0f},
        {0.375f, 0.375f, GrassTextureWrap::Repeat, GrassTextureWrap::Mirror, 5, 6, 0.0f},
        // At u = 0 repeat wraps round to column 3; clamp and mirror stay in columns 0 and 1.
        {0.0f, 0.375f, GrassTextureWrap::Repeat, GrassTextureWrap::Clamp, 4, 7, 0.5f},
        {0.0f, 0.375f, GrassTextureWrap::Clamp, GrassTextureWrap::Clamp, 4, 8, kDiagonal},
        {0.0f, 0.375f, GrassTextureWrap::Mirror, GrassTextureWrap::Clamp, 4, 8, kDiagonal},
        {1.0f, 0.125f, GrassTextureWrap::Clamp, GrassTextureWrap::Clamp, 3, 7, kDiagonal},
    };
    for (const Case& c : cases) {
        const GrassTextureGridSample sample = ResolveGrassTextureGridSample(c.u, c.v, c.wrapU, c.wrapV);
        EXPECT_TRUE(sample.valid);
        EXPECT_EQ(sample.nearestCell, c.nearest) << c.u << "," << c.v;
        EXPECT_EQ(sample.secondCell, c.second) << c.u << "," << c.v;
        EXPECT_FLOAT_EQ(sample.weight, c.weight) << c.u << "," << c.v;
    }
    // 1.25 and 0.25 are exact in binary, so wrapping leaves the very same u and the weights can be
    // compared without a tolerance.
    const auto wrapped = ResolveGrassTextureGridSample(1.25f, 0.6f, GrassTextureWrap::Repeat, GrassTextureWrap::Repeat);
    const auto plain = ResolveGrassTextureGridSample(0.25f, 0.6f, GrassTextureWrap::Repeat, GrassTextureWrap::Repeat);
    EXPECT_EQ(wrapped.nearestCell, plain.nearestCell);
    EXPECT_EQ(wrapped.secondCell, plain.secondCell);
    EXPECT_EQ(wrapped.weight, plain.weight);
    const auto invalid = ResolveGrassTextureGridSample(std::nanf(""), 0.5f, GrassTextureWrap::Repeat,
                                                       GrassTextureWrap::Repeat);
    EXPECT_FALSE(invalid.valid);
    // An invalid sample still names cell 0, an index inside the grid.
    EXPECT_EQ(invalid.nearestCell, 0u);
    EXPECT_EQ(invalid.weight, 0.0f);
    EXPECT_EQ(GrassTextureColorSource{}.SamplePacked(invalid), 0u);
}

TEST(GrassTextureGridSample, UnwrapsCellCentresNearTheSampledCoordinate) {
    const auto repeat = UnwrapGrassTextureGridPoint({1, 2}, {2.3f, -0.7f}, GrassTextureWrap::Repeat,
                                                    GrassTextureWrap::Mirror);
    // The centre of column 1 is 1.5 / 4 = 0.375. Moved by whole periods, 2.375 is the copy closest
    // to 2.3.
    EXPECT_FLOAT_EQ(repeat[0], 2.375f);
    // The centre of row 2 is 0.625, and mirroring puts it at -0.625 in the period below zero.
    // Plain repeating would give -0.375, much farther from -0.7.
    EXPECT_FLOAT_EQ(repeat[1], -0.625f);  // odd period, mirrored
    const auto mirror = UnwrapGrassTextureGridPoint({1, 0}, {2.3f, 0.4f}, GrassTextureWrap::Mirror,
                                                    GrassTextureWrap::Clamp);
    EXPECT_FLOAT_EQ(mirror[0], 2.375f);  // even period
    // Clamp has a single period, so the centre of row 0 stays at 0.125 however far the sampled v
    // is.
    EXPECT_FLOAT_EQ(mirror[1], 0.125f);
}

}  // namespace
