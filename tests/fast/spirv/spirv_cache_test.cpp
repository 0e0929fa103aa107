#include "fast/spirv/spirv_cache.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "fast_test_support.h"
#include "tavro_test/temp_dir.h"

namespace {

using namespace Fast::Renderer;
namespace fs = std::filesystem;

// Structurally a module: header, then OpCapability Shader.
const std::vector<std::uint32_t> kModule{0x07230203, 0x00010000, 0, 8, 0, (2u << 16) | 17, 1};
// Same shape as kModule with another version and id bound, so a test can tell a fresh compile from
// old cached words.
const std::vector<std::uint32_t> kOtherModule{0x07230203, 0x00010300, 0, 9, 0, (2u << 16) | 17, 1};

// Plays the compiler: returns whatever words holds at the time of the call and counts the calls.
struct CompileCounter {
    std::vector<std::uint32_t> words = kModule;
    int calls = 0;
    // The returned function keeps a pointer to this object, so the counter must outlive it. A
    // later change to words takes effect without a new function.
    SpirvCache::CompileFunction Function() {
        return [this] {
            ++calls;
            return words;
        };
    }
};

class SpirvCacheTest : public ::testing::Test {
protected:
    void SetUp() override { cache.Configure(dir.Path(), "shaderc/test-identity"); }

