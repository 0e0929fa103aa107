/*
 * Tests the archive base class through a small in-memory subclass: indexing, glob listing, version
 * and manifest reading, and the load and unload cycle. Load calls the subclass's Open, which fills
 * the index, then reads the version entry and the manifest through LoadFile, and closes the
 * archive again if it is not accepted. The subclass counts closes so the tests can see that last
 * step. Tests that need just the index call Open directly and skip the version check.
 */
#include "vorn/resource/archive/Archive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "vorn/resource/File.h"
#include "vorn/utils/crc64.h"
#include "vorn_test_support.h"

namespace {

// An archive held in memory: Open indexes the paths of its files.
class MemoryArchive : public Vorn::Archive {
public:
    // The archive's path is fixed to "memory", which the expected log lines below contain.
    explicit MemoryArchive(std::map<std::string, std::string> files, bool opens = true)
        : Archive("memory"), files_(std::move(files)), opens_(opens) {}

    // Indexes the files even when it then reports failure, so a failed open can be told apart from
    // an empty archive.
    bool Open() override {
        for (const auto& [path, bytes] : files_) IndexFile(path);
        return opens_;
    }
    bool Close() override {
        ++closes;
        return true;
    }
    bool WriteFile(const std::string&, const std::vector<uint8_t>&) override { return false; }
    using Archive::LoadFile;
    // Looks in the stored files by exact name, not in the index. With just "a.meta" stored, "a" is
    // indexed but loading it gives null. The base class's other overloads are brought in above,
    // since this override would otherwise hide them.
    std::shared_ptr<Vorn::File> LoadFile(const std::string& path) override {
        const auto found = files_.find(path);
        if (found == files_.end()) return nullptr;
        auto file = std::make_shared<Vorn::File>();
        // Copies the bytes, so changing a loaded buffer does not alter the stored file.
        file->Buffer = std::make_shared<std::vector<char>>(found->second.begin(), found->second.end());
        file->IsLoaded = true;
        return file;
    }

