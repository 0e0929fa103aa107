/*
 * Tests how paths turn into mounted archives and how the manager routes file lookups among them.
 * GetArchiveListInPaths picks candidates, Init or AddArchive opens them, and lookups by path or
 * CRC then go to the archive that last supplied the path. Fixtures are built in temporary folders
 * or taken from prepared zip files. Several tests add, remove or reset archives midway, so later
 * checks depend on the state left by earlier steps.
 */
#include "vorn/resource/archive/ArchiveManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "archive_fixtures.h"
#include "tavro_test/temp_dir.h"
#include "vorn/resource/File.h"
#include "vorn/resource/archive/Archive.h"
#include "vorn/resource/archive/FolderArchive.h"
#include "vorn/resource/archive/VkzArchive.h"
#include "vorn/utils/crc64.h"
#include "vorn_test_support.h"

namespace fs = std::filesystem;

namespace {

using vorn_archive_test::Quoted;
using vorn_archive_test::RunCommand;
using vorn_archive_test::ToString;
using vorn_archive_test::ZipFixtures;

// Creates missing parent folders first, so tests can name nested paths directly.
void Put(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    vorn_test::WriteFile(path, bytes);
}

// Takes a copy because directory and index order are not fixed; sorting makes lists comparable.
std::vector<std::string> Sorted(std::vector<std::string> items) {
    std::sort(items.begin(), items.end());
    return items;
}

std::string Served(Vorn::ArchiveManager& manager, const std::string& path) {
    const std::shared_ptr<Vorn::Archive> archive = manager.GetArchiveFromFile(path);
    if (!archive) return "<none>";
    const std::shared_ptr<Vorn::File> file = archive->LoadFile(path);
    return file ? ToString(*file->Buffer) : "<unreadable>";
}

TEST(ArchiveManagerTest, MountsArchivesByExtensionInAnyCase) {
    ZipFixtures fixtures;
    tavro_test::TempDir dir;
    const fs::path archives = dir.Path() / "archives";
    fs::create_directories(archives);
    fs::copy_file(fixtures["game.vkz"], archives / "game.vkz");
    fs::copy_file(fixtures["base.zip"], archives / "mod.vka");
    fs::copy_file(fixtures["patch.zip"], archives / "old.MPQ");
    // Has an archive extension but no archive content: it must be found by the listing and then
    // refused on opening.
    Put(archives / "junk.vka", std::string(3000, '\x5A'));
    // Neither this file nor the folder below has an archive extension, so both must be missing
    // from the list.
    Put(archives / "notes.txt", "not an archive");
    fs::create_directories(archives / "plain");
    // The zip program's archive: stored .txt entries, deflated others, and a directory entry.
    const fs::path tree = dir.Path() / "tree";
    Put(tree / "cli_stored.txt", "stored by zip");
    Put(tree / "sub" / "cli_deflated.bin", std::string(5000, 'q'));
    std::string output;
    // Changing into the tree first makes the entry names relative to it. The -n .txt option stores
    // those files uncompressed, so one archive covers both storage methods.
    ASSERT_EQ(RunCommand("cd " + Quoted(tree) + " && " + VORN_ZIP_PROGRAM + " -q -r -n .txt " +
                             Quoted(archives / "patch.ZIP") + " .",
                         &output),
              0)
        << output;
    std::string listing;
    RunCommand(std::string(VORN_UNZIP_PROGRAM) + " -v " + Quoted(archives / "patch.ZIP"), &listing);
    // These assertions check the zip program's output, not the manager: without a stored, a
    // deflated and a directory entry the later checks would prove nothing.
    ASSERT_NE(listing.find("Stored"), std::string::npos) << listing;
    ASSERT_NE(listing.find("Defl"), std::string::npos) << listing;
    ASSERT_NE(listing.find("sub/\n"), std::string::npos) << listing;

    Vorn::ArchiveManager manager;
    const std::vector<std::string> found = manager.GetArchiveListInPaths({archives.string()});
    std::vector<std::string> expected;
    // Must stay in sorted order, since it is compared with the sorted result. junk.vka belongs
    // here because the listing goes by extension and does not open files.
    for (const char* name : {"game.vkz", "junk.vka", "mod.vka", "old.MPQ", "patch.ZIP"}) {
        expected.push_back(fs::absolute(archives / name).string());
    }
    EXPECT_EQ(Sorted(found), expected);

    vorn_test::LogCapture log;
    manager.Init({archives.string()});
    // Five candidates were found and junk.vka fails to open, which leaves four.
    EXPECT_EQ(manager.GetArchives()->size(), 4u);
    // Both .vka files, junk and mod, take the fallback to the vkz format; old.MPQ is the one
    // behind the next message.
    EXPECT_EQ(log.Count("File extension \".vka\" not recognized, trying to create an vkz archive."), 2u);
    EXPECT_EQ(log.Count("File extension \".MPQ\" not recognized"), 1u);
    EXPECT_EQ(log.Count("Attempting to add unloaded Archive at " + (archives / "junk.vka").string()), 1u)
        << log.Text();
    EXPECT_EQ(Served(manager, "textures/a.png"), "stored-bytes");
    EXPECT_EQ(Served(manager, "only_base.png"), "base only");
    // This file comes from the patch fixture, which was mounted as old.MPQ, so an unknown
    // extension does not keep a valid zip out.
    EXPECT_EQ(Served(manager, "only_patch.png"), "patch only");
    EXPECT_EQ(Served(manager, "cli_stored.txt"), "stored by zip");
    EXPECT_EQ(Served(manager, "sub/cli_deflated.bin"), std::string(5000, 'q'));
    // The zip's directory entry is not indexed as a file, with or without its slash.
    EXPECT_FALSE(manager.HasFile("sub/"));
    EXPECT_FALSE(manager.HasFile("sub"));
}

TEST(ArchiveManagerTest, FoldersWithoutArchivesAndOtherPaths) {
    tavro_test::TempDir dir;
    const fs::path loose = dir.Path() / "loose";
    Put(loose / "a.txt", "A");
    Put(loose / "nested" / "b.vkz" / "c.txt", "C");  // archive names deeper down do not count
    const fs::path empty = dir.Path() / "empty";
    fs::create_directories(empty);
    // A file named directly is accepted by existing; this one has no bytes and is still listed.
    Put(dir.Path() / "single.zip", "");

    vorn_test::LogCapture log;
    Vorn::ArchiveManager manager;
    const std::vector<std::string> found = manager.GetArchiveListInPaths(
        {loose.string(), "", (dir.Path() / "missing").string(), empty.string(), (dir.Path() / "single.zip").string()});
    // The results keep the order of the input, so no sorting here. The blank and missing paths
    // drop out with a message each, while a folder holding no archives, even an empty one, stands
    // for itself.
    EXPECT_EQ(found, (std::vector<std::string>{fs::absolute(loose).string(), fs::absolute(empty).string(),
                                               fs::absolute(dir.Path() / "single.zip").string()}));
    EXPECT_EQ(log.Count("No archive path supplied"), 1u);
    EXPECT_EQ(log.Count("The archive at path " + (dir.Path() / "missing").string() + " does not exist"), 1u);
    // Drive-letter paths are normalised with slashes; other relative paths are made absolute.
    manager.GetArchiveListInPaths({"C:\\games\\..\\x.zip", "no_such_archive.zip"});
    EXPECT_EQ(log.Count("The archive at path C:/x.zip does not exist"), 1u) << log.Text();
    EXPECT_EQ(log.Count("The archive at path " + (fs::current_path() / "no_such_archive.zip").string()), 1u);

    manager.Init({loose.string(), empty.string()});
    const auto archives = manager.GetArchives();
    ASSERT_EQ(archives->size(), 2u);
    // A folder path is mounted as a folder archive, and an empty folder still counts as one.
    EXPECT_NE(std::dynamic_pointer_cast<Vorn::FolderArchive>((*archives)[0]), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<Vorn::FolderArchive>((*archives)[1]), nullptr);
    EXPECT_EQ(Served(manager, "a.txt"), "A");
    // Here b.vkz is an ordinary folder, so its name is just part of the file's path.
    EXPECT_EQ(Served(manager, "nested/b.vkz/c.txt"), "C");
    EXPECT_TRUE(manager.IsLoaded());
}

TEST(ArchiveManagerTest, AnUnlistableDirectoryIsSkippedWithItsReason) {
    tavro_test::TempDir dir;
    const fs::path locked = dir.Path() / "locked";
    Put(locked / "game.vkz", "x");
    Put(dir.Path() / "open" / "a.txt", "A");
    // The temporary folder must be readable and enterable by other users; otherwise the
    // unprivileged code could not reach either subfolder and the test would fail for the wrong
    // reason.
    fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(dir.Path() / "open", fs::perms::all);
    fs::permissions(locked, fs::perms::none);
    // Root ignores permission bits, so the listing has to run without privileges to meet the
    // error.
    const std::string outcome = vorn_archive_test::RunUnprivileged([&] {
        vorn_test::LogCapture log;
        Vorn::ArchiveManager manager;
        const auto found = manager.GetArchiveListInPaths({locked.string(), (dir.Path() / "open").string()});
        // Packs both numbers into one text: "11" means one path found, the open folder, and one
        // logged failure, the locked one.
        return std::to_string(found.size()) + std::to_string(log.Count("Failed to list the archive directory"));
    });
    // Access is given back before the temporary folder is cleaned up, because its contents could
    // not be removed otherwise.
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_EQ(outcome, "11");
}

TEST(ArchiveManagerTest, TheLastAddedArchiveWinsAndRemovingItRestoresTheEarlier) {
    ZipFixtures fixtures;
    Vorn::ArchiveManager manager;
    const auto base = manager.AddArchive(fixtures["base.zip"]);
    const auto patch = manager.AddArchive(fixtures["patch.zip"]);
    ASSERT_NE(base, nullptr);
    ASSERT_NE(patch, nullptr);
    EXPECT_EQ(manager.GetArchiveFromFile("a.png"), patch);
    EXPECT_EQ(Served(manager, "a.png"), "from patch");
    // Names stay resolvable for both archives, including the paths that the patch overrides.
    for (const auto& archive : {base, patch}) {
        for (const auto& [hash, path] : *archive->ListFiles()) {
            ASSERT_NE(manager.HashToString(hash), nullptr);
            EXPECT_EQ(*manager.HashToString(hash), path);
            EXPECT_STREQ(manager.HashToCString(hash), path.c_str());
        }
    }

    // Removal by path unloads the archive itself, as the pointer still held here shows, and hands
    // shared paths back to the archive added before.
    EXPECT_TRUE(manager.RemoveArchive(fixtures["patch.zip"]));
    EXPECT_FALSE(patch->IsLoaded());
    EXPECT_EQ(manager.GetArchiveFromFile("a.png"), base);
    EXPECT_EQ(Served(manager, "a.png"), "from base");
    EXPECT_FALSE(manager.HasFile("only_patch.png"));
    // No remaining archive holds this path, so its hash is forgotten as well; a.png keeps its name
    // through the base archive.
    EXPECT_EQ(manager.HashToString(CRC64("only_patch.png")), nullptr);
    EXPECT_EQ(manager.HashToCString(CRC64("only_patch.png")), nullptr);
    // A path that is no longer mounted reports false. The next line uses the other form, removal
    // by pointer.
    EXPECT_FALSE(manager.RemoveArchive(fixtures["patch.zip"]));
    EXPECT_TRUE(manager.RemoveArchive(base));
    EXPECT_FALSE(manager.IsLoaded());
    EXPECT_FALSE(manager.HasFile("a.png"));
}

TEST(ArchiveManagerTest, ListsFilesAndDirectoriesByPattern) {
    tavro_test::TempDir dir;
    for (const char* path : {"textures/a.png", "ui/b.png", "ui/c.txt", "models/m.bin", "textures/ui/d.png", "top"}) {
        Put(dir.Path() / path, "x");
    }
    Vorn::ArchiveManager manager;
    ASSERT_NE(manager.AddArchive(dir.Path().string()), nullptr);
    const struct {
        std::vector<std::string> includes, excludes, listed;
    } cases[] = {
        {{"*.png"}, {"ui/*"}, {"textures/a.png", "textures/ui/d.png"}},
        {{}, {"ui/*"}, {"models/m.bin", "textures/a.png", "textures/ui/d.png", "top"}},
        {{"*.png", "*.txt"}, {"ui/*", "*d.png"}, {"textures/a.png"}},
        {{}, {}, {"models/m.bin", "textures/a.png", "textures/ui/d.png", "top", "ui/b.png", "ui/c.txt"}},
        {{"nothing"}, {}, {}},
        {{""}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.includes) + " " + ::testing::PrintToString(c.excludes));
        EXPECT_EQ(Sorted(*manager.ListFiles(c.includes, c.excludes)), c.listed);
    }
    EXPECT_EQ(manager.ListFiles()->size(), 6u);
    EXPECT_EQ(Sorted(*manager.ListFiles("ui/*")), (std::vector<std::string>{"ui/b.png", "ui/c.txt"}));
    // Directories are derived from the file paths: textures/ui/d.png yields textures/ui, and the
    // file top, having no folder, adds nothing.
    EXPECT_EQ(Sorted(*manager.ListDirectories("*")),
              (std::vector<std::string>{"models", "textures", "textures/ui", "ui"}));
    EXPECT_EQ(Sorted(*manager.ListDirectories("textures*")), (std::vector<std::string>{"textures", "textures/ui"}));
    EXPECT_TRUE(manager.ListDirectories("")->empty());
}

