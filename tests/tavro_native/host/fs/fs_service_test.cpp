// The FS service and its file sessions, reached through SendSyncRequest on the real process.

#include <cstdlib>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "tavro_native/host/fs/fs_romfs_backing_file.h"
#include "tavro_native/host/fs/fs_service.h"
#include "tavro_native/host/host_test_support.h"
#include "tavro_test/temp_dir.h"

namespace host_test {
namespace {

namespace fs = std::filesystem;
using TavroNativeGame::kHostActionContinue;
using TavroNativeGame::kHostActionFault;

// The main thread's command buffer; requests are written here and replies overwrite them in place.
constexpr std::uint32_t kCb = kTlsBase + 0x80;
// Paths and transferred data use separate pages, so an argument path survives a read into kBuf.
constexpr std::uint32_t kPath = kDataBase;
constexpr std::uint32_t kBuf = kDataBase + 0x1000;
// Offset and size of the service's part of the image. They must match the 512 and 3000 passed to
// the image script in SetUp.
constexpr std::uint64_t kOffset = 512;
constexpr std::uint64_t kSize = 3000;

std::vector<std::uint8_t> FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Starts a host on a generated RomFS image and a temporary save root. The helpers build command
// words for one request each, and Fs keeps the outcome in last_, so R0 and Word always describe
// the latest request.
class FsServiceTest : public HostFixture {
protected:
    void SetUp() override {
        image_ = temp_.Path() / "romfs.bin";
        const std::string command = std::string(TAVRO_PYTHON3) + " " +
                                    (tavro_test::FixturesDir() / "host" / "make_romfs_image.py").string() + " " +
                                    image_.string() + " 512 3000 100";
        // Without the image no test could run, so a failing script ends the setup at once.
        ASSERT_EQ(std::system(command.c_str()), 0);
        StartFs([](NativeA32CtrHostConfig&) {});
    }

    // A fresh host whose configuration carries the RomFS image and the save root, as changed by `adjust`.
    void StartFs(const std::function<void(NativeA32CtrHostConfig&)>& adjust) {
        NativeA32CtrHostConfig config = DefaultConfig();
        config.romfs_image_path = image_;
        config.romfs_service_offset = kOffset;
        config.romfs_service_size = kSize;
        config.save_data_root = SaveRoot();
        // Runs after the defaults are filled in, so a test can override any of them.
        adjust(config);
        Start(std::move(config));
        // The session handle is created directly, without asking srv: for it. Another StartFs
        // replaces the host, so handles taken before belong to the old one.
        fs_ = host->CreateHandle("client_session:fs:USER");
    }

    // Not created during setup, because opening the save archive is expected to create it. The
    // extra level named save gives the traversal test a parent directory to aim at.
    fs::path SaveRoot() const { return temp_.Path() / "save" / "root"; }

