/*
 * Drives HandleFsRequest and HandleRomFsRequest with hand-built request words in mapped guest
 * memory, then checks the reply words, guest buffers, recorded events and real files in a
 * temporary directory. Requests go in at kCb and replies come back over the same words, so a test
 * must read what it needs before sending the next request. The fake host supplies the
 * configuration and keeps the open file sessions by handle. Archives opened and files created by
 * one request are relied on by later ones, so the order of calls within a test matters.
 */
#include "tavro_native/host/fs_service.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

#include <gtest/gtest.h>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/host/fs_file_session.h"
#include "tavro_test/temp_dir.h"

namespace TavroNativeGame {
namespace {

namespace fs = std::filesystem;
// Lies 0x80 bytes into the "tls" region that SetUp maps; the path and buffer addresses below share
// the "data" region, 0x1000 bytes apart.
constexpr std::uint32_t kCb = 0x1FF00080;
constexpr std::uint32_t kPath = 0x10000000;
constexpr std::uint32_t kBuf = 0x10001000;
// This offset and the size below must match the 512 and 3000 passed to the image generator in
// SetUp.
constexpr std::uint64_t kOffset = 512;
constexpr std::uint64_t kSize = 3000;
const std::optional<std::string> kFsUser = std::string("client_session:fs:USER");

// A file that cannot be opened gives an empty vector, the same result as an empty file.
std::vector<std::uint8_t> FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FakeHost : public NativeA32CtrFsHost {
public:
    struct Object {
        std::string type;
        NativeA32CtrFsFileSession file;
    };
    const NativeA32CtrFsConfig& FsConfig() const override { return config; }
    NativeA32CtrFsState& FsState() override { return state; }
    // The pointer refers into a std::map, so it survives adding or closing other handles but
    // dangles once its own handle is erased.
    NativeA32CtrFsFileSession* LookupFileSession(std::uint32_t handle) override {
        const auto found = objects.find(handle);
        return found == objects.end() ? nullptr : &found->second.file;
    }
    // Handles count up and are not reused, so a closed number cannot come to mean a newer file.
    std::uint32_t CreateFileSessionHandle(const std::string& type, NativeA32CtrFsFileSession session) override {
        objects[next] = {type, std::move(session)};
        return next++;
    }
    bool CloseHandle(std::uint32_t handle) override { return objects.erase(handle) != 0; }
    void RecordEvent(NativeA32CtrFsEvent event) override { events.push_back(std::move(event)); }

    NativeA32CtrFsConfig config;
    NativeA32CtrFsState state;
    std::map<std::uint32_t, Object> objects;
    std::vector<NativeA32CtrFsEvent> events;
    std::uint32_t next = 0x8001;
};

class FsServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(memory_.MapRegion({"tls", 0x1FF00000, 0x1000, true, false, {}}, nullptr));
        ASSERT_TRUE(memory_.MapRegion({"data", kPath, 0x10000, true, false, {}}, nullptr));
        image_ = temp_.Path() / "romfs.bin";
        const std::string command = std::string(TAVRO_PYTHON3) + " " +
                                    (tavro_test::FixturesDir() / "host" / "make_romfs_image.py").string() + " " +
                                    image_.string() + " 512 3000 100";
        // The RomFS tests compare against this image, so a failed generator run stops the test
        // here.
        ASSERT_EQ(std::system(command.c_str()), 0);
        host_.config.romfs_image_path = image_;
        host_.config.romfs_service_offset = kOffset;
        host_.config.romfs_service_size = kSize;
        // Neither directory is created here: the service has to make the root, which the first
        // test checks after opening an archive.
        host_.config.save_data_root = temp_.Path() / "save" / "root";
    }