    // Declared before cache and so destroyed after it: the folder is there for the cache's whole
    // life.
    tavro_test::TempDir dir;
    SpirvCache cache;
    CompileCounter compiler;
};

TEST_F(SpirvCacheTest, CompilesOnceThenReadsTheEntryBackFromDisk) {
    EXPECT_EQ(cache.Resolve("void main() {}", SpirvStage::Fragment, compiler.Function()), kModule);
    EXPECT_EQ(cache.Resolve("void main() {}", SpirvStage::Fragment, compiler.Function()), kModule);
    EXPECT_EQ(compiler.calls, 1);
    // Two requests split into one miss, which compiled and wrote, and one hit.
    const SpirvCacheStats stats = cache.Stats();
    EXPECT_EQ(stats.requests, 2u);
    EXPECT_EQ(stats.hits, 1u);
    EXPECT_EQ(stats.misses, 1u);
    EXPECT_EQ(stats.compiled, 1u);
    EXPECT_EQ(stats.writes, 1u);
    EXPECT_EQ(stats.rejected, 0u);
    EXPECT_TRUE(fs::exists(cache.EntryPath("void main() {}", SpirvStage::Fragment)));
    // EntryPath only works out a name; nothing was stored for "x".
    EXPECT_EQ(cache.EntryPath("x", SpirvStage::Vertex).parent_path(), dir.Path() / "spirv-v2");

    // A fresh cache on the same folder (a later run) compiles nothing.
    SpirvCache later;
    // Folder and identity both have to match the first cache for its entry to be accepted.
    later.Configure(dir.Path(), "shaderc/test-identity");
    EXPECT_EQ(later.Resolve("void main() {}", SpirvStage::Fragment, compiler.Function()), kModule);
    EXPECT_EQ(compiler.calls, 1);
}

TEST_F(SpirvCacheTest, EntryFileReadsBackWithAnIndependentReader) {
    const std::string source = "#version 450\nvoid main() {}\n";
    cache.Resolve(source, SpirvStage::Compute, compiler.Function());
    const fs::path entry = cache.EntryPath(source, SpirvStage::Compute);
    // The script parses the file without the cache's code, so a mistake made alike in Store and
    // Load would still show.
    const fast_test::CommandResult read = fast_test::RunReference("spirv/spirv_cache_reader.py", entry.string());
    ASSERT_EQ(read.status, 0) << read.output;
    EXPECT_EQ(read.output, "magic=SPV2\nversion=2\nstage=3\nidentity=shaderc/test-identity\nsource_length=" +
                               std::to_string(source.size()) +
                               "\nword_count=7\npayload_size_ok=1\nchecksum_ok=1\n"
                               "first_word=07230203\nname=" +
                               entry.filename().string() + "\n");
    // A 40-byte header, the 21-byte identity, the source and 7 words of 4 bytes. With this 28-byte
    // source that is 40 + 21 + 28 + 28 = 117.
    EXPECT_EQ(fs::file_size(entry), 40 + 21 + source.size() + 28);
}

TEST_F(SpirvCacheTest, FileNamesCarryNoLeadingZeros) {
    // About one source in sixteen has a first hash below 2^60.
    for (int i = 0; i < 1000; ++i) {
        const std::string source = "// " + std::to_string(i);
        const std::string name = cache.EntryPath(source, SpirvStage::Vertex).filename().string();
        // A full 64-bit hash takes 16 hex digits and puts the underscore at index 16. An earlier
        // underscore means leading zeros were dropped, which is the case wanted here.
        if (name.find('_') == 16) continue;
        ASSERT_TRUE(cache.Store(cache.EntryPath(source, SpirvStage::Vertex), source, SpirvStage::Vertex, kModule));
        const fast_test::CommandResult read =
            fast_test::RunReference("spirv/spirv_cache_reader.py", (dir.Path() / "spirv-v2" / name).string());
        EXPECT_NE(read.output.find("name=" + name + "\n"), std::string::npos) << read.output;
        EXPECT_NE(name[0], '0');
        // One short name is enough; the loop only searches for it.
        return;
    }
    FAIL() << "no short hash found";
}

TEST_F(SpirvCacheTest, StagesHaveTheirOwnEntriesAndAStoredStageMustMatch) {
    const fs::path vertex = cache.EntryPath("shared", SpirvStage::Vertex);
    const fs::path fragment = cache.EntryPath("shared", SpirvStage::Fragment);
    EXPECT_NE(vertex, fragment);
    ASSERT_TRUE(cache.Store(vertex, "shared", SpirvStage::Vertex, kModule));
    // Puts a vertex entry where the fragment entry belongs, so only the stage recorded inside the
    // file can reveal the mix-up.
    fs::copy_file(vertex, fragment);
    // Starts non-empty to show that a rejected Load clears the output and leaves no stale words
    // behind.
    std::vector<std::uint32_t> words{1};
    EXPECT_FALSE(cache.Load(fragment, "shared", SpirvStage::Fragment, words));
    EXPECT_TRUE(words.empty());
    EXPECT_EQ(cache.Stats().rejected, 1u);
    EXPECT_TRUE(cache.Load(vertex, "shared", SpirvStage::Vertex, words));
    EXPECT_EQ(words, kModule);
}

TEST_F(SpirvCacheTest, DamagedOrForeignFilesAreRejectedThenRecompiledAndReplaced) {
    const std::string source = "void main() { }";
    const fs::path entry = cache.EntryPath(source, SpirvStage::Fragment);
    ASSERT_TRUE(cache.Store(entry, source, SpirvStage::Fragment, kModule));
    const std::vector<std::uint8_t> good = fast_test::ReadBytes(entry);

    // Another identity of the same length: checksum passes, the identity does not.
    SpirvCache foreign;
    // Differs only in letter case, so sizes and offsets equal those of a good entry. Its own
    // subfolder keeps it away from the entry under test.
    foreign.Configure(dir.Path() / "foreign", "shaderc/test-IDENTITY");
    ASSERT_TRUE(foreign.Store(foreign.EntryPath(source, SpirvStage::Fragment), source, SpirvStage::Fragment, kModule));
    const std::vector<std::uint8_t> other = fast_test::ReadBytes(foreign.EntryPath(source, SpirvStage::Fragment));

    auto withExtraByte = good;
    withExtraByte.push_back(0);
    auto flippedWord = good;
    // Changes one bit and no length, so a size check alone would not notice.
    flippedWord.back() ^= 1;
    auto flippedWordWithChecksum = good;  // checksum fixed up below would need FNV; a header field is enough
    flippedWordWithChecksum[4] = 3;       // format version 3
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases{
        {"39 bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 39)},
        {"16 MiB + 1", std::vector<std::uint8_t>(16u * 1024 * 1024 + 1, 0)},
        {"extra byte", withExtraByte},
        {"payload bit flipped", flippedWord},
        {"other version", flippedWordWithChecksum},
        {"other identity", other},
    };
    std::uint64_t expectedRejected = 0;
    for (const auto& [what, bytes] : cases) {
        fast_test::WriteBytes(entry, bytes);
        // The planted files come from kModule, so getting kOtherModule back proves that a compile
        // took place.
        compiler.words = kOtherModule;
        EXPECT_EQ(cache.Resolve(source, SpirvStage::Fragment, compiler.Function()), kOtherModule) << what;
        ++expectedRejected;
        EXPECT_EQ(cache.Stats().rejected, expectedRejected) << what;
        // Resolve must overwrite the bad file, or later runs would reject and recompile it again.
        EXPECT_NE(fast_test::ReadBytes(entry), bytes) << what << " was not replaced";
        std::vector<std::uint32_t> words;
        EXPECT_TRUE(cache.Load(entry, source, SpirvStage::Fragment, words)) << what;
    }
    const SpirvCacheStats stats = cache.Stats();
    // Each of the 6 cases is a miss as well as a rejection.
    EXPECT_EQ(stats.misses, cases.size());
    // The direct Store at the top is not included: writes counts what Resolve stores.
    EXPECT_EQ(stats.writes, cases.size());

    // No file at all is a miss without a rejection.
    fs::remove(entry);
    cache.Resolve(source, SpirvStage::Fragment, compiler.Function());
    // Unchanged, because a missing file has nothing to reject.
    EXPECT_EQ(cache.Stats().rejected, expectedRejected);
    EXPECT_EQ(cache.Stats().misses, cases.size() + 1);
}

TEST_F(SpirvCacheTest, PayloadsUpToTheStorageLimitAreStored) {
    const std::string identity = "shaderc/test-identity";
    // 16 MiB less the 40-byte header: 16,777,216 - 40 = 16,777,176.
    const std::size_t limit = 16'777'176;
    // Fills what is left after identity and words: 16,777,176 - 21 - 28 = 16,777,127 bytes, which
    // makes the file exactly 16 MiB.
    const std::string source(limit - identity.size() - 4 * kModule.size(), 'x');
    const fs::path entry = cache.EntryPath(source, SpirvStage::Compute);
    ASSERT_TRUE(cache.Store(entry, source, SpirvStage::Compute, kModule)) << cache.LastError();
    EXPECT_EQ(fs::file_size(entry), 16u * 1024 * 1024);
    std::vector<std::uint32_t> words;
    EXPECT_TRUE(cache.Load(entry, source, SpirvStage::Compute, words));
    EXPECT_EQ(words, kModule);

    // One byte more crosses the limit.
    const std::string larger = source + "x";
    EXPECT_FALSE(cache.Store(cache.EntryPath(larger, SpirvStage::Compute), larger, SpirvStage::Compute, kModule));
    EXPECT_EQ(cache.LastError(), "shader cache entry exceeds storage limit");
    EXPECT_FALSE(fs::exists(cache.EntryPath(larger, SpirvStage::Compute)));
    // Through Resolve the words still come back; only the write counts as failed.
    EXPECT_EQ(cache.Resolve(larger, SpirvStage::Compute, compiler.Function()), kModule);
    // Two stores of this text failed, but only the one made by Resolve is counted.
    EXPECT_EQ(cache.Stats().writeFailed, 1u);
    // A later good store clears the error.
    EXPECT_TRUE(cache.Store(cache.EntryPath("small", SpirvStage::Compute), "small", SpirvStage::Compute, kModule));
    EXPECT_EQ(cache.LastError(), "");
}

TEST_F(SpirvCacheTest, MalformedCompilerOutputAndCompileErrorsPropagateAndStoreNothing) {
    // Each list breaks one rule. (3 << 16) | 17 claims three words where two remain, and a bare 17
    // has length 0, which would keep a walk over the instructions from advancing. The id bound is
    // the fourth word and the reserved word the fifth.
    const std::vector<std::pair<const char*, std::vector<std::uint32_t>>> malformed{
        {"non-zero reserved word", {0x07230203, 0x00010000, 0, 8, 1}},
        {"instruction runs past the end", {0x07230203, 0x00010000, 0, 8, 0, (3u << 16) | 17, 1}},
        {"zero-length instruction", {0x07230203, 0x00010000, 0, 8, 0, 17}},
        {"zero id bound", {0x07230203, 0x00010000, 0, 0, 0}},
        {"four words", {0x07230203, 0x00010000, 0, 8}},
    };
    std::uint64_t failures = 0;
    for (const auto& [what, words] : malformed) {
        compiler.words = words;
        try {
            // The description doubles as source text, which gives each case its own entry path.
            cache.Resolve(what, SpirvStage::Vertex, compiler.Function());
            ADD_FAILURE() << what << " was accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "compiler returned malformed SPIR-V") << what;
        }
        // The counter goes up before the comparison, so the expected values run from 1 to 5.
        EXPECT_EQ(cache.Stats().compileFailed, ++failures) << what;
        EXPECT_FALSE(fs::exists(cache.EntryPath(what, SpirvStage::Vertex))) << what;
    }
    const auto throwing = []() -> std::vector<std::uint32_t> { throw std::logic_error("compiler broke"); };
    // The compile function's exception arrives with its own type, not wrapped in the cache's
    // runtime_error.
    EXPECT_THROW(cache.Resolve("broken", SpirvStage::Vertex, throwing), std::logic_error);
    EXPECT_EQ(cache.Stats().compileFailed, failures + 1);
    EXPECT_EQ(cache.Stats().writes, 0u);

    // Exactly five words is a module without instructions.
    compiler.words = {0x07230203, 0x00010000, 0, 8, 0};
    EXPECT_EQ(cache.Resolve("empty module", SpirvStage::Vertex, compiler.Function()).size(), 5u);
}

TEST(SpirvCache, WithoutFolderOrIdentityEveryRequestCompilesAndNoFileIsTouched) {
    tavro_test::TempDir dir;
    // The first pair lacks the folder, the second the identity; either one alone turns the cache
    // off.
    for (const auto& [folder, identity] : {std::pair{fs::path(), std::string("id")}, {dir.Path(), std::string()}}) {
        SpirvCache cache;
        cache.Configure(folder, identity);
        EXPECT_FALSE(cache.Enabled());
        CompileCounter compiler;
        cache.Resolve("void main() {}", SpirvStage::Fragment, compiler.Function());
        cache.Resolve("void main() {}", SpirvStage::Fragment, compiler.Function());
        // The repeated request compiles again, so nothing is kept in memory either.
        EXPECT_EQ(compiler.calls, 2);
        const SpirvCacheStats stats = cache.Stats();
        EXPECT_EQ(stats.requests, 2u);
        EXPECT_EQ(stats.misses, 2u);
        EXPECT_EQ(stats.compiled, 2u);
        // The counters are unsigned, so a sum of zero means that all four are zero.
        EXPECT_EQ(stats.writes + stats.writeFailed + stats.hits + stats.rejected, 0u);
    }
    EXPECT_FALSE(fs::exists(dir.Path() / "spirv-v2"));
}

TEST(SpirvCache, ConfigureStartsTheCountersAndTheErrorAfresh) {
    tavro_test::TempDir dir;
    SpirvCache cache;
    cache.Configure(dir.Path(), "id");
    CompileCounter compiler;
    cache.Resolve("a", SpirvStage::Vertex, compiler.Function());
    // One byte over the payload limit of 16,777,176 even before identity and words are added, so
    // the store is sure to fail and set the error.
    const std::string huge(16'777'177, 'x');
    cache.Store(cache.EntryPath(huge, SpirvStage::Vertex), huge, SpirvStage::Vertex, kModule);
    ASSERT_FALSE(cache.LastError().empty());
    // Same folder and identity as before: the reset doesn't depend on a changed setting.
    cache.Configure(dir.Path(), "id");
    EXPECT_EQ(cache.Stats().requests, 0u);
    EXPECT_EQ(cache.LastError(), "");
}

}  // namespace
