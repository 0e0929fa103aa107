// The signature file: records written by python3 load as the reader specifies, a damaged tail is cut
// off so later appends survive, and every persisted key reaches the file exactly once.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fast/tavro/grass/grass_texture_signature.h"
#include "fast/tavro/grass/grass_texture_source_cache.h"
#include "grass_python_reference.h"
#include "tavro_test/temp_dir.h"

namespace {

using namespace Fast::Tavro;
namespace fs = std::filesystem;

// Widened to the type fs::file_size returns, so the size checks compare like with like.
constexpr std::uintmax_t kRecord = kGrassTextureSignatureRecordBytes;

void WriteCase(const fs::path& path, const std::string& name) {
    grass_test::RunReference(std::string(TAVRO_GRASS_SIGNATURE_WRITER) + " " + path.string() + " " + name);
    // A failed ASSERT leaves only this helper and the calling test goes on, so the case name is
    // added to the message.
    ASSERT_TRUE(fs::exists(path)) << name;
}

// The pattern the writer gives record i of key k.
void ExpectWritten(const std::shared_ptr<const GrassTextureSignature>& signature, std::uint64_t key,
                   std::uint16_t width) {
    // The check comes before the members are read, because a failed lookup returns null.
    ASSERT_NE(signature, nullptr) << key;
    EXPECT_EQ(signature->width, width);
    EXPECT_EQ(signature->height, 8);
    for (std::size_t n = 0; n < signature->detail.size(); ++n) {
        // The detail values are signed, so both sides are compared as bytes: a pattern value of
        // 200 is stored as -56.
        ASSERT_EQ(static_cast<std::uint8_t>(signature->detail[n]), static_cast<std::uint8_t>((n * 7 + key) % 256)) << n;
    }
    for (std::size_t n = 0; n < signature->percentiles.size(); ++n) EXPECT_EQ(signature->percentiles[n], 10 * (n + 1));
}

// The cache is one instance shared by the whole process, so each test must empty it before and
// after. The store is detached in TearDown, while the members still exist, so the cache does not
// keep a path into a finished test's temporary folder.
class GrassSignatureStoreTest : public ::testing::Test {
protected:
    void SetUp() override { cache.Clear(); }
    void TearDown() override {
        cache.SetSignatureStore({});
        cache.Clear();
    }

    void Observe(std::uint64_t key, std::uint8_t seed) {
        std::vector<std::uint8_t> texels(16 * 16 * 4);
        // The seed shifts all bytes of the 16 x 16 RGBA texture, so different seeds give different
        // texels.
        for (std::size_t n = 0; n < texels.size(); ++n) texels[n] = static_cast<std::uint8_t>(n * 31 + seed);
        cache.ObserveDecoded(key, 16, 16, texels);
    }

    const tavro_test::TempDir root;
    // Built from the folder above, so it must stay declared after it.
    const fs::path store = root.Path() / "grass_texture_signatures.bin";
    GrassTextureSourceCache& cache = GrassTextureSourceCache::Instance();
};

TEST_F(GrassSignatureStoreTest, FilesFromPythonLoadAsTheReaderSpecifies) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint64_t, std::uint16_t>> loaded;  // key, width
        std::vector<std::uint64_t> absent;
        // Damage is cut from the file itself: the torn file shrinks to its two whole records, and
        // a file whose first record has a wrong tag shrinks to nothing.
        std::uintmax_t sizeAfterLoad;
    } const cases[] = {
        {"two", {{0x11, 16}, {0x22, 17}}, {0x33}, 2 * kRecord},
        {"duplicate", {{0x11, 9}}, {0x22}, 2 * kRecord},  // the later record of a key wins
        {"torn", {{0x11, 16}, {0x22, 17}}, {0x33}, 2 * kRecord},
        {"wrong_tag", {}, {0x11}, 0},
    };
    // A folder where older versions put the cut file's temporary is passed over and kept.
    const fs::path leftover = store.string() + ".tmp";
    fs::create_directory(leftover);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file has to exist before the cache is pointed at it.
        WriteCase(store, c.name);
        const std::uint64_t generation = cache.Generation();
        cache.SetSignatureStore(store);
        // The generation advances by exactly one for each change of store.
        EXPECT_EQ(cache.Generation(), generation + 1);
        for (const auto& [key, width] : c.loaded) ExpectWritten(cache.Find(key, false), key, width);
        // The cache is not cleared between cases, so this also shows that a new store replaces the
        // previous file's signatures: 0x22 was loaded by the first case and must be gone in the
        // second.
        for (const std::uint64_t key : c.absent) EXPECT_EQ(cache.Find(key, false), nullptr);
        EXPECT_EQ(fs::file_size(store), c.sizeAfterLoad);
        // Cutting the tail may leave no temporary behind other than the folder created above.
        EXPECT_EQ(tavro_test::TemporariesBeside(store), std::vector<fs::path>{leftover});
        fs::remove(store);
    }
    // A missing file gives nothing and is not created.
    cache.SetSignatureStore(store);
    EXPECT_EQ(cache.Find(0x11, false), nullptr);
    EXPECT_FALSE(fs::exists(store));
}