    // Stores the words from kCb upwards and picks the handler by session prefix:
    // "client_session:file:" goes to the file handler, anything else to the fs:USER one. At least
    // the header word is required, because words[0] is also put in the event. Words past the end
    // of the list keep whatever the previous exchange left there.
    NativeA32HostResult Fs(std::vector<std::uint32_t> words, std::optional<std::string> session = kFsUser,
                           std::uint32_t handle = 0x5000) {
        for (std::size_t i = 0; i < words.size(); ++i) {
            EXPECT_TRUE(memory_.Write32(kCb + 4 * static_cast<std::uint32_t>(i), words[i]));
        }
        // r[0] carries the handle in and the call status out. Errors reported in r[0] are separate
        // from the result code in reply word 1.
        state_.r[0] = handle;
        NativeA32CtrFsEvent event{0x32, 0x100, 0, false, "SendSyncRequest:fs:USER", words[0]};
        if (session && session->rfind("client_session:file:", 0) == 0) {
            return HandleRomFsRequest(host_, state_, memory_, session, kCb, event);
        }
        return HandleFsRequest(host_, state_, memory_, session, kCb, event);
    }
    std::uint32_t Word(std::uint32_t index) {
        std::uint32_t value = 0;
        EXPECT_TRUE(memory_.Read32(kCb + 4 * index, &value));
        return value;
    }
    std::vector<std::uint32_t> Words(std::uint32_t count) {
        std::vector<std::uint32_t> out;
        for (std::uint32_t i = 0; i < count; ++i) {
            out.push_back(Word(i));
        }
        return out;
    }
    void PutPath(const std::string& text) {
        // The terminating zero is copied too, and the path sizes sent by the callers count it:
        // "/save00.bin" has 11 characters and is sent as 12.
        ASSERT_TRUE(memory_.WriteBytes(kPath, std::span(reinterpret_cast<const std::uint8_t*>(text.c_str()), text.size() + 1)));
    }
    std::uint32_t OpenArchive() {
        // The path descriptor is the size shifted left by 14, plus 2, so one byte gives 0x4002.
        Fs({0x080C00C2, 4, 1, 1, (1u << 14) | 2, kPath});
        EXPECT_EQ(Word(1), 0u);
        return Word(2);
    }
    // OpenFile / CreateFile / DeleteFile on an ASCII path.
    std::uint32_t OpenFile(std::uint32_t archive, const std::string& path, std::uint32_t flags) {
        PutPath(path);
        const std::uint32_t size = static_cast<std::uint32_t>(path.size() + 1);
        // Only the result code is returned. On success the file handle is in word 3 and must be
        // fetched before another request overwrites it.
        Fs({0x080201C2, 0, archive, 0, 3, size, flags, 0, (size << 14) | 2, kPath});
        return Word(1);
    }
    NativeA32HostResult CreateFile(std::uint32_t archive, const std::string& path, std::uint64_t length) {
        PutPath(path);
        const std::uint32_t size = static_cast<std::uint32_t>(path.size() + 1);
        // The 64-bit length travels as a low word followed by a high word. The result code is left
        // in word 1 for the caller to read.
        return Fs({0x08080202, 0, archive, 0, 3, size, 0, static_cast<std::uint32_t>(length),
                   static_cast<std::uint32_t>(length >> 32), (size << 14) | 2, kPath});
    }
    std::uint32_t DeleteFile(std::uint32_t archive, const std::string& path) {
        PutPath(path);
        const std::uint32_t size = static_cast<std::uint32_t>(path.size() + 1);
        Fs({0x08040142, 0, archive, 0, 3, size, (size << 14) | 2, kPath});
        return Word(1);
    }
    std::uint32_t OpenRomFs() {
        // The file path is twelve zero bytes, hence the descriptor 0x30002 (12 << 14, plus 2). The
        // result code is not checked here, so the refusal test can use this helper too.
        ASSERT_TRUE_HELPER(memory_.Fill(kPath, 12, 0));
        Fs({0x08030204, 0, 3, 1, 1, 2, 12, 1, 0, 0x4002, kPath + 64, 0x30002, kPath});
        return Word(3);
    }
    // ASSERT_TRUE returns without a value, so it cannot sit directly in a helper that returns one.
    // A failure is recorded, but only this function is left and the caller carries on.
    static void ASSERT_TRUE_HELPER(bool value) { ASSERT_TRUE(value); }
    NativeA32HostResult FileRead(std::uint32_t handle, const std::string& type, std::uint64_t offset, std::uint32_t size,
                                 std::uint32_t descriptor = 0) {
        // A zero descriptor means "build the matching one": size 64 gives 0x40C. A nonzero value
        // replaces it, which lets a test send a mismatch.
        return Fs({0x080200C2, static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(offset >> 32), size,
                   descriptor ? descriptor : (size << 4) | 0xC, kBuf},
                  type, handle);
    }
    std::vector<std::uint8_t> Guest(std::uint32_t address, std::size_t length) {
        std::vector<std::uint8_t> bytes(length);
        EXPECT_TRUE(memory_.ReadBytes(address, bytes));
        return bytes;
    }
    std::vector<std::uint8_t> Dd(std::uint64_t skip, std::uint64_t count) {
        const fs::path out = temp_.Path() / "dd.bin";
        // A block size of 1 makes skip and count plain byte numbers. Using dd gives expected bytes
        // that do not depend on the code being tested.
        const std::string command = "dd if=" + image_.string() + " of=" + out.string() + " bs=1 skip=" +
                                    std::to_string(skip) + " count=" + std::to_string(count) + " status=none";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return FileBytes(out);
    }