    // SendSyncRequest on `handle` (the fs:USER session by default) with these command words.
    NativeA32HostResult Fs(std::vector<std::uint32_t> words, std::uint32_t handle = 0) {
        // Only the given words are written; later words keep what an earlier request or reply left
        // there.
        for (std::size_t i = 0; i < words.size(); ++i) {
            EXPECT_TRUE(Memory().Write32(kCb + 4 * static_cast<std::uint32_t>(i), words[i]));
        }
        // Handle 0 stands for the fs:USER session, so a file request has to pass its own handle.
        last_ = Svc(0x32, {handle != 0 ? handle : fs_});
        return last_.result;
    }
    std::uint32_t R0() const { return last_.state.r[0]; }
    std::uint32_t Word(std::uint32_t index) { return ReadWord(kCb + 4 * index); }
    std::vector<std::uint32_t> Words(std::uint32_t count) {
        std::vector<std::uint32_t> out;
        for (std::uint32_t i = 0; i < count; ++i) {
            out.push_back(Word(i));
        }
        return out;
    }
    // Includes the terminator, which the size passed along with the path must count too.
    void PutPath(const std::string& text) {
        ASSERT_TRUE(Memory().WriteBytes(
            kPath, std::span(reinterpret_cast<const std::uint8_t*>(text.c_str()), text.size() + 1)));
    }
    // Returns the low word of the 64-bit archive handle; the other helpers send zero as its high
    // word.
    std::uint32_t OpenArchive() {
        Fs({0x080C00C2, 4, 1, 1, (1u << 14) | 2, kPath});
        EXPECT_EQ(Word(1), 0u);
        return Word(2);
    }
    // OpenFile / CreateFile / DeleteFile on an ASCII path.
    std::uint32_t OpenFile(std::uint32_t archive, const std::string& path, std::uint32_t flags) {
        PutPath(path);
        const std::uint32_t size = static_cast<std::uint32_t>(path.size() + 1);
        // Header 0x080201C2 stands for seven plain words and two translated ones. The archive
        // handle takes two words, 3 is the ASCII path type, and the size appears again in the
        // descriptor.
        Fs({0x080201C2, 0, archive, 0, 3, size, flags, 0, (size << 14) | 2, kPath});
        // Returns the result code. On success the file handle is in word 3 and must be fetched
        // before the next request overwrites it.
        return Word(1);
    }
    // Returns the host result, so the caller reads the code from Word(1). The 64-bit length goes
    // out as two words, low half first.
    NativeA32HostResult CreateFile(std::uint32_t archive, const std::string& path, std::uint64_t length) {
        PutPath(path);
        const std::uint32_t size = static_cast<std::uint32_t>(path.size() + 1);
        return Fs({0x08080202, 0, archive, 0, 3, size, 0, static_cast<std::uint32_t>(length),
                   static_cast<std::uint32_t>(length >> 32), (size << 14) | 2, kPath});
    }
    // Returns the result code from word 1, where zero means deleted.
    std::uint32_t DeleteFile(std::uint32_t archive, const std::string& path) {
        PutPath(path);
        const std::uint32_t size = static_cast<std::uint32_t>(path.size() + 1);
        Fs({0x08040142, 0, archive, 0, 3, size, (size << 14) | 2, kPath});
        return Word(1);
    }
    std::uint32_t OpenRomFs() {
        // The RomFS is selected by a file path of 12 zero bytes; another value there is refused.
        EXPECT_TRUE(Memory().Fill(kPath, 12, 0));
        // Opens in one request without an archive handle. The descriptors follow from the sizes:
        // (1 << 14) | 2 = 0x4002 for the archive path and (12 << 14) | 2 = 0x30002 for the file
        // path.
        Fs({0x08030204, 0, 3, 1, 1, 2, 12, 1, 0, 0x4002, kPath + 64, 0x30002, kPath});
        return Word(3);
    }
    // A descriptor of 0 means one that fits the size, for example (64 << 4) | 0xC = 0x40C for 64
    // bytes. Passing another lets a test send one that disagrees.
    NativeA32HostResult FileRead(std::uint32_t handle, std::uint64_t offset, std::uint32_t size,
                                 std::uint32_t descriptor = 0) {
        return Fs({0x080200C2, static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(offset >> 32), size,
                   descriptor ? descriptor : (size << 4) | 0xC, kBuf},
                  handle);
    }
    std::vector<std::uint8_t> Guest(std::uint32_t address, std::size_t length) {
        std::vector<std::uint8_t> bytes(length);
        EXPECT_TRUE(Memory().ReadBytes(address, bytes));
        return bytes;
    }
    // Counts from the start of the image file, so callers add kOffset to reach the RomFS data.
    std::vector<std::uint8_t> ImageBytes(std::uint64_t skip, std::uint64_t count) {
        std::vector<std::uint8_t> all = FileBytes(image_);
        EXPECT_LE(skip + count, all.size());
        const auto first = all.begin() + static_cast<std::ptrdiff_t>(skip);
        return {first, first + static_cast<std::ptrdiff_t>(count)};
    }