    // Public so that tests can check how often the base class closed the archive.
    int closes = 0;

private:
    std::map<std::string, std::string> files_;
    bool opens_;
};

// Builds a five-byte version entry: one order byte, then the version. For 0x11223344, order 0
// gives 00 44 33 22 11, and order 1 gives 01 11 22 33 44. Any order other than 0 writes the high
// byte first.
std::string VersionEntry(uint8_t order, uint32_t version) {
    std::string bytes(1, static_cast<char>(order));
    for (int i = 0; i < 4; ++i) {
        const int shift = order == 0 ? 8 * i : 8 * (3 - i);
        bytes += static_cast<char>((version >> shift) & 0xFF);
    }
    return bytes;
}

// One trailing ".meta" is removed, in lower case only and just once: "x.meta.meta" is indexed as
// "x.meta". Both the stored path and its CRC key must be the shortened ones.
TEST(ArchiveTest, IndexesPathsByCrcFoldingMetaOnce) {
    const struct {
        const char* entry;
        const char* indexed;
    } cases[] = {
        {"a.meta", "a"},
        {".meta", ".meta"},  // five characters: not folded
        {"a.META", "a.META"},
        {"x.meta.meta", "x.meta"},
        {"dir/b.png.meta", "dir/b.png"},
        {"c.png", "c.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        auto archive = std::make_shared<MemoryArchive>(std::map<std::string, std::string>{{c.entry, "x"}});
        // Open alone fills the index; Load would go on to look for a version and a manifest.
        archive->Open();
        const auto index = archive->ListFiles();
        ASSERT_EQ(index->size(), 1u);
        EXPECT_EQ(index->begin()->first, CRC64(c.indexed));
        EXPECT_EQ(index->begin()->second, c.indexed);
        EXPECT_TRUE(archive->HasFile(c.indexed));
        EXPECT_TRUE(archive->HasFile(CRC64(c.indexed)));
    }
}

TEST(ArchiveTest, ListsByGlobAndSharesItsIndex) {
    auto archive = std::make_shared<MemoryArchive>(
        std::map<std::string, std::string>{{"", "e"}, {"textures/a.png", "a"}, {"ui/b.png", "b"}, {"c.txt", "c"}});
    archive->Open();
    EXPECT_EQ(archive->ListFiles(), archive->ListFiles());  // the archive's own map
    // An empty pattern matches exactly the empty path, not everything.
    const auto onlyEmpty = archive->ListFiles("");
    ASSERT_EQ(onlyEmpty->size(), 1u);
    EXPECT_EQ(onlyEmpty->begin()->second, "");
    // The asterisk also matches zero characters, so the file with the empty name is counted among
    // the four.
    EXPECT_EQ(archive->ListFiles("*")->size(), 4u);
    EXPECT_EQ(archive->ListFiles("*.png")->size(), 2u);
    EXPECT_EQ(archive->ListFiles("ui/*")->count(CRC64("ui/b.png")), 1u);
    EXPECT_FALSE(archive->HasFile("missing"));
    // Paths hash up to their first NUL.
    EXPECT_TRUE(archive->HasFile(std::string("c.txt\0junk", 10)));
}

TEST(ArchiveTest, VersionEntryAndManifestSetTheFields) {
    // No process-wide archive manager is reachable yet, so every game version found counts as
    // invalid and closes the archive.
    const std::string manifest = R"({"name": "Mod", "author": "A", "code_version": 3, "binaries": {"w": "x.dll"},
                                     "dependencies": ["base", "extra"], "signature": "sig"})";
    // The cases cover three questions: how the entry is decoded, which source wins, and what
    // survives a bad manifest. An entry needs five bytes, so four are ignored. A valid manifest's
    // version replaces the entry's, 6 over 5. A manifest without a name fails before its game
    // version is read, so the entry, if there is one, still decides.
    const struct {
        const char* name;
        std::map<std::string, std::string> files;
        // False goes with the value 0xFFFFFFFF, which stands for no version even when a manifest
        // spells it out.
        bool hasGameVersion;
        uint32_t gameVersion;
        // False in each row where a version is found, since none is valid here.
        bool loaded;
        std::string manifestName;
        const char* log;  // a line the load must log, or null
    } cases[] = {
        {"nothing", {}, false, 0xFFFFFFFF, true, "", nullptr},
        {"little-endian entry", {{"version", VersionEntry(0, 0x11223344)}}, true, 0x11223344, false, "",
         "Attempting to load Archive \"memory\" with invalid version 287454020"},
        {"big-endian entry", {{"version", VersionEntry(1, 0x11223344)}}, true, 0x11223344, false, "", nullptr},
        {"order byte 2 is big-endian", {{"version", VersionEntry(2, 0x11223344)}}, true, 0x11223344, false, "", nullptr},
        {"bytes after the version", {{"version", VersionEntry(0, 5) + "more"}}, true, 5, false, "", nullptr},
        {"short entry is absent", {{"version", std::string("\0\1\2\3", 4)}}, false, 0xFFFFFFFF, true, "",
         "Ignoring the version entry of archive \"memory\": 4 bytes"},
        {"manifest only", {{"manifest.json", manifest}}, false, 0xFFFFFFFF, true, "Mod", nullptr},
        {"manifest game version", {{"manifest.json", R"({"name": "M", "game_version": 9})"}}, true, 9, false, "M",
         nullptr},
        {"game version 4294967295 is none", {{"manifest.json", R"({"name": "M", "game_version": 4294967295})"}},
         false, 0xFFFFFFFF, true, "M", nullptr},
        {"manifest overrides the entry",
         {{"version", VersionEntry(0, 5)}, {"manifest.json", R"({"name": "M", "game_version": 6})"}}, true, 6, false,
         "M", nullptr},
        {"missing name", {{"manifest.json", R"({"author": "A", "game_version": 6})"}}, false, 0xFFFFFFFF, true, "",
         "Failed to parse metadata.json for archive memory:"},
        {"missing name, entry decides", {{"version", VersionEntry(0, 5)}, {"manifest.json", "{}"}}, true, 5, false, "",
         "Failed to parse metadata.json"},
        {"comments are not JSON", {{"manifest.json", "{\"name\": \"M\" /* c */}"}}, false, 0xFFFFFFFF, true, "",
         "Failed to parse metadata.json"},
        {"not an object", {{"manifest.json", "[1]"}}, false, 0xFFFFFFFF, true, "", "Failed to parse metadata.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vorn_test::LogCapture log;
        auto archive = std::make_shared<MemoryArchive>(c.files);
        archive->Load();
        EXPECT_EQ(archive->HasGameVersion(), c.hasGameVersion);
        EXPECT_EQ(archive->GetGameVersion(), c.gameVersion);
        EXPECT_EQ(archive->IsLoaded(), c.loaded);
        // A refused archive has to be closed exactly once, and an accepted one not at all.
        EXPECT_EQ(archive->closes, c.loaded ? 0 : 1);
        EXPECT_EQ(archive->GetManifest().Name, c.manifestName);
        if (c.log != nullptr) {
            EXPECT_EQ(log.Count(c.log), 1u) << log.Text();
        }
    }
}

TEST(ArchiveTest, ManifestDefaultsAndValuesAndAPartialManifest) {
    auto archive = std::make_shared<MemoryArchive>(std::map<std::string, std::string>{
        {"manifest.json", R"({"name": "Mod", "author": "A", "code_version": 3, "binaries": {"w": "x.dll"},
                              "dependencies": ["base", "extra"], "signature": "sig"})"}});
    archive->Load();
    const Vorn::ArchiveManifest& m = archive->GetManifest();
    EXPECT_EQ(m.Name, "Mod");
    EXPECT_EQ(m.Icon, "");
    EXPECT_EQ(m.Author, "A");
    EXPECT_EQ(m.Version, "1.0");
    // The default website is just checked for being present, so its text can change without
    // breaking the test.
    EXPECT_FALSE(m.Website.empty());
    EXPECT_EQ(m.Description, "No description provided.");
    EXPECT_EQ(m.License, "All rights reserved");
    EXPECT_EQ(m.CodeVersion, 3);
    EXPECT_EQ(m.GameVersion, 0xFFFFFFFFu);
    EXPECT_EQ(m.Main, "");
    EXPECT_EQ(m.Binaries.at("w"), "x.dll");
    EXPECT_EQ(m.Dependencies, (std::vector<std::string>{"base", "extra"}));
    EXPECT_EQ(m.Signature, "sig");
    EXPECT_EQ(m.PublicKey, "");

    // A wrong-typed value stops the reading there: earlier fields are set, later ones are not.
    vorn_test::LogCapture log;
    // Here name is read, the absent author gets its default "Unknown", and the number under
    // version ends the reading before main.
    auto partial = std::make_shared<MemoryArchive>(
        std::map<std::string, std::string>{{"manifest.json", R"({"name": "P", "version": 2, "main": "m"})"}});
    partial->Load();
    EXPECT_EQ(partial->GetManifest().Name, "P");
    EXPECT_EQ(partial->GetManifest().Author, "Unknown");
    // Empty rather than "1.0": a default is filled in when its field is read, not beforehand, so
    // fields after the error have no default.
    EXPECT_EQ(partial->GetManifest().Version, "");
    EXPECT_EQ(partial->GetManifest().Main, "");
    // A broken manifest is logged but does not stop the archive from loading.
    EXPECT_TRUE(partial->IsLoaded());
    EXPECT_EQ(log.Count("Failed to parse metadata.json for archive memory"), 1u);
}

TEST(ArchiveTest, AnArchiveThatDoesNotOpenStaysUnloadedAndUnloadKeepsTheIndex) {
    auto closed = std::make_shared<MemoryArchive>(std::map<std::string, std::string>{{"a", "1"}}, false);
    closed->Load();
    EXPECT_FALSE(closed->IsLoaded());
    // Close is called even though Open reported failure, so a subclass's Close must cope with an
    // archive that never opened fully.
    EXPECT_EQ(closed->closes, 1);

    auto archive = std::make_shared<MemoryArchive>(std::map<std::string, std::string>{{"a", "1"}});
    archive->Load();
    ASSERT_TRUE(archive->IsLoaded());
    archive->Unload();
    EXPECT_FALSE(archive->IsLoaded());
    EXPECT_EQ(archive->closes, 1);
    // Unloading closes the archive but leaves its index, so HasFile says nothing about whether the
    // archive is still loaded.
    EXPECT_TRUE(archive->HasFile("a"));
    // Without a reachable archive manager a hash names no path.
    EXPECT_EQ(archive->LoadFile(CRC64("a")), nullptr);

    // The other archive holds no files and was never loaded; both share the path "memory", and the
    // contents do not count for equality.
    EXPECT_TRUE(*archive == MemoryArchive({}));
    EXPECT_FALSE(archive->IsSigned());
    EXPECT_FALSE(archive->IsChecksumValid());
}

}  // namespace