    tavro_test::TempDir temp_;
    fs::path image_;
    FakeHost host_;
    NativeA32Memory memory_;
    tavro::recomp::a32::GuestState state_{};
};

TEST_F(FsServiceTest, ServiceRequestsAndErrorReplies) {
    ASSERT_EQ(Fs({0x08010002, 0x20, 0}).action, kHostActionContinue);
    EXPECT_EQ(Words(2), std::vector<std::uint32_t>({0x08010040, 0}));
    EXPECT_EQ(host_.events.back().name, "SendSyncRequest:fs:USER:Initialize");

    memory_.Write32(kCb + 4, 0);
    memory_.Write32(kCb, 0x11111111);
    Fs({0x08010002, 0x40});
    // A wrong descriptor word is reported through r[0]. Word 0 still holds the request header,
    // where the successful call above put 0x08010040.
    EXPECT_EQ(state_.r[0], 0xD9001830u);
    EXPECT_EQ(Word(0), 0x08010002u);  // no reply written
    Fs({0x08090040, 0});
    // An unsupported command still completes as a call, so r[0] is 0 and the error is in word 1.
    EXPECT_EQ(state_.r[0], 0u);
    EXPECT_EQ(Words(2), std::vector<std::uint32_t>({0x08090040, 0xD8C047F4}));
    EXPECT_EQ(host_.events.back().name, "SendSyncRequest:fs:USER:Unserved:unsupported-fs-command");

    // Opening the same archive twice gives two numbers. Number 1 is used by the requests below and
    // closed once they are done.
    EXPECT_EQ(OpenArchive(), 1u);
    EXPECT_EQ(OpenArchive(), 2u);
    EXPECT_TRUE(fs::is_directory(host_.config.save_data_root));
    Fs({0x080C00C2, 3, 1, 1, (1u << 14) | 2, kPath});
    EXPECT_EQ(Words(4), std::vector<std::uint32_t>({0x080C00C0, 0xE0E046BE, 0, 0}));
    Fs({0x080D0144, 1, 0, 5, 0, 8, 0xA, 0, (8u << 4) | 0xC, kBuf});
    // Filling with 0x77 makes sure the zeros checked below were written by the second request, not
    // left over.
    ASSERT_TRUE(memory_.Fill(kBuf, 8, 0x77));
    Fs({0x080D0144, 1, 0, 5, 0, 8, 0xA, 0, (8u << 4) | 0xC, kBuf});
    EXPECT_EQ(Words(2), std::vector<std::uint32_t>({0x080D0040, 0}));
    EXPECT_EQ(Guest(kBuf, 8), std::vector<std::uint8_t>(8, 0));
    Fs({0x080E0080, 1, 0});
    EXPECT_EQ(Words(2), std::vector<std::uint32_t>({0x080E0040, 0}));
    // Closing again fails with the same code that an unknown archive number gets in the save file
    // test.
    Fs({0x080E0080, 1, 0});
    EXPECT_EQ(Words(2), std::vector<std::uint32_t>({0x080E0040, 0xC8804465}));

    // RomFS refusals.
    ASSERT_TRUE(memory_.Fill(kPath, 12, 0));
    // Turns the first path byte into 1, which is the leading 01 in the event text below. The open
    // is otherwise the one OpenRomFs sends.
    ASSERT_TRUE(memory_.Write32(kPath, 1));
    Fs({0x08030204, 0, 3, 1, 1, 2, 12, 1, 0, 0x4002, kPath + 64, 0x30002, kPath});
    EXPECT_EQ(Words(4), std::vector<std::uint32_t>({0x08030042, 0xE0E046BE, 0x10, 0}));
    EXPECT_NE(host_.events.back().name.find(":OpenFileDirectly:archive=0x00000003:archive_path=empty(type=1,size=1,desc=0x4002)"
                                             ":file_path=type2:010000000000000000000000(type=2,size=c,desc=0x30002):mode=0x1:attrs=0x0"),
              std::string::npos)
        << host_.events.back().name;
    // With no RomFS size configured, even the well-formed open is refused, with a different code
    // from the bad path.
    host_.config.romfs_service_size = 0;
    OpenRomFs();
    EXPECT_EQ(Words(4), std::vector<std::uint32_t>({0x08030042, 0xC8804464, 0x10, 0}));
    // The counter runs over the whole test, so adding or removing a refused request above can
    // change this number.
    EXPECT_EQ(host_.state.fs_unserved_requests, 5u);

    // A command buffer that cannot hold the reply.
    state_.r[0] = 0;
    // 0x1FF00FFC is the last word of the mapped region, which ends at 0x1FF01000, so reply word 1
    // has nowhere to go. The handler is called directly because Fs writes at kCb.
    EXPECT_EQ(HandleFsRequest(host_, state_, memory_, kFsUser, 0x1FF00FFC, {0x32, 0, 0, false, "x", 0x08010002}).action,
              kHostActionFault);
}

