/*
 * Exercises the host file layer below the FS service. The save file functions take a path on every
 * call and work directly on disk, so each step can be checked by reading the file back.
 * RomFsBackingFile instead opens its image on the first read and keeps the stream for later ones.
 * Both report failure through their return value.
 */
#include "tavro_native/host/fs/fs_romfs_backing_file.h"
#include "tavro_native/host/fs/fs_save_file.h"

#include <fstream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "tavro_test/temp_dir.h"

namespace TavroNativeGame {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened yields an empty vector, the same as an empty file.
std::vector<std::uint8_t> FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One file goes through all operations, so each expected size builds on the step before: 10, then
// 54, then 52.
TEST(SaveFile, CreateWriteResizeAndReadChangeTheHostFileInPlace) {
    tavro_test::TempDir temp;
    const fs::path file = temp.Path() / "save00.bin";
    std::string error;
    ASSERT_TRUE(CreateSaveFile(file, 10, &error)) << error;
    EXPECT_EQ(FileBytes(file), std::vector<std::uint8_t>(10, 0));

    const std::vector<std::uint8_t> data = {1, 2, 3, 4};
    // Writing four bytes at offset 50 of a 10-byte file extends it to 54, and the gap from 10 to
    // 49 reads as zeros.
    ASSERT_TRUE(WriteSaveFile(file, 50, data, &error)) << error;
    std::vector<std::uint8_t> expected(54, 0);
    std::copy(data.begin(), data.end(), expected.begin() + 50);
    EXPECT_EQ(FileBytes(file), expected);
    std::uint64_t size = 0;
    ASSERT_TRUE(SaveFileSize(file, &size, &error));
    EXPECT_EQ(size, 54u);

    std::vector<std::uint8_t> buffer(16, 0xEE);
    std::uint64_t count = 0;
    // Only 54 - 48 = 6 bytes remain, so a shorter read succeeds and reports the real count.
    ASSERT_TRUE(ReadSaveFile(file, 48, buffer, &count, &error)) << error;
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + 6), std::vector<std::uint8_t>({0, 0, 1, 2, 3, 4}));
    // Reading behind the end is a success with a count of zero.
    ASSERT_TRUE(ReadSaveFile(file, 200, buffer, &count, &error));
    EXPECT_EQ(count, 0u);

    ASSERT_TRUE(ResizeSaveFile(file, 52, &error));
    EXPECT_EQ(FileBytes(file).size(), 52u);
    // An existing file must keep its content; only a missing one is created.
    ASSERT_TRUE(EnsureSaveFile(file, &error));
    EXPECT_EQ(FileBytes(file).size(), 52u);
}

TEST(SaveFile, HostFailuresAreReportedNotSwallowed) {
    tavro_test::TempDir temp;
    std::string error;
    const std::vector<std::uint8_t> data = {1};
    // Writing does not create the file; that is left to CreateSaveFile and EnsureSaveFile.
    EXPECT_FALSE(WriteSaveFile(temp.Path() / "missing.bin", 0, data, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(CreateSaveFile(temp.Path() / "no_dir" / "x.bin", 4, nullptr));
    EXPECT_FALSE(EnsureSaveFile(temp.Path() / "no_dir" / "x.bin", nullptr));
    std::uint64_t size = 0;
    EXPECT_FALSE(SaveFileSize(temp.Path() / "missing.bin", &size, nullptr));
    EXPECT_FALSE(ResizeSaveFile(temp.Path() / "missing.bin", 4, nullptr));
    // Starts at 7 so that the zero checked below shows the count is reset on failure.
    std::uint64_t count = 7;
    std::vector<std::uint8_t> buffer(4);
    EXPECT_FALSE(ReadSaveFile(temp.Path() / "missing.bin", 0, buffer, &count, nullptr));
    EXPECT_EQ(count, 0u);
    // The device exists on Linux only, so the step is skipped elsewhere.
    if (fs::exists("/dev/full")) {
        // A device that accepts the open but refuses every byte: the write must fail.
        EXPECT_FALSE(WriteSaveFile("/dev/full", 0, std::vector<std::uint8_t>(8192, 1), &error));
    }
}

TEST(RomFsBackingFileTest, ReadsExactBytesAndOpensOnce) {
    tavro_test::TempDir temp;
    const fs::path image = temp.Path() / "romfs.bin";
    std::vector<std::uint8_t> bytes(300);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7);
    }
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // the first read.
    std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 300);

    RomFsBackingFile file(image);
    std::vector<std::uint8_t> out(20);
    bool opened = false;
    // The image is opened by this first read and not by the constructor, which is why opened
    // becomes true here and false on the next read.
    ASSERT_TRUE(file.Read(100, out, &opened));
    EXPECT_TRUE(opened);
    EXPECT_EQ(out, std::vector<std::uint8_t>(bytes.begin() + 100, bytes.begin() + 120));
    ASSERT_TRUE(file.Read(280, out, &opened));
    EXPECT_FALSE(opened);
    // 290 + 20 passes the end at 300. Unlike ReadSaveFile, this class treats a short read as a
    // failure.
    EXPECT_FALSE(file.Read(290, out, &opened));
    EXPECT_TRUE(file.Read(290, std::span<std::uint8_t>(), &opened));
    // An offset of 2^63 does not fit a signed 64-bit stream position and must fail.
    EXPECT_FALSE(file.Read(1ull << 63, out, nullptr));
    // A failed read leaves the stream usable.
    ASSERT_TRUE(file.Read(0, out, nullptr));
    EXPECT_EQ(out, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 20));

    RomFsBackingFile missing(temp.Path() / "none.bin");
    EXPECT_FALSE(missing.Read(0, out, &opened));
    EXPECT_FALSE(opened);
}

}  // namespace
}  // namespace TavroNativeGame