    tavro_test::TempDir temp_;
    fs::path image_;
    // Handle of the current fs:USER session, renewed by every StartFs.
    std::uint32_t fs_ = 0;
    Outcome last_;
};

// Walks through the two ways an error comes back: some codes go into r0 and leave the command
// buffer alone, others leave r0 at zero and arrive in word 1 of a reply.
TEST_F(FsServiceTest, ServiceRequestsAndErrorReplies) {
    // Unserved requests are logged to stderr, so the capture must start before the first request.
    testing::internal::CaptureStderr();
    ASSERT_EQ(Fs({0x08010002, 0x20, 0}).action, kHostActionContinue);
    EXPECT_EQ(Words(2), std::vector<std::uint32_t>({0x08010040, 0}));
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:fs:USER:Initialize");
    EXPECT_TRUE(LastEvent().handled);

    ASSERT_TRUE(Memory().Write32(kCb + 4, 0));
    Fs({0x08010002, 0x40});
    EXPECT_EQ(R0(), 0xD9001830u);
    EXPECT_EQ(Word(0), 0x08010002u);  // no reply written
    ASSERT_EQ(Fs({0x08090040, 0}).action, kHostActionContinue);
    // The svc itself succeeded, so a guest that checks only r0 would miss this error.
    EXPECT_EQ(R0(), 0u);
    EXPECT_EQ(Words(2), std::vector<std::uint32_t>({0x08090040, 0xD8C047F4}));
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:fs:USER:Unserved:unsupported-fs-command");
    EXPECT_EQ(LastEvent().detail, 0xD8C047F4u);

    EXPECT_EQ(OpenArchive(), 1u);
    // Opening the same archive again gives a new handle, counted up from 1.
    EXPECT_EQ(OpenArchive(), 2u);
    EXPECT_TRUE(fs::is_directory(SaveRoot()));
    ASSERT_EQ(host->FsState().archives.size(), 2u);
    EXPECT_EQ(host->FsState().archives[1], (TavroNativeGame::ArchiveRecord{2, 4, SaveRoot()}));
    EXPECT_EQ(host->FsState().next_archive_handle, 3u);
    Fs({0x080C00C2, 3, 1, 1, (1u << 14) | 2, kPath});
    EXPECT_EQ(Words(4), std::vector<std::uint32_t>({0x080C00C0, 0xE0E046BE, 0, 0}));
    // Filled with 0x77 so that the zeros checked below can only come from the service.
    ASSERT_TRUE(Memory().Fill(kBuf, 8, 0x77));
    Fs({0x080D0144, 1, 0, 5, 0, 8, 0xA, 0, (8u << 4) | 0xC, kBuf});
    EXPECT_EQ(Words(2), std::vector<std::uint32_t>({0x080D0040, 0}));
    EXPECT_EQ(Guest(kBuf, 8), std::vector<std::uint8_t>(8, 0));
    Fs({0x080E0080, 1, 0});
    EXPECT_EQ(Words(2), std::vector<std::uint32_t>({0x080E0040, 0}));
    // The first close used the handle up, so closing it again fails.
    Fs({0x080E0080, 1, 0});
    EXPECT_EQ(Words(2), std::vector<std::uint32_t>({0x080E0040, 0xC8804465}));

    // RomFS refusals.
    ASSERT_TRUE(Memory().Fill(kPath, 12, 0));
    // Turns the first word of the file path into 1. The event name shows the path bytes in memory
    // order, hence 01000000 at its start.
    ASSERT_TRUE(Memory().Write32(kPath, 1));
    Fs({0x08030204, 0, 3, 1, 1, 2, 12, 1, 0, 0x4002, kPath + 64, 0x30002, kPath});
    EXPECT_EQ(Words(4), std::vector<std::uint32_t>({0x08030042, 0xE0E046BE, 0x10, 0}));
    EXPECT_NE(LastEvent().name.find(":OpenFileDirectly:archive=0x00000003:archive_path=empty(type=1,size=1,desc=0x4002)"
                                    ":file_path=type2:010000000000000000000000(type=2,size=c,desc=0x30002)"
                                    ":mode=0x1:attrs=0x0"),
              std::string::npos)
        << LastEvent().name;
    EXPECT_EQ(host->RuntimeProfile().fs_unserved_requests, 4u);

    // A command buffer that cannot hold the reply.
    ASSERT_TRUE(Memory().Write32(kTlsBase + kTlsSize - 4, 0x08010002));
    // Moves the thread pointer so that the command buffer begins in the last word of the TLS
    // region. The header can still be read but a second reply word has no room, so the request
    // becomes a host fault instead of a guest error.
    const Outcome edge = Svc(0x32, {fs_}, 0, kTlsBase + kTlsSize - 4 - 0x80);
    EXPECT_EQ(edge.result.action, kHostActionFault);
    EXPECT_EQ(edge.result.error, "FS reply command buffer is not writable");

    // A service size of zero stands for a title without RomFS, and opening it must fail with an
    // ordinary reply.
    StartFs([](NativeA32CtrHostConfig& config) { config.romfs_service_size = 0; });
    OpenRomFs();
    EXPECT_EQ(Words(4), std::vector<std::uint32_t>({0x08030042, 0xC8804464, 0x10, 0}));
    // The new host starts its own count, so only the failed open is in it.
    EXPECT_EQ(host->RuntimeProfile().fs_unserved_requests, 1u);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("CORVANE_FS_REQUEST_UNSERVED count=1 session=client_session:fs:USER header=0x8030204 "
                       "handle=0x"),
              std::string::npos)
        << log;
    // FS failures have their own report line and must not appear in the general one as well.
    EXPECT_EQ(log.find("CORVANE_HOST_REQUEST_UNSERVED"), std::string::npos) << log;
}

// Reads are compared with the image file itself, including reads that reach or start behind the
// end of the RomFS.
TEST_F(FsServiceTest, RomFsReadsEqualTheImageBytes) {
    StartFs([](NativeA32CtrHostConfig& config) { config.profile_a32_runtime = true; });
    const std::uint32_t handle = OpenRomFs();
    ASSERT_TRUE(host->IsHandleType(handle, "client_session:file:romfs"));
    // The reference outlives the Close request further down, because that request drops romfs_file
    // but leaves the handle and its object in place.
    const auto& object = *host->LookupHandle(handle)->object;
    EXPECT_EQ(object.file_path, image_);
    EXPECT_EQ(object.file_offset, kOffset);
    EXPECT_EQ(object.file_size, kSize);
    ASSERT_NE(object.romfs_file, nullptr);
    EXPECT_EQ(object.romfs_file->Path(), image_);
    struct Case {
        std::uint64_t offset;
        std::uint32_t size;
        std::uint32_t expected;
    };
    // The fourth entry and the fifth start at or behind the end and succeed with zero bytes. The
    // third starts four bytes before the end, so 16 requested bytes shrink to 4.
    const std::vector<Case> cases = {{0, 64, 64}, {1000, 500, 500}, {kSize - 4, 16, 4}, {kSize, 16, 0},
                                     {kSize + 99, 8, 0}};
    for (const Case& c : cases) {
        // The pattern covers more than the largest read of 500 bytes, so the byte behind the data
        // shows whether a read wrote too far.
        ASSERT_TRUE(Memory().Fill(kBuf, 600, 0xAA));
        FileRead(handle, c.offset, c.size);
        // Word 2 holds the bytes really read, while the descriptor still carries the requested
        // size.
        EXPECT_EQ(Words(5), std::vector<std::uint32_t>({0x08020082, 0, c.expected, (c.size << 4) | 0xC, kBuf}));
        EXPECT_EQ(Guest(kBuf, c.expected), ImageBytes(kOffset + c.offset, c.expected)) << c.offset;
        EXPECT_EQ(Guest(kBuf + c.expected, 1), std::vector<std::uint8_t>{0xAA});
    }
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:file:romfs:Read");
    const TavroNativeGame::NativeA32CtrHostRuntimeProfile profile = host->RuntimeProfile();
    // All five reads share the stream opened by the first one.
    EXPECT_EQ(profile.romfs_stream_opens, 1u);
    // Reads that return nothing are counted as calls but add no bytes.
    EXPECT_EQ(profile.romfs_read_calls, cases.size());
    EXPECT_EQ(profile.romfs_read_bytes, 64u + 500u + 4u);

    testing::internal::CaptureStderr();
    Fs({0x08040000}, handle);
    EXPECT_EQ(Words(4), std::vector<std::uint32_t>({0x080400C0, 0, static_cast<std::uint32_t>(kSize), 0}));
    // The RomFS cannot be written. The refusal still returns the buffer descriptor and address,
    // with a count of zero.
    Fs({0x08030102, 0, 0, 4, 0, (4u << 4) | 0xA, kBuf}, handle);
    EXPECT_EQ(Words(5), std::vector<std::uint32_t>({0x08030082, 0xC92044E6, 0, (4u << 4) | 0xA, kBuf}));
    // 0x10A describes 16 bytes of kind 0xA, where this read of 4 bytes needs kind 0xC, so the
    // request is rejected in r0.
    FileRead(handle, 0, 4, 0x10A);
    EXPECT_EQ(R0(), 0xD9001830u);
    Fs({0x08080000}, handle);
    EXPECT_EQ(R0(), 0u);
    EXPECT_EQ(object.romfs_file, nullptr);
    // The handle still exists, but its file is gone, so a second close is an error.
    Fs({0x08080000}, handle);
    EXPECT_EQ(R0(), 0xC920181Au);
    // A file session object without a file behind it.
    FileRead(host->CreateHandle("client_session:file:romfs"), 0, 4);
    EXPECT_EQ(R0(), 0xD8E007F7u);
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:file:romfs:Unserved:invalid-file-handle");
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("CORVANE_HOST_REQUEST_UNSERVED"), std::string::npos);
}