TEST_F(FsServiceTest, RomFsReadsEqualTheImageBytes) {
    const std::uint32_t handle = OpenRomFs();
    const std::string romfs = "client_session:file:romfs";
    ASSERT_NE(handle, 0u);
    struct Case {
        std::uint64_t offset;
        std::uint32_t size;
        std::uint32_t expected;
    };
    // Reads are cut at the end of the RomFS: from offset 2996 a request for 16 bytes gets 4.
    // Starting at or past 3000 gives 0 bytes and still succeeds.
    for (const Case& c : std::vector<Case>{{0, 64, 64}, {1000, 500, 500}, {kSize - 4, 16, 4}, {kSize, 16, 0}, {kSize + 99, 8, 0}}) {
        ASSERT_TRUE(memory_.Fill(kBuf, 600, 0xAA));
        FileRead(handle, romfs, c.offset, c.size);
        EXPECT_EQ(Words(5), std::vector<std::uint32_t>({0x08020082, 0, c.expected, (c.size << 4) | 0xC, kBuf}));
        EXPECT_EQ(Guest(kBuf, c.expected), Dd(kOffset + c.offset, c.expected)) << c.offset;
        // The byte just after the expected data must keep its 0xAA fill, which shows that a short
        // read does not write further.
        EXPECT_EQ(Guest(kBuf + c.expected, 1), std::vector<std::uint8_t>{0xAA});
    }
    Fs({0x08040000}, romfs, handle);
    EXPECT_EQ(Words(4), std::vector<std::uint32_t>({0x080400C0, 0, static_cast<std::uint32_t>(kSize), 0}));
    // Writing to RomFS is refused with 0 bytes written. Write descriptors end in 0xA where read
    // descriptors end in 0xC.
    Fs({0x08030102, 0, 0, 4, 0, (4u << 4) | 0xA, kBuf}, romfs, handle);
    EXPECT_EQ(Words(5), std::vector<std::uint32_t>({0x08030082, 0xC92044E6, 0, (4u << 4) | 0xA, kBuf}));
    // A 4-byte read needs descriptor 0x4C, so 0x10A is rejected through r[0].
    FileRead(handle, romfs, 0, 4, 0x10A);
    EXPECT_EQ(state_.r[0], 0xD9001830u);
    Fs({0x08080000}, romfs, handle);
    Fs({0x08080000}, romfs, handle);
    EXPECT_EQ(state_.r[0], 0xC920181Au);
    // 0x7777 is below the first handle the fake host gives out, so it is unknown; the code differs
    // from that of a repeated close.
    FileRead(0x7777, romfs, 0, 4);
    EXPECT_EQ(state_.r[0], 0xD8E007F7u);
}