TEST_F(GrassSignatureStoreTest, AnAppendAfterATornTailSurvivesTheNextStart) {
    WriteCase(store, "torn");
    cache.SetSignatureStore(store);
    Observe(0x44, 1);
    const auto signature = cache.Find(0x44, true);
    ASSERT_NE(signature, nullptr);
    // Two whole records plus the new one. Had the torn bytes stayed, the new record would follow
    // them off the record boundary and be lost to the reader, which stops at the first damage.
    EXPECT_EQ(fs::file_size(store), 3 * kRecord);

    cache.Clear();  // the next run: only the file knows the texture
    cache.SetSignatureStore(store);
    const auto reloaded = cache.Find(0x44, false);
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(reloaded->detail, signature->detail);
    EXPECT_EQ(reloaded->percentiles, signature->percentiles);
    // The records in front of the cut survive too.
    ExpectWritten(cache.Find(0x22, false), 0x22, 17);
}

TEST_F(GrassSignatureStoreTest, APersistedKeyIsAppendedOnceAndOnlyWhenAsked) {
    cache.SetSignatureStore(store);
    Observe(0x51, 2);
    Observe(0x52, 3);
    EXPECT_NE(cache.Find(0x52, false), nullptr);
    // Observing a texture and finding it with false keep the signature in memory only; the file
    // appears with the first Find that passes true.
    EXPECT_FALSE(fs::exists(store));
    // Both calls ask for persistence and return the same signature, yet the size check below
    // allows a single record.
    EXPECT_EQ(cache.Find(0x51, true), cache.Find(0x51, true));
    EXPECT_EQ(fs::file_size(store), kRecord);

    // A key loaded from the file is not written again.
    cache.SetSignatureStore(store);
    cache.Find(0x51, true);
    EXPECT_EQ(fs::file_size(store), kRecord);
    std::ifstream in(store, std::ios::binary);
    const auto records = ReadGrassTextureSignatures(in);
    ASSERT_EQ(records.size(), 1u);
    // The one record is 0x51; the other observed key was never asked to be persisted.
    EXPECT_EQ(records[0].first, 0x51u);
}

TEST_F(GrassSignatureStoreTest, AFailedAppendIsWrittenByALaterFind) {
    const fs::path folder = root.Path() / "later";
    const fs::path path = folder / "grass_texture_signatures.bin";
    cache.SetSignatureStore(path);
    Observe(0x61, 4);
    // The caller still gets its signature when the append fails.
    EXPECT_NE(cache.Find(0x61, true), nullptr);  // the folder does not exist yet
    EXPECT_FALSE(fs::exists(path));
    fs::create_directories(folder);
    // The failed key must not have been marked as written, or this second request would leave the
    // file missing.
    cache.Find(0x61, true);
    ASSERT_TRUE(fs::exists(path));
    EXPECT_EQ(fs::file_size(path), kRecord);
}