TEST(ArchiveManagerTest, LookupsWritesAndGameVersions) {
    tavro_test::TempDir dir;
    // Only the .meta file exists; a.png itself is left out so that the index and the disk
    // disagree.
    Put(dir.Path() / "mod" / "a.png.meta", "{}");
    Vorn::ArchiveManager manager;
    const auto archive = manager.AddArchive((dir.Path() / "mod").string());
    ASSERT_NE(archive, nullptr);

    EXPECT_EQ(manager.LoadFile(""), nullptr);
    // Unknown hashes and paths are ordinary misses that give null or false.
    EXPECT_EQ(manager.LoadFile(0x1234u), nullptr);
    EXPECT_FALSE(manager.HasFile(0x1234u));
    EXPECT_EQ(manager.GetArchiveFromFile("missing"), nullptr);
    // The ".meta" entry makes its file's path known and routed to the archive, which then looks
    // for the file itself.
    EXPECT_TRUE(manager.HasFile("a.png"));
    EXPECT_FALSE(manager.HasFile("a.png.meta"));
    EXPECT_EQ(manager.LoadFile("a.png.meta"), nullptr);
    EXPECT_EQ(manager.GetArchiveFromFile("a.png"), archive);
    EXPECT_EQ(Served(manager, "a.png"), "<unreadable>");

    // A successful write makes the file known to the manager at once, by path and by hash, without
    // a reset.
    EXPECT_TRUE(manager.WriteFile(archive, "written/w.bin", {'w'}));
    EXPECT_TRUE(manager.HasFile("written/w.bin"));
    EXPECT_TRUE(manager.HasFile(CRC64("written/w.bin")));
    EXPECT_EQ(Served(manager, "written/w.bin"), "w");
    EXPECT_FALSE(manager.WriteFile(nullptr, "x", {'x'}));
    // A path leading out of the archive's folder is refused, and a refused write leaves no entry
    // in the index.
    EXPECT_FALSE(manager.WriteFile(archive, "../escape", {'x'}));
    EXPECT_FALSE(manager.HasFile("../escape"));

    // A reset reloads from disk: a file added since is known; what the directory set saw stays.
    Put(dir.Path() / "mod" / "later" / "l.txt", "L");
    manager.ResetVirtualFileSystem();
    EXPECT_EQ(Served(manager, "later/l.txt"), "L");
    EXPECT_EQ(Served(manager, "written/w.bin"), "w");
    // Passing null empties the manager: nothing is loaded and no file is known, though the
    // directory recorded earlier is still listed.
    manager.SetArchives(nullptr);
    EXPECT_FALSE(manager.IsLoaded());
    EXPECT_FALSE(manager.HasFile("later/l.txt"));
    EXPECT_EQ(manager.ListDirectories("later")->size(), 1u);

    manager.AddGameVersion(3);
    manager.AddGameVersion(3);
    // Versions are kept as added, duplicates included.
    EXPECT_EQ(manager.GetGameVersions(), (std::vector<uint32_t>{3, 3}));
    // Added versions are not the list of accepted ones. This manager was given no accepted
    // versions, so any number is valid.
    EXPECT_TRUE(manager.IsGameVersionValid(12345));

    // With valid versions an archive without any game version is refused.
    vorn_test::LogCapture log;
    Vorn::ArchiveManager strict;
    // The mod folder states no version, which reads as 4294967295 (0xFFFFFFFF). That is not in {5,
    // 6}, so the folder is refused.
    strict.Init({(dir.Path() / "mod").string()}, {5, 6});
    EXPECT_FALSE(strict.IsLoaded());
    EXPECT_EQ(log.Count("with invalid Game Version 4294967295 to Archive Manager"), 1u) << log.Text();
    EXPECT_TRUE(strict.IsGameVersionValid(6));
    EXPECT_FALSE(strict.IsGameVersionValid(7));
    // A null archive is turned away with a null result.
    EXPECT_EQ(strict.AddArchive(std::shared_ptr<Vorn::Archive>()), nullptr);
}

}  // namespace