TEST_F(FsServiceTest, SaveFilesChangeOnDisk) {
    const std::uint32_t archive = OpenArchive();
    const fs::path root = host_.config.save_data_root;
    const std::string save = "client_session:file:savedata";
    CreateFile(archive, "/save00.bin", 10);
    EXPECT_EQ(Words(2), std::vector<std::uint32_t>({0x08080040, 0}));
    EXPECT_EQ(FileBytes(root / "save00.bin"), std::vector<std::uint8_t>(10, 0));
    // The name without a slash means the same file as "/save00.bin", so this create finds it
    // already there. The "./" form opened below reaches it as well.
    CreateFile(archive, "save00.bin", 10);
    EXPECT_EQ(Words(2), std::vector<std::uint32_t>({0x08080040, 0xC82044B4}));
    // All 64 bits are set, which is -1 as a signed length.
    CreateFile(archive, "neg.bin", ~0ull);
    EXPECT_EQ(Words(2), std::vector<std::uint32_t>({0x08080040, 0xE0E046C1}));

    ASSERT_EQ(OpenFile(archive, "./save00.bin", 3), 0u);
    const std::uint32_t handle = Word(3);
    const std::vector<std::uint8_t> data = {9, 8, 7, 6};
    ASSERT_TRUE(memory_.WriteBytes(kBuf, data));
    // The write starts at offset 50 in a 10-byte file. Bytes 10 to 49 must read as zero and the
    // file grows to 54.
    Fs({0x08030102, 50, 0, 4, 0, (4u << 4) | 0xA, kBuf}, save, handle);
    EXPECT_EQ(Words(5), std::vector<std::uint32_t>({0x08030082, 0, 4, (4u << 4) | 0xA, kBuf}));
    std::vector<std::uint8_t> expected(54, 0);
    std::copy(data.begin(), data.end(), expected.begin() + 50);
    EXPECT_EQ(FileBytes(root / "save00.bin"), expected);
    Fs({0x08040000}, save, handle);
    EXPECT_EQ(Words(4), std::vector<std::uint32_t>({0x080400C0, 0, 54, 0}));
    // Only 54 - 48 = 6 bytes remain: two from the zero gap, then the four written.
    FileRead(handle, save, 48, 16);
    EXPECT_EQ(Word(2), 6u);
    EXPECT_EQ(Guest(kBuf, 6), std::vector<std::uint8_t>({0, 0, 9, 8, 7, 6}));
    // Shrinking to 20 bytes drops the data at offset 50 and leaves only zeros.
    Fs({0x08050080, 20, 0}, save, handle);
    EXPECT_EQ(Words(2), std::vector<std::uint32_t>({0x08050040, 0}));
    EXPECT_EQ(FileBytes(root / "save00.bin"), std::vector<std::uint8_t>(20, 0));

    ASSERT_EQ(OpenFile(archive, "read_only.bin", 1), 0xC8804470u);
    EXPECT_EQ(Word(3), 0u);
    // Flags 2 create a missing file, while flags 1 above report it missing and give no handle. The
    // handle obtained here can write but not read.
    ASSERT_EQ(OpenFile(archive, "implied.bin", 2), 0u);
    EXPECT_TRUE(fs::is_regular_file(root / "implied.bin"));
    const std::uint32_t write_only = Word(3);
    FileRead(write_only, save, 0, 4);
    EXPECT_EQ(Words(2), std::vector<std::uint32_t>({0x08020082, 0xC92044E6}));

    fs::create_directory(root / "dir");
    EXPECT_EQ(DeleteFile(archive, "dir"), 0xD9004676u);
    EXPECT_EQ(DeleteFile(archive, "missing.bin"), 0xC8804470u);
    // The file is deleted while write_only is still open; the last request of this test depends on
    // that.
    EXPECT_EQ(DeleteFile(archive, "implied.bin"), 0u);
    EXPECT_FALSE(fs::exists(root / "implied.bin"));
    EXPECT_EQ(DeleteFile(99, "save00.bin"), 0xC8804465u);
    // The deleted file's session now fails its size refresh.
    Fs({0x08040000}, save, write_only);
    EXPECT_EQ(Words(2), std::vector<std::uint32_t>({0x080400C0, 0xD9604400}));
}