TEST(GrassTextureSignature, RecordsRoundTripAndStopAtTheFirstDamage) {
    GrassTextureSignature signature;
    // 300 does not fit one byte, so a width cut to eight bits would come back as 44.
    signature.width = 300;
    signature.height = 2;
    // The two ends of the array carry opposite signs, which checks both the sign and the full
    // length of the detail.
    signature.detail[0] = -127;
    signature.detail[4095] = 127;
    signature.percentiles[9] = 250;
    std::stringstream file;
    WriteGrassTextureSignature(file, 0x0102030405060708ull, signature);
    WriteGrassTextureSignature(file, 9, signature);
    const std::string bytes = file.str();
    ASSERT_EQ(bytes.size(), 2 * kRecord);
    // The record opens with four tag bytes, followed by the key with its lowest byte first,
    // whatever the byte order of the machine.
    EXPECT_EQ(bytes.substr(0, 12), std::string("GTS1\x08\x07\x06\x05\x04\x03\x02\x01", 12));
    for (const std::size_t cut : {std::size_t{0}, std::size_t{3}, kRecord - 1, kRecord, kRecord + 15, 2 * kRecord}) {
        std::istringstream in(bytes.substr(0, cut));
        const auto records = ReadGrassTextureSignatures(in);
        // Integer division counts the whole records: a cut at kRecord - 1 gives 0, at kRecord + 15
        // gives 1, and only the full length gives 2.
        ASSERT_EQ(records.size(), cut / kRecord) << cut;
        for (const auto& [key, read] : records) {
            EXPECT_EQ(read.width, 300);
            EXPECT_EQ(read.detail, signature.detail);
            EXPECT_EQ(read.percentiles, signature.percentiles);
        }
    }
}

// Small textures repeat texels across cells, large ones share cells between texels; the python3
// reference runs the same single-precision steps.
TEST(GrassTextureSignature, DetailAndPercentilesEqualThePythonReference) {
    struct Case {
        std::uint16_t width;
        std::uint16_t height;
        unsigned seed;
    } const cases[] = {{5, 3, 3}, {130, 70, 4}, {64, 64, 5}, {256, 17, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        std::vector<std::uint8_t> texels(std::size_t{c.width} * c.height * 4);
        for (std::size_t n = 0; n < texels.size(); ++n) {
            // Every fourth byte, the alpha, follows its own formula. The script builds its texels
            // from the same size and seed, so both formulas must stay the same as its own.
            texels[n] = static_cast<std::uint8_t>(n % 4 == 3 ? n * 97 + c.seed : n * 53 + c.seed * 29 + 7);
        }
        const std::string output = grass_test::RunReference(
            std::string(TAVRO_GRASS_SIGNATURE_REFERENCE) + " " + std::to_string(c.width) + "x" +
            std::to_string(c.height) + ":" + std::to_string(c.seed));
        std::istringstream lines(output);
        std::string tag;
        std::vector<int> detail;
        std::vector<int> percentiles;
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            fields >> tag;
            // Any tag other than "detail" lands in the percentiles, so the two size checks below
            // are what catches unexpected output.
            std::vector<int>& into = tag == "detail" ? detail : percentiles;
            for (int value = 0; fields >> value;) into.push_back(value);
        }
        ASSERT_EQ(detail.size(), 4096u);
        ASSERT_EQ(percentiles.size(), 10u);
        const GrassTextureSignature signature = ComputeGrassTextureSignature(c.width, c.height, texels);
        for (std::size_t i = 0; i < detail.size(); ++i) ASSERT_EQ(signature.detail[i], detail[i]) << "cell " << i;
        for (std::size_t i = 0; i < percentiles.size(); ++i) EXPECT_EQ(signature.percentiles[i], percentiles[i]) << i;
    }
}

TEST(GrassTextureSignature, AOneTexelTextureGivesFlatDetailAndItsOwnPercentiles) {
    const std::vector<std::uint8_t> texel{200, 100, 50, 25};
    const GrassTextureSignature signature = ComputeGrassTextureSignature(1, 1, texel);
    EXPECT_EQ(signature.width, 1);
    for (const std::int8_t cell : signature.detail) ASSERT_EQ(cell, 0);
    const std::uint8_t luminance = 118;  // lround(0.2126 * 200 + 0.7152 * 100 + 0.0722 * 50) of 117.65
    // Two values each for red, green, blue, alpha and luminance; with a single texel both are the
    // channel's own value.
    const std::array<std::uint8_t, 10> expected{200, 200, 100, 100, 50, 50, 25, 25, luminance, luminance};
    EXPECT_EQ(signature.percentiles, expected);
    // Short data: only the size.
    const GrassTextureSignature shortData = ComputeGrassTextureSignature(2, 1, texel);
    EXPECT_EQ(shortData.width, 2);
    // Two texels need eight bytes and only four are given, so the percentiles stay zero.
    EXPECT_EQ(shortData.percentiles, (std::array<std::uint8_t, 10>{}));
}

}  // namespace