// The file data lands on top of the request. The service has to keep the descriptor and address
// before copying, or the reply would be built from image bytes.
TEST_F(FsServiceTest, ReadIntoTheCommandBufferRepliesWithTheRequestsOwnWords) {
    const std::uint32_t handle = OpenRomFs();
    const std::uint32_t descriptor = (32u << 4) | 0xC;
    Fs({0x080200C2, 0, 0, 32, descriptor, kCb}, handle);  // the guest buffer is the command buffer itself
    EXPECT_EQ(Words(5), std::vector<std::uint32_t>({0x08020082, 0, 32, descriptor, kCb}));
    const std::vector<std::uint8_t> image = ImageBytes(kOffset, 32);
    // The five reply words cover the first 20 bytes of the data; the last 12 bytes keep the image
    // content.
    EXPECT_EQ(Guest(kCb + 20, 12), std::vector<std::uint8_t>(image.begin() + 20, image.end()));
}

// Follows one save file through create, write, size, read, resize and delete, and compares the
// file on disk after each change.
TEST_F(FsServiceTest, SaveFilesChangeOnDisk) {
    testing::internal::CaptureStderr();
    const std::uint32_t archive = OpenArchive();
    const fs::path root = SaveRoot();
    CreateFile(archive, "/save00.bin", 10);
    EXPECT_EQ(Words(2), std::vector<std::uint32_t>({0x08080040, 0}));
    EXPECT_EQ(FileBytes(root / "save00.bin"), std::vector<std::uint8_t>(10, 0));
    // Creating a file that exists is refused and does not reset it.
    CreateFile(archive, "save00.bin", 10);
    EXPECT_EQ(Words(2), std::vector<std::uint32_t>({0x08080040, 0xC82044B4}));
    // The largest 64-bit length must be refused before the host tries to allocate it.
    CreateFile(archive, "neg.bin", ~0ull);
    EXPECT_EQ(Words(2), std::vector<std::uint32_t>({0x08080040, 0xE0E046C1}));

    // Flag bit 0 allows reading and bit 1 writing. The path has another spelling than at creation
    // and must lead to the same file.
    ASSERT_EQ(OpenFile(archive, "./save00.bin", 3), 0u);
    const std::uint32_t handle = Word(3);
    ASSERT_TRUE(host->IsHandleType(handle, "client_session:file:savedata"));
    EXPECT_EQ(host->LookupHandle(handle)->object->file_path, root / "save00.bin");
    const std::vector<std::uint8_t> data = {9, 8, 7, 6};
    ASSERT_TRUE(Memory().WriteBytes(kBuf, data));
    // Starts 40 bytes behind the end of the 10-byte file, so the file grows to 54 bytes with zeros
    // in between.
    Fs({0x08030102, 50, 0, 4, 0, (4u << 4) | 0xA, kBuf}, handle);
    EXPECT_EQ(Words(5), std::vector<std::uint32_t>({0x08030082, 0, 4, (4u << 4) | 0xA, kBuf}));
    std::vector<std::uint8_t> expected(54, 0);
    std::copy(data.begin(), data.end(), expected.begin() + 50);
    EXPECT_EQ(FileBytes(root / "save00.bin"), expected);
    Fs({0x08040000}, handle);
    EXPECT_EQ(Words(4), std::vector<std::uint32_t>({0x080400C0, 0, 54, 0}));
    FileRead(handle, 48, 16);
    EXPECT_EQ(Word(2), 6u);
    EXPECT_EQ(Guest(kBuf, 6), std::vector<std::uint8_t>({0, 0, 9, 8, 7, 6}));
    Fs({0x08050080, 20, 0}, handle);
    EXPECT_EQ(Words(2), std::vector<std::uint32_t>({0x08050040, 0}));
    // The data began at offset 50, so cutting the file to 20 bytes leaves only zeros.
    EXPECT_EQ(FileBytes(root / "save00.bin"), std::vector<std::uint8_t>(20, 0));

    // Opening for reading alone does not create a missing file, and the handle in the reply is
    // zero.
    ASSERT_EQ(OpenFile(archive, "read_only.bin", 1), 0xC8804470u);
    EXPECT_EQ(Word(3), 0u);
    // Opening for writing creates the missing file even without the create flag.
    ASSERT_EQ(OpenFile(archive, "implied.bin", 2), 0u);
    EXPECT_TRUE(fs::is_regular_file(root / "implied.bin"));
    const std::uint32_t write_only = Word(3);
    // This session was opened for writing only, so the read is refused in word 1.
    FileRead(write_only, 0, 4);
    EXPECT_EQ(Words(2), std::vector<std::uint32_t>({0x08020082, 0xC92044E6}));

    fs::create_directory(root / "dir");
    // DeleteFile must not remove a directory, even an empty one.
    EXPECT_EQ(DeleteFile(archive, "dir"), 0xD9004676u);
    EXPECT_EQ(DeleteFile(archive, "missing.bin"), 0xC8804470u);
    // The file can be deleted while the session opened above still refers to it.
    EXPECT_EQ(DeleteFile(archive, "implied.bin"), 0u);
    EXPECT_FALSE(fs::exists(root / "implied.bin"));
    // No archive has handle 99, so the request fails before the path matters.
    EXPECT_EQ(DeleteFile(99, "save00.bin"), 0xC8804465u);
    // The deleted file's session now fails its size refresh.
    Fs({0x08040000}, write_only);
    EXPECT_EQ(Words(2), std::vector<std::uint32_t>({0x080400C0, 0xD9604400}));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("path=\"" + (root / "implied.bin").generic_string() +
                                                          "\""),
              std::string::npos);
}