TEST_F(FsServiceTest, TraversalNeverTouchesAFileOutsideTheRoot) {
    const std::uint32_t archive = OpenArchive();
    const fs::path root = host_.config.save_data_root;
    const fs::path outside = temp_.Path() / "save";
    // Each temporary stream closes at the end of its statement, so the four bytes are on disk
    // before the first snapshot.
    std::ofstream(outside / "x") << "keep";
    std::ofstream(temp_.Path() / "x") << "keep";
    // The directory must exist, or "link/etc/new.bin" could fail merely for lack of a parent.
    fs::create_directories(temp_.Path() / "etc");
    std::ofstream(temp_.Path() / "outside.bin") << "keep";
    fs::create_symlink(temp_.Path(), root / "link");
    fs::create_symlink(temp_.Path() / "outside.bin", root / "file_link");
    // The target does not exist, so a create that followed this link would make a new file outside
    // the root.
    fs::create_symlink(temp_.Path() / "fresh.bin", root / "dangling");
    // Lists regular files outside the save root as path and size, sorted because directory order
    // is unspecified. The iterator does not follow directory symlinks by default, so "link", which
    // points back to the top, causes no endless walk.
    const auto snapshot = [&] {
        std::vector<std::string> entries;
        for (const auto& entry : fs::recursive_directory_iterator(temp_.Path())) {
            if (entry.path().string().rfind(root.string(), 0) != 0 && entry.is_regular_file()) {
                entries.push_back(entry.path().string() + "=" + std::to_string(entry.file_size()));
            }
        }
        std::sort(entries.begin(), entries.end());
        return entries;
    };
    const auto before = snapshot();
    for (const std::string path : {"../x", "/etc/passwd", "C:x", "a/../../x", "..\\x", "link/x", "link/outside.bin",
                                   "file_link", "dangling", "link/etc/new.bin"}) {
        const std::uint32_t opened = OpenFile(archive, path, 7);
        EXPECT_NE(opened, 0u) << path;
        // Reached only when the expectation above has already failed. EXPECT does not stop the
        // test, so a write is tried through the handle that should not exist.
        if (opened == 0) {
            Fs({0x08030102, 0, 0, 4, 0, (4u << 4) | 0xA, kBuf}, "client_session:file:savedata", Word(3));
        }
        CreateFile(archive, path, 4);
        EXPECT_NE(Word(1), 0u) << path;
        EXPECT_NE(DeleteFile(archive, path), 0u) << path;
    }
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(FileBytes(temp_.Path() / "outside.bin").size(), 4u);
    // is_symlink looks at the link itself, so this shows that the refused delete did not remove
    // it.
    EXPECT_TRUE(fs::is_symlink(root / "file_link"));
    EXPECT_FALSE(fs::exists(temp_.Path() / "fresh.bin"));
}

}  // namespace
}  // namespace TavroNativeGame
