/*
 * Tests how a pack folder and its pack.json become the runtime's index from texture hash to
 * replacement file. The first test feeds texts straight to ReadPackState; the others write a
 * folder, run a rebuild through the fixture and look at the published index and status. Files have
 * to be in place before Rebuild or Reload, and WaitUntilIdle must return before results are read.
 * Direct reads of runtime members are made under its mutex.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tavro_native/texturepack/razizi_pack_state.h"
#include "tavro_native/texturepack/razizi_texture_identity.h"
#include "tavro_native/texturepack/razizi_texture_pack_impl.h"
#include "tavro_test/temp_dir.h"
#include "texture_pack_test_support.h"

namespace Tavro::Renderer {
namespace {

using namespace TexturePackTest;
using Impl = RaziziTexturePackRuntime::Impl;

// Builds an object holding levels - 1 nested arrays, so the object counts as the first level:
// Nested(3) gives {"a": [[]]}. Pass at least 2, because 1 leaves the key without a value, which is
// a syntax error rather than a shallow document.
std::string Nested(int levels) {
    return "{\"a\": " + std::string(static_cast<std::size_t>(levels - 1), '[') + std::string(static_cast<std::size_t>(levels - 1), ']') + "}";
}

TEST(RaziziPackJson, ReadCases) {
    struct Row {
        const char* name;
        std::optional<std::string> text;  // none: no file
        // False for a file that was refused as well as for one that is absent. Both give the same
        // option values, so only the error text tells them apart.
        bool exists;
        bool skipMipmap;
        bool flipPngFiles;
        bool useNewHash;
        // Maps a lower-cased file name without folders to its hashes. The order within a list
        // matters and repeats are kept.
        std::map<std::string, std::vector<std::uint64_t>> textures;
        std::string error;  // after "unable to parse <file>: "; "*" accepts any library text
    };
    // A readable file starts from skip false, flip true and new hash true; an absent or refused
    // one gives true, true and false. In the textures row the keys are hexadecimal and taken as
    // written in the file: AB, CD, then AB again for grass.png, where sorted keys would give AB,
    // AB, CD. A key such as "12zz", with digits before the rest, is merely skipped, but "zz", "-1"
    // or a 17-digit value fails the whole file.
    const std::vector<Row> rows = {
        {"absent", std::nullopt, false, true, true, false, {}, ""},
        {"empty object", "{}", true, false, true, true, {}, ""},
        {"byte-order mark", "\xEF\xBB\xBF{}", true, false, true, true, {}, ""},
        {"all options", R"({"options": {"skip_mipmap": true, "flip_png_files": false, "use_new_hash": false}})", true,
         true, false, false, {}, ""},
        {"wrong option types keep defaults", R"({"options": {"use_new_hash": "no", "flip_png_files": 0, "x": true}})",
         true, false, true, true, {}, ""},
        {"options array ignored", R"({"options": [false]})", true, false, true, true, {}, ""},
        {"textures: names lower-cased without folders, arrays, repeats",
         R"({"textures": {"00000000000000AB": "Sub/Grass.PNG", "0xcd": ["a.png", 5, "GRASS.png", ""], "  Ab": "grass.png"}})",
         true, false, true, true, {{"grass.png", {0xAB, 0xCD, 0xAB}}, {"a.png", {0xCD}}}, ""},
        {"a key with trailing characters is skipped", R"({"textures": {"12zz": "a.png", "1": 7}})", true, false, true,
         true, {}, ""},
        {"textures array ignored", R"({"textures": ["a.png"]})", true, false, true, true, {}, ""},
        {"a key beyond f fails the file", R"({"textures": {"zz": "a.png"}})", false, true, true, false, {}, "*"},
        {"a negative key fails the file", R"({"textures": {"-1": "a.png"}})", false, true, true, false, {}, "*"},
        {"a key beyond 64 bits fails the file", R"({"textures": {"10000000000000000": "a.png"}})", false, true, true,
         false, {}, "*"},
        {"root array", "[]", false, true, true, false, {}, "pack.json root is not an object"},
        {"root null", "null", false, true, true, false, {}, "pack.json root is not an object"},
        {"syntax error", "{\"options\": }", false, true, true, false, {}, "*"},
        {"comments are refused", "{} // no", false, true, true, false, {}, "*"},
        {"empty file", "", false, true, true, false, {}, "*"},
        {"64 levels", Nested(64), true, false, true, true, {}, ""},
        {"100 levels", Nested(100), false, true, true, false, {}, "pack.json nesting is too deep"},
        {"17 MiB", "{\"a\": \"" + std::string(17u << 20, 'x') + "\"}", false, true, true, false, {},
         "pack.json exceeds 16 MiB"},
    };
    tavro_test::TempDir dir;
    for (const Row& row : rows) {
        const auto file = dir.Path() / "pack.json";
        // All rows share one path, so the previous row's file must go first; otherwise the absent
        // row would read it. Removing a file that does not exist is not an error.
        std::filesystem::remove(file);
        // Whether the text is present, not its length, decides if a file is written, which keeps
        // the absent and empty file rows apart.
        if (row.text) WriteText(file, *row.text);
        std::string error;
        const PackState state = ReadPackState(file, &error);
        EXPECT_EQ(state.exists, row.exists) << row.name;
        EXPECT_EQ(state.skipMipmap, row.skipMipmap) << row.name;
        EXPECT_EQ(state.flipPngFiles, row.flipPngFiles) << row.name;
        EXPECT_EQ(state.useNewHash, row.useNewHash) << row.name;
        using Names = std::map<std::string, std::vector<std::uint64_t>>;
        // Copying into an ordered map makes the comparison independent of the order in which the
        // state's own container yields its names.
        EXPECT_EQ(Names(state.textures.begin(), state.textures.end()), row.textures) << row.name;
        if (row.error.empty()) {
            EXPECT_EQ(error, "") << row.name;
        } else {
            const std::string prefix = "unable to parse " + file.string() + ": ";
            // rfind with position 0 can only match at the start, so this is a starts-with test.
            EXPECT_EQ(error.rfind(prefix, 0), 0u) << row.name << ": " << error;
            if (row.error != "*") {
                EXPECT_EQ(error, prefix + row.error) << row.name;
            } else {
                // The parser library's wording is not fixed here; it is enough that some reason
                // follows the prefix.
                EXPECT_GT(error.size(), prefix.size()) << row.name;
            }
        }
    }
}

// A pack folder written by the test; rebuilt through a fresh runtime.
class RaziziPackScan : public ::testing::Test {
protected:
    // The source images live beside the pack folder, not in it, so the scan cannot pick them up. A
    // failed ASSERT here keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(MakeImages(dir.Path() / "images")); }

    std::filesystem::path Pack() const { return dir.Path() / "pack"; }
    // Copies the same image whatever the new name says, so a .dds made here holds the bytes of a
    // .png file. That suffices because these tests look at how names are indexed. copy_file throws
    // if the target exists, so a test must not add one path twice.
    void Add(const std::string& name, const char* image = "blue_2x2.png") {
        std::filesystem::create_directories((Pack() / name).parent_path());
        std::filesystem::copy_file(dir.Path() / "images" / image, Pack() / name);
    }
    // The suffix lands between the final _0 and the extension: with "_mip1" the name ends in
    // _0_mip1.png.
    static std::string Name(std::uint64_t hash, const char* suffix = "") {
        return "tex1_8x8_" + Hex16(hash) + "_0" + suffix + ".png";
    }
    // Configures the runtime for the test's folders and returns once it is idle. Aliases are
    // handed over before Configure so that the rebuild it starts can use them.
    void Rebuild(std::vector<TextureHashAlias> aliases = {}, bool dump = false) {
        runtime.SetHashAliases(std::move(aliases));
        RaziziTexturePackConfiguration configuration;
        configuration.loadCustomTextures = true;
        configuration.dumpTextures = dump;
        configuration.userDirectory = dir.Path();
        configuration.loadDirectory = Pack();
        configuration.dumpDirectory = dir.Path() / "dump";
        runtime.Configure(configuration);
        runtime.WaitUntilIdle();
    }
    // Index entry of a hash, relative to the pack; empty when none.
    std::string Entry(std::uint64_t hash) {
        // The lock covers both the lookup and the use of the iterator, and the result is returned
        // as a separate string. A test must not hold this mutex when it calls Entry.
        std::lock_guard lock(runtime.mutex);
        const auto found = runtime.replacementIndex.find(hash);
        return found == runtime.replacementIndex.end() ? "" : found->second.path.lexically_relative(Pack()).string();
    }

    // Declared before the runtime, so it is destroyed after it: the folder still exists while the
    // runtime shuts down.
    tavro_test::TempDir dir;
    Impl runtime{{}, NoEnvironment()};
};

TEST_F(RaziziPackScan, NamesAssignmentsAndOrder) {
    // The flip option is turned off because true is the default; only a changed value can show
    // that it reaches the index entry. use_new_hash is left out and is expected to be true below.
    WriteText(Pack() / "pack.json", R"({"textures": {"00000000000000AA": "Grass.PNG"}, "options": {"flip_png_files": false}})");
    Add("a/grass.png");
    // Folder and case are ignored when matching pack.json names, so this file and a/grass.png both
    // claim 0xAA. The one in a/ comes first and wins.
    Add("b/GRASS.PNG");
    Add("c/" + Name(0xBB));
    Add("d/" + Name(0xBB));        // second in order: loses
    Add("e/" + Name(0xCC, "_mip1"));
    Add("e/" + Name(0xCC));         // the dot sorts before the underscore: the base wins
    Add("f/" + Name(0xDD, "_mip2"));  // a mip file alone serves its base hash
    Add("g/tex1_8x8_00000000000000EE_0.dds");
    // The upper-case extension must still be recognised as a compressed texture.
    Add("g/tex1_8x8_00000000000000EF_0.KTX");
    Add("g/nohash.dds");
    Add("g/tex1_8x8_00000000000000F0_0.jpg");
    Add("grass.txt");
    Rebuild();
    EXPECT_EQ(Entry(0xAA), "a/grass.png");
    EXPECT_EQ(Entry(0xBB), "c/" + Name(0xBB));
    EXPECT_EQ(Entry(0xCC), "e/" + Name(0xCC));
    EXPECT_EQ(Entry(0xDD), "f/" + Name(0xDD, "_mip2"));
    EXPECT_EQ(Entry(0xEE), "");
    EXPECT_EQ(Entry(0xF0), "");
    const RaziziTexturePackStatus status = runtime.Snapshot();
    // The four are 0xAA, 0xBB, 0xCC and 0xDD; losing duplicates are not counted. The .dds and .KTX
    // files with a hash in their names make up the two waiting ones, while nohash.dds and the .jpg
    // count nowhere.
    EXPECT_EQ(status.indexedTextures, 4u);
    EXPECT_EQ(status.compressedAwaitingUpload, 2u);
    EXPECT_TRUE(status.packJsonLoaded);
    EXPECT_TRUE(status.useNewHash);
    EXPECT_EQ(status.lastError, "");
    // Taken only after the last Entry and Snapshot calls, since Entry locks the same mutex.
    std::lock_guard lock(runtime.mutex);
    EXPECT_FALSE(runtime.replacementIndex.at(0xAA).flipPngFiles);
}

TEST_F(RaziziPackScan, AliasesNeverChain) {
    // An empty object still counts as a pack.json and selects the new hash. Without the file the
    // flavour would be the old one, and the aliases marked modern would no longer match.
    WriteText(Pack() / "pack.json", "{}");
    Add(Name(0x10));
    Add(Name(0x20));
    // An alias lets a native hash use the file of an original hash. The original must have a file
    // of its own: 0x11 is served by the file of 0x10, but 0x12 points at 0x11 and gets nothing,
    // even though the alias for 0x11 stands earlier in the list. A native hash of 0 is ignored.
    Rebuild({{.native = 0x11, .original = 0x10, .modern = true},
             {.native = 0x12, .original = 0x11, .modern = true},   // 0x11 is an alias: no chain
             {.native = 0x20, .original = 0x10, .modern = true},   // 0x20 has its own file
             {.native = 0x13, .original = 0x10, .modern = false},  // other flavour
             {.native = 0x14, .original = 0x20, .modern = true},
             {.native = 0x14, .original = 0x10, .modern = true},   // the first alias of 0x14 wins
             {.native = 0, .original = 0x10, .modern = true}});
    EXPECT_EQ(Entry(0x11), Name(0x10));
    EXPECT_EQ(Entry(0x12), "");
    EXPECT_EQ(Entry(0x20), Name(0x20));
    EXPECT_EQ(Entry(0x13), "");
    EXPECT_EQ(Entry(0x14), Name(0x20));
    EXPECT_EQ(Entry(0), "");
}

TEST_F(RaziziPackScan, LinksOutOfThePackAreSkipped) {
    std::filesystem::create_directories(Pack());
    std::filesystem::create_directories(dir.Path() / "outside");
    std::filesystem::copy_file(dir.Path() / "images" / "blue_2x2.png", dir.Path() / "outside" / "secret.png");
    // The link's name carries a valid hash, so only its target outside the pack can be the reason
    // for skipping it.
    std::filesystem::create_symlink(dir.Path() / "outside" / "secret.png", Pack() / Name(0x30));
    Add("real.png");
    // This target lies inside the pack, so the link counts. real.png has no hash in its name, and
    // the entry for 0x31 must show the link's own path, not the target's.
    std::filesystem::create_symlink(Pack() / "real.png", Pack() / Name(0x31));
    // A linked folder is not followed.
    std::filesystem::create_directory_symlink(dir.Path() / "outside", Pack() / "linked");
    std::filesystem::copy_file(dir.Path() / "images" / "blue_2x2.png", dir.Path() / "outside" / Name(0x32));
    Rebuild();
    EXPECT_EQ(Entry(0x30), "");
    EXPECT_EQ(Entry(0x31), Name(0x31));
    EXPECT_EQ(Entry(0x32), "");
    // A skipped link is not an error: the rebuild succeeds and leaves no message.
    EXPECT_EQ(runtime.Snapshot().lastError, "");
}

TEST_F(RaziziPackScan, FailuresPublishEmptyFirstAndKeepLaterIndexes) {
    WriteText(Pack() / "pack.json", R"({"textures": {"zz": "a.png"}})");
    // A good file is present, so the zero count below comes from the failed pack.json and not from
    // an empty folder.
    Add(Name(0x40));
    Rebuild();
    RaziziTexturePackStatus status = runtime.Snapshot();
    EXPECT_EQ(status.indexedTextures, 0u);
    EXPECT_FALSE(status.useNewHash);
    EXPECT_EQ(status.lastError.rfind("unable to parse " + (Pack() / "pack.json").string() + ": ", 0), 0u);
    // Later checks are relative to this number, so the test does not depend on where counting
    // starts.
    const std::uint64_t failedGeneration = status.generation;

    WriteText(Pack() / "pack.json", "{}");
    // Reload reads the same folders again with the configuration given in Rebuild; only the
    // contents of pack.json have changed.
    runtime.Reload();
    runtime.WaitUntilIdle();
    EXPECT_EQ(runtime.Snapshot().indexedTextures, 1u);
    EXPECT_EQ(runtime.Snapshot().generation, failedGeneration + 1);

    // Now there is a good index to lose. The failed reload must report its error but keep the one
    // entry, the hash flavour and the generation, so the generation moves only when something new
    // is published.
    WriteText(Pack() / "pack.json", "{");
    runtime.Reload();
    runtime.WaitUntilIdle();
    status = runtime.Snapshot();
    EXPECT_EQ(status.indexedTextures, 1u);
    EXPECT_TRUE(status.useNewHash);
    EXPECT_EQ(status.generation, failedGeneration + 1);
    EXPECT_NE(status.lastError, "");
}

TEST_F(RaziziPackScan, DumpFolderPackJson) {
    // An existing dump pack.json with the legacy flavour is kept and decides the dump hash.
    const std::string legacy = R"({"options": {"use_new_hash": false}})";
    WriteText(dir.Path() / "dump" / "pack.json", legacy);
    Rebuild({}, true);
    EXPECT_EQ(ReadText(dir.Path() / "dump" / "pack.json"), legacy);
    {
        // The inner scope releases the mutex before Reload and WaitUntilIdle, leaving the runtime
        // free to take it while rebuilding.
        std::lock_guard lock(runtime.mutex);
        EXPECT_FALSE(runtime.dumpNewHash);
    }
    // A broken one fails the rebuild and names the dump file.
    WriteText(dir.Path() / "dump" / "pack.json", "{,}");
    runtime.Reload();
    runtime.WaitUntilIdle();
    EXPECT_EQ(runtime.Snapshot().lastError.rfind("unable to parse " + (dir.Path() / "dump" / "pack.json").string(), 0),
              0u);
}

// A first rebuild that fails after the pack's own pack.json was read publishes empty indexes with
// that pack's options, not those of a pack without one.
TEST_F(RaziziPackScan, AFailedDumpFolderKeepsThePackOptions) {
    // Both a missing pack.json and one without this option give true for flipping, so false can
    // only have come from this file.
    WriteText(Pack() / "pack.json", R"({"options": {"flip_png_files": false}})");
    Add(Name(0x41));
    WriteText(dir.Path() / "dump" / "pack.json", "{,}");
    Rebuild({}, true);
    const RaziziTexturePackStatus status = runtime.Snapshot();
    // The pack itself is readable and holds a usable texture, yet a broken file in the dump folder
    // fails the whole rebuild, so nothing is indexed.
    EXPECT_EQ(status.indexedTextures, 0u);
    EXPECT_TRUE(status.packJsonLoaded);
    EXPECT_TRUE(status.useNewHash);
    EXPECT_EQ(status.lastError.rfind("unable to parse " + (dir.Path() / "dump" / "pack.json").string(), 0), 0u);
    std::lock_guard lock(runtime.mutex);
    EXPECT_FALSE(runtime.packState.flipPngFiles);
    // A refused file reads as the old hash flavour, so true here shows that the broken dump file
    // did not decide the value.
    EXPECT_TRUE(runtime.dumpNewHash);
}

}  // namespace
}  // namespace Tavro::Renderer
