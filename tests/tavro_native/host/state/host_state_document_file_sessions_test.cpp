/*
 * Captures a host state with two open file sessions, edits the JSON document and restores it to
 * see which file locations are accepted. Save paths must resolve to the configured save root or
 * below it, and the RomFS view must match the configured offset and size. Restoring opens the
 * RomFS backing again, either from the host image or through a file source that replaces host
 * files. A refused document must leave the running state as it was.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "tavro_native/host/fs/fs_file_source.h"
#include "tavro_native/host/state/host_state_document_test_support.h"
#include "tavro_test/temp_dir.h"

namespace host_test {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// The view covers 0x1000 to 0x1200 and the image made in SetUp ends exactly there, so a backing
// file one byte shorter is already too small.
constexpr std::uint64_t kRomFsOffset = 0x1000;
constexpr std::uint64_t kRomFsSize = 0x200;

// Adds the prefix that decode errors carry, so a case lists just its own reason.
std::string Failed(const std::string& message) { return "native CTR host state decode failed: " + message; }

// Kernel objects with file fields, as the FS service leaves them, over a temporary save root and image.
class FileSessionStateTest : public HostStateFixture {
protected:
    void SetUp() override {
        save_root = dir.Path() / "save";
        fs::create_directories(save_root / "sub");
        image = dir.Path() / "romfs.bin";
        // The temporary stream closes at the end of this statement, so the image is complete on
        // disk before Start uses it.
        std::ofstream(image, std::ios::binary) << std::string(kRomFsOffset + kRomFsSize, 'r');
        NativeA32CtrHostConfig config = DefaultConfig();
        config.save_data_root = save_root;
        config.romfs_image_path = image;
        config.romfs_service_offset = kRomFsOffset;
        config.romfs_service_size = kRomFsSize;
        Start(std::move(config));
        Script(kCodeBase, {Sleep()});
    }

    // Builds the kernel object directly instead of sending requests to the FS service, so a test
    // can choose any combination of file fields.
    std::uint32_t Session(const std::string& type, fs::path path, std::uint64_t offset, std::uint64_t size,
                          std::uint32_t mode) {
        auto object = std::make_shared<TavroNativeGame::NativeA32CtrKernelObject>();
        object->type = type;
        object->file_path = std::move(path);
        object->file_offset = offset;
        object->file_size = size;
        object->file_open_mode = mode;
        return host->CreateHandle(std::move(object));
    }

    // A RomFS session (object 1) and a save file session (object 2).
    json TwoSessions() {
        // The order matters: the tests reach the RomFS session as kernel_objects[0] and the save
        // session as kernel_objects[1].
        Session("client_session:file:romfs", image, kRomFsOffset, kRomFsSize, 1);
        // The fixture does not create game.sav, so restoring this session cannot depend on the
        // file being there beforehand.
        Session("client_session:file:savedata", save_root / "sub" / "game.sav", 0, 64, 7);
        host->FsState().archives.push_back({5, 4, save_root});
        host->FsState().next_archive_handle = 6;
        return host->CaptureState();
    }

    tavro_test::TempDir dir;
    fs::path save_root;
    fs::path image;
};

TEST_F(FileSessionStateTest, SessionsRoundTripAndRomFsGetsItsBackingFileAgain) {
    const json document = TwoSessions();
    ASSERT_EQ(Restore(document), "");
    EXPECT_EQ(host->CaptureState(), document);
    const auto& romfs = *host->Handles()[0].object;
    // Session never sets romfs_file, so a value here was opened by the restore.
    EXPECT_NE(romfs.romfs_file, nullptr);
    EXPECT_EQ(romfs.file_path, image);
    EXPECT_EQ(host->Handles()[1].object->romfs_file, nullptr);
    EXPECT_EQ(host->FsState().archives.at(0).root, save_root);
    EXPECT_EQ(host->FsState().next_archive_handle, 6u);
}

TEST_F(FileSessionStateTest, StoredRomFsPathIsReplacedByTheRunsImage) {
    json document = TwoSessions();
    document["kernel_objects"][0]["file_path"] = "/elsewhere/other.bin";
    ASSERT_EQ(Restore(document), "");
    // The image path comes from the configuration of this run, so a document can be restored where
    // the image lies elsewhere.
    EXPECT_EQ(host->Handles()[0].object->file_path, image);
}

TEST_F(FileSessionStateTest, PathChecks) {
    const json captured = TwoSessions();
    fs::create_directories(dir.Path() / "outside");
    // The link lies under the save root by name but leads outside it, so comparing path text alone
    // would accept link/x.sav.
    fs::create_symlink(dir.Path() / "outside", save_root / "link");
    // Each case edits a fresh copy of the captured document. An empty message means that the
    // restore must succeed, as for the root spelled x/../save, which is the same directory once
    // normalized.
    const struct {
        const char* name;
        std::function<void(json&)> apply;
        std::string message;
    } cases[] = {
        {"SaveOutsideRoot", [&](json& d) { d["kernel_objects"][1]["file_path"] = (dir.Path() / "x.sav").string(); },
         Failed("kernel object file path is incompatible")},
        {"SaveClimbingOut",
         [&](json& d) { d["kernel_objects"][1]["file_path"] = (save_root / ".." / "x.sav").string(); },
         Failed("kernel object file path is incompatible")},
        {"SaveThroughLinkLeadingOut",
         [&](json& d) { d["kernel_objects"][1]["file_path"] = (save_root / "link" / "x.sav").string(); },
         Failed("kernel object file path is incompatible")},
        {"SaveNamesTheRomFsImage", [&](json& d) { d["kernel_objects"][1]["file_path"] = image.string(); },
         Failed("kernel object file path is incompatible")},
        {"PathEqualToRoot", [&](json& d) { d["kernel_objects"][1]["file_path"] = save_root.string(); }, ""},
        {"AnyObjectWithAPathIsChecked",
         [&](json& d) {
             // The type no longer names a file session, which shows that the check depends on the
             // path being set and not on the type.
             d["kernel_objects"][1]["type"] = "event:guest";
             d["kernel_objects"][1]["file_path"] = "/etc/passwd";
         },
         Failed("kernel object file path is incompatible")},
        {"RomFsViewOffset", [](json& d) { d["kernel_objects"][0]["file_offset"] = kRomFsOffset + 1; },
         Failed("restored RomFS service view is incompatible")},
        {"RomFsViewSize", [](json& d) { d["kernel_objects"][0]["file_size"] = kRomFsSize - 1; },
         Failed("restored RomFS service view is incompatible")},
        {"ArchiveRootMoved", [&](json& d) { d["archives"][0]["root"] = (dir.Path() / "moved").string(); },
         Failed("archive root is incompatible")},
        {"ArchiveRootSpelledDifferently",
         [&](json& d) { d["archives"][0]["root"] = (dir.Path() / "x" / ".." / "save").string(); }, ""},
        {"OlderDocumentWithoutClosedFlag", [](json& d) { d["kernel_objects"][1].erase("file_closed"); }, ""},
    };
    for (const auto& c : cases) {
        json document = captured;
        c.apply(document);
        // Taken just before the attempt, to compare with the state after a refusal.
        const json live = host->CaptureState();
        EXPECT_EQ(Restore(document), c.message) << c.name;
        // Opening the image as a save file could truncate or extend it, so its size is checked
        // after every case.
        EXPECT_EQ(fs::file_size(image), kRomFsOffset + kRomFsSize) << c.name;
        if (!c.message.empty()) {
            EXPECT_EQ(host->CaptureState(), live) << c.name;
        } else {
            // An accepted edit changed the host, so the captured state is put back for the next
            // case. This is an assertion because later cases would otherwise start from the wrong
            // state.
            ASSERT_EQ(Restore(captured), "") << c.name;
        }
    }
}

TEST_F(FileSessionStateTest, WithoutConfiguredLocations) {
    const json document = TwoSessions();
    // A copy of the running configuration with one location removed. The new services object
    // shares the process but has its own handles and files.
    NativeA32CtrHostConfig no_image = host->Config();
    no_image.romfs_image_path.clear();
    NativeA32CtrHostServices without_image(no_image);
    std::string error;
    EXPECT_FALSE(without_image.RestoreState(document, *process, &error));
    EXPECT_EQ(error, Failed("RomFS kernel object has no configured image"));

    NativeA32CtrHostConfig no_root = host->Config();
    no_root.save_data_root.clear();
    NativeA32CtrHostServices without_root(no_root);
    EXPECT_FALSE(without_root.RestoreState(document, *process, &error));
    // The RomFS session passes because its image is still configured. The save session fails since
    // no path can lie below an empty root.
    EXPECT_EQ(error, Failed("kernel object file path is incompatible"));
}

// Files served from memory in place of host files.
class MemoryFile : public TavroNativeGame::NativeA32CtrFile {
public:
    // Holds just a size. Read and Write fail, so a restore that succeeds with this file did not
    // need its contents.
    explicit MemoryFile(std::uint64_t size) : size_(size) {}
    bool Read(std::uint64_t, std::span<std::uint8_t>, std::uint32_t*) override { return false; }
    bool Write(std::uint64_t, std::span<const std::uint8_t>, std::uint32_t*) override { return false; }
    bool SetSize(std::uint64_t size) override {
        size_ = size;
        return true;
    }
    std::uint64_t Size() override { return size_; }

private:
    std::uint64_t size_;
};

class MemoryFileSource : public TavroNativeGame::NativeA32CtrFileSource {
public:
    bool PrepareSaveData() override { return true; }
    bool DeleteFile(const std::string&, bool*) override { return false; }
    bool OpenFile(std::uint8_t kind, const std::string& path, std::uint32_t mode,
                  std::shared_ptr<TavroNativeGame::NativeA32CtrFile>* file) override {
        // Recorded before the refusal check, so refused attempts are listed as well.
        opened.push_back({kind, path, mode});
        if (refuse) {
            return false;
        }
        *file = std::make_shared<MemoryFile>(kind == 0 ? romfs_size : 16);
        return true;
    }

    struct Open {
        std::uint8_t kind;
        std::string path;
        std::uint32_t mode;
        // Lets the test compare the whole list of opened files, including its order.
        bool operator==(const Open&) const = default;
    };
    std::vector<Open> opened;
    bool refuse = false;
    std::uint64_t romfs_size = kRomFsOffset + kRomFsSize;
};

TEST_F(FileSessionStateTest, FileSourceOpensEverySessionAgain) {
    json document = TwoSessions();
    document["archives"][0]["root"] = "save";  // where a file source keeps save data
    // The configuration keeps a plain pointer to the source, so it is declared before the services
    // and outlives them.
    MemoryFileSource source;
    NativeA32CtrHostConfig config = host->Config();
    config.file_source = &source;
    config.romfs_directory = "inputs\\romfs";
    NativeA32CtrHostServices services(config);
    std::string error;
    ASSERT_TRUE(services.RestoreState(document, *process, &error)) << error;
    const std::string save_path = (save_root / "sub" / "game.sav").string();
    // The backslash in the RomFS directory becomes a slash. The save file was captured with mode 7
    // but is opened with 3, so the bit of value 4 is dropped on restore.
    EXPECT_EQ(source.opened, (std::vector<MemoryFileSource::Open>{{0, "inputs/romfs", 1}, {1, save_path, 3}}));
    EXPECT_NE(services.Handles()[0].object->source_file, nullptr);
    // With a file source the host image is not opened, although its path is still configured.
    EXPECT_EQ(services.Handles()[0].object->romfs_file, nullptr);
    EXPECT_NE(services.Handles()[1].object->source_file, nullptr);

    // The view needs 0x1200 bytes and the file now has 0x11FF. The save session has no such check:
    // its stored size is 64, the source returns a file of 16, and the restore above succeeded.
    source.romfs_size = kRomFsOffset + kRomFsSize - 1;
    EXPECT_FALSE(services.RestoreState(document, *process, &error));
    EXPECT_EQ(error, Failed("restored RomFS range exceeds its backing file"));
    // The RomFS size is still too small, yet the error is about opening, because a file has to be
    // open before its size can be checked.
    source.refuse = true;
    EXPECT_FALSE(services.RestoreState(document, *process, &error));
    EXPECT_EQ(error, Failed("kernel object backing file could not be restored"));
    // Closed sessions open nothing.
    json closed = document;
    closed["kernel_objects"][0]["file_closed"] = true;
    closed["kernel_objects"][1]["file_closed"] = true;
    // The source still refuses every open, so success here proves that none was attempted.
    EXPECT_TRUE(services.RestoreState(closed, *process, &error)) << error;
}

}  // namespace
}  // namespace host_test