TEST_F(FsServiceTest, UnservedReportWritesAHostPathWithForwardSlashes) {
    // A host path written with backslashes (a Windows path, or a file name holding one) is reported
    // with forward slashes, and the session's size goes with it.
    fs::create_directories(SaveRoot());
    const fs::path file = SaveRoot() / "dir\\save00.bin";
    std::ofstream(file, std::ios::binary) << "0123456789";
    // The object is built by hand, because a path sent by the guest would have its backslash
    // turned into a separator while it is decoded.
    auto object = std::make_shared<TavroNativeGame::NativeA32CtrKernelObject>();
    object->type = "client_session:file:savedata";
    object->file_path = file;
    object->file_open_mode = 3;
    const std::uint32_t handle = host->CreateHandle(object);
    testing::internal::CaptureStderr();
    // The command id is unknown to file sessions, which forces an unserved report for this object.
    Fs({0x08FF0000}, handle);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Words(2), std::vector<std::uint32_t>({0x08FF0040, 0xD8C047F4}));
    const std::string reported = (SaveRoot() / "dir/save00.bin").string();
    // The size of 10 is that of the ten characters written above, so the report looks the file up
    // itself.
    EXPECT_NE(log.find(" path=\"" + reported + "\" offset=0 length=0 size=10 result=0xd8c047f4 "
                       "reason=unsupported-file-command "),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find('\\'), std::string::npos) << log;
}

// Tries to open, create and delete through each escaping path, then compares all regular files
// outside the save root with a snapshot taken before.
TEST_F(FsServiceTest, TraversalNeverTouchesAFileOutsideTheRoot) {
    testing::internal::CaptureStderr();
    const std::uint32_t archive = OpenArchive();
    const fs::path root = SaveRoot();
    const fs::path outside = temp_.Path() / "save";
    // Places files where the paths would land if they were followed: ../x meets this one, link/x
    // the one in the temporary directory.
    std::ofstream(outside / "x") << "keep";
    std::ofstream(temp_.Path() / "x") << "keep";
    fs::create_directories(temp_.Path() / "etc");
    std::ofstream(temp_.Path() / "outside.bin") << "keep";
    fs::create_symlink(temp_.Path(), root / "link");
    fs::create_symlink(temp_.Path() / "outside.bin", root / "file_link");
    fs::create_symlink(temp_.Path() / "fresh.bin", root / "dangling");
    // The iterator does not follow directory links, so the link back to the temporary directory
    // causes no loop. Entries below the root are left out by their path prefix.
    const auto snapshot = [&] {
        std::vector<std::string> entries;
        for (const auto& entry : fs::recursive_directory_iterator(temp_.Path())) {
            if (entry.path().string().rfind(root.string(), 0) != 0 && entry.is_regular_file()) {
                entries.push_back(entry.path().string() + "=" + std::to_string(entry.file_size()));
            }
        }
        // The order of directory iteration is unspecified, so the list is sorted before it is
        // compared.
        std::sort(entries.begin(), entries.end());
        return entries;
    };
    const auto before = snapshot();
    // The leading slash of /etc/passwd is dropped, so it means a file below the save root. It
    // fails too, because no such directory exists there.
    for (const std::string path : {"../x", "/etc/passwd", "C:x", "a/../../x", "..\\x", "link/x", "link/outside.bin",
                                   "file_link", "dangling", "link/etc/new.bin"}) {
        // Flags 7 ask for reading, writing and creating, so an absent file alone is no reason to
        // fail.
        const std::uint32_t opened = OpenFile(archive, path, 7);
        EXPECT_NE(opened, 0u) << path;
        if (opened == 0) {
            Fs({0x08030102, 0, 0, 4, 0, (4u << 4) | 0xA, kBuf}, Word(3));
        }
        CreateFile(archive, path, 4);
        EXPECT_NE(Word(1), 0u) << path;
        EXPECT_NE(DeleteFile(archive, path), 0u) << path;
    }
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(FileBytes(temp_.Path() / "outside.bin").size(), 4u);
    // Deleting through the link must remove neither the link nor the file it names.
    EXPECT_TRUE(fs::is_symlink(root / "file_link"));
    // A create that followed the dangling link would have made this file.
    EXPECT_FALSE(fs::exists(temp_.Path() / "fresh.bin"));
    testing::internal::GetCapturedStderr();
}

// The title's own sequence, run by a guest thread of the process: the FS session from srv:, a save
// file created and written, the RomFS opened and read; every request is served.
TEST_F(FsServiceTest, GuestThreadSavesAndReadsTheRomFsThroughTheProcess) {
    constexpr std::uint32_t kPortName = kDataBase + 0x800;
    constexpr std::uint32_t kRomFsTarget = kBuf + 0x100;
    const std::vector<std::uint8_t> data = {'s', 'a', 'v', 'e', 0, 1, 2, 3};
    ASSERT_TRUE(Memory().WriteBytes(kPortName, std::vector<std::uint8_t>{'s', 'r', 'v', ':', 0}));
    ASSERT_TRUE(Memory().WriteBytes(kBuf, data));
    PutPath("/save00.bin");
    // Eleven characters and the terminator.
    const std::uint32_t path_size = 12;

    // The script steps capture these by reference and fill them while the guest thread runs, so
    // they must live until RunUntilWait returns.
    std::uint32_t fs = 0;
    std::uint32_t file = 0;
    bool finished = false;
    // Each step first checks the previous request's answer (r0 and the result word), then sets up its own.
    const auto request = [&](std::vector<std::uint32_t> words, const std::function<std::uint32_t()>& handle) {
        // The words and the handle callback are captured by value, because the step runs long
        // after this call has returned.
        return Step{0x32, [this, words, handle](GuestState& s) {
                        EXPECT_EQ(s.r[0], 0u) << "before " << std::hex << words[0];
                        EXPECT_EQ(ReadWord(s.thread_pointer + 0x84), 0u) << "before " << std::hex << words[0];
                        // Must come before the words are written: the callback may read the handle
                        // from the previous reply, which lies in the same command buffer.
                        const std::uint32_t session = handle();
                        for (std::size_t i = 0; i < words.size(); ++i) {
                            EXPECT_TRUE(Memory().Write32(s.thread_pointer + 0x80 + 4 * static_cast<std::uint32_t>(i),
                                                         words[i]));
                        }
                        s.r[0] = session;
                    }};
    };
    const auto reply_word = [this](std::uint32_t index) { return ReadWord(kCb + 4 * index); };
    std::uint32_t srv = 0;
    Script(kCodeBase,
           {
               {0x2D, [&](GuestState& s) { s.r[1] = kPortName; }},
               {0x32,
                [&](GuestState& s) {
                    // The connect call returns the srv: session in r1.
                    srv = s.r[1];
                    WriteWords(kCb, {0x00050100, 0x553A7366, 0x00524553, 7});  // "fs:USER"
                    s.r[0] = srv;
                }},
               request({0x08010002, 0x20, 0}, [&] { return fs = reply_word(3); }),
               request({0x080C00C2, 4, 1, 1, (1u << 14) | 2, kPath}, [&] { return fs; }),
               {0x32,
                [&](GuestState& s) {
                    EXPECT_EQ(reply_word(1), 0u);
                    // The archive handle is known only at run time, so this request is built
                    // inside the step. Both halves are read before the new words overwrite them.
                    const std::uint32_t low = reply_word(2);
                    const std::uint32_t high = reply_word(3);
                    WriteWords(kCb, {0x080201C2, 0, low, high, 3, path_size, 7, 0, (path_size << 14) | 2, kPath});
                    s.r[0] = fs;
                }},
               request({0x08030102, 0, 0, static_cast<std::uint32_t>(data.size()), 0,
                        (static_cast<std::uint32_t>(data.size()) << 4) | 0xA, kBuf},
                       [&] { return file = reply_word(3); }),
               request({0x08080000}, [&] { return file; }),
               {0x23, [&](GuestState& s) { s.r[0] = file; }},
               {0x32,
                [&](GuestState& s) {
                    // CloseHandle answers in r0 and writes no reply, so only the register is
                    // checked here.
                    EXPECT_EQ(s.r[0], 0u);
                    ASSERT_TRUE(Memory().Fill(kPath + 0x100, 12, 0));
                    // Uses its own path area at kPath + 0x100, apart from the save file path.
                    WriteWords(kCb, {0x08030204, 0, 3, 1, 1, 2, 12, 1, 0, 0x4002, kPath + 0x140, 0x30002,
                                     kPath + 0x100});
                    s.r[0] = fs;
                }},
               request({0x080200C2, 100, 0, 64, (64u << 4) | 0xC, kRomFsTarget}, [&] { return reply_word(3); }),
               {0x0A,
                [&](GuestState& s) {
                    EXPECT_EQ(s.r[0], 0u);
                    // All 64 bytes fit, since 100 + 64 is well below kSize.
                    EXPECT_EQ(reply_word(2), 64u);
                    // Set only in the last step, so the check after the run proves that the thread
                    // got through the whole script.
                    finished = true;
                    // A sleep time with both halves all ones keeps the thread waiting, which lets
                    // RunUntilWait return.
                    s.r[0] = s.r[1] = 0xFFFFFFFF;
                }},
           });
    testing::internal::CaptureStderr();
    RunUntilWait();
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(finished);
    EXPECT_EQ(log.find("CORVANE_HOST_REQUEST_UNSERVED"), std::string::npos) << log;
    EXPECT_EQ(log.find("CORVANE_FS_REQUEST_UNSERVED"), std::string::npos) << log;
    EXPECT_EQ(host->RuntimeProfile().fs_unserved_requests, 0u);

    EXPECT_EQ(FileBytes(SaveRoot() / "save00.bin"), data);
    EXPECT_EQ(Guest(kRomFsTarget, 64), ImageBytes(kOffset + 100, 64));
    // The guest closed the handle itself, so the table no longer knows it.
    EXPECT_EQ(host->LookupHandle(file), nullptr);
    std::vector<std::string> names;
    for (const auto& event : host->SvcEvents()) {
        EXPECT_TRUE(event.handled) << event.name;
        names.push_back(event.name);
    }
    const std::vector<std::string> expected = {
        "ConnectToPort:srv:",
        "SendSyncRequest:srv::GetServiceHandle:fs:USER",
        "SendSyncRequest:fs:USER:Initialize",
        "SendSyncRequest:fs:USER:OpenArchive:SaveData",
        "SendSyncRequest:fs:USER:OpenFile:char:/save00.bin:mode=0x7:attrs=0x0",
        "SendSyncRequest:file:savedata:Write",
        "SendSyncRequest:file:savedata:Close",
        "CloseHandle",
        "SendSyncRequest:fs:USER:OpenFileDirectly:archive=0x00000003:archive_path=empty(type=1,size=1,desc=0x4002)"
        ":file_path=type2:000000000000000000000000(type=2,size=c,desc=0x30002):mode=0x1:attrs=0x0",
        "SendSyncRequest:file:romfs:Read",
    };
    // Guards the slice below, which would run past the end of a shorter list. Later events, such
    // as the final wait, are allowed and not compared.
    ASSERT_GE(names.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(expected.size())),
              expected);
}

}  // namespace
}  // namespace host_test
