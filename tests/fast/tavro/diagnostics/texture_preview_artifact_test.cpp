/*
 * Checks a bitmap encoder, a writer that puts its bytes on disk, and an exporter that chooses the
 * file name and folder. The encoder tests compare exact bytes, and the writer test also has the
 * `file` command and Python read the result back. Failure tests look at the return value, the
 * error text and what is left in a temporary folder. The exporter takes its folder from an
 * environment variable, so its fixture sets that variable before each test and removes it
 * afterwards.
 */
#include "fast/tavro/diagnostics/texture_preview_artifact.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tavro_test/temp_dir.h"

namespace Fast::Tavro {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened yields an empty vector, so a missing file shows up as a size or
// content mismatch in the caller.
std::vector<std::uint8_t> ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Reads four bytes, lowest first: 62, 0, 0, 0 gives 62. The top byte is cast before the shift
// because a plain byte promotes to int, where 128 or more shifted by 24 would reach the sign bit.
// The caller must make sure that at + 3 is inside the vector.
std::uint32_t U32At(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// Standard output of a shell command.
std::string CommandOutput(const std::string& command) {
    std::string text;
    // When the shell cannot be started the text stays empty, and the comparison in the calling
    // test fails.
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
        pclose(pipe);
    }
    return text;
}

// Folders are listed as well as files, so an empty result also proves that no folder was created.
// The iterator throws if the starting folder does not exist.
std::vector<fs::path> Entries(const fs::path& folder) {
    std::vector<fs::path> entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) entries.push_back(entry.path());
    return entries;
}

TEST(TexturePreviewBmp, OnePixelIsATopDownThirtyTwoBitFileWithBgraPixels) {
    const std::vector<std::uint8_t> rgba{1, 2, 3, 4};
    const std::vector<std::uint8_t> bmp = EncodeTexturePreviewBmp(1, 1, rgba);
    ASSERT_EQ(bmp.size(), 58u);
    // The pixel offset 54 is the 14-byte file header plus the 40-byte info header. The four 0xFF
    // bytes are height -1, and a negative height marks rows stored from the top down.
    const std::vector<std::uint8_t> header{
        'B', 'M', 58, 0, 0, 0,  0, 0, 0, 0, 54, 0, 0, 0,  // file header
        40, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 32, 0, 0, 0, 0, 0, 4, 0, 0, 0,
        0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 2835 pixels per metre, no palette
    };
    EXPECT_EQ(std::vector<std::uint8_t>(bmp.begin(), bmp.begin() + 54), header);
    EXPECT_EQ(std::vector<std::uint8_t>(bmp.begin() + 54, bmp.end()), (std::vector<std::uint8_t>{3, 2, 1, 4}));

    // Two pixels take 8 bytes, so the file is 54 + 8 = 62 long. Offset 2 holds the file size and
    // offset 34 the pixel size. Four-byte pixels already end on a four-byte boundary, so no row
    // padding is expected.
    const std::vector<std::uint8_t> two = EncodeTexturePreviewBmp(2, 1, std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_EQ(two.size(), 62u);
    EXPECT_EQ(U32At(two, 2), 62u);
    EXPECT_EQ(U32At(two, 34), 8u);
    EXPECT_EQ(std::vector<std::uint8_t>(two.begin() + 54, two.end()),
              (std::vector<std::uint8_t>{3, 2, 1, 4, 7, 6, 5, 8}));

    // Rows stay in input order: the top row first.
    const std::vector<std::uint8_t> tall = EncodeTexturePreviewBmp(1, 2, std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(U32At(tall, 22), static_cast<std::uint32_t>(-2));
    EXPECT_EQ(std::vector<std::uint8_t>(tall.begin() + 54, tall.end()),
              (std::vector<std::uint8_t>{3, 2, 1, 4, 7, 6, 5, 8}));
}

TEST(TexturePreviewBmp, OutsideToolsReadTheWrittenFile) {
    const tavro_test::TempDir dir;
    const fs::path path = dir.Path() / "one.bmp";
    ASSERT_TRUE(WriteTexturePreviewBmp(path, 1, 1, std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(ReadFile(path).size(), 58u);
    EXPECT_NE(CommandOutput("file -b '" + path.string() + "'").find("PC bitmap, Windows 3.x format, 1 x -1 x 32"),
              std::string::npos);
    // The '<' turns off alignment padding, so the format covers exactly 54 bytes and the remaining
    // four are the pixel. Signed 'i' fields let the height print as -1.
    const std::string parsed = CommandOutput(
        std::string(TAVRO_PYTHON3) +
        " -c \"import struct,sys; d=open(sys.argv[1],'rb').read(); "
        "print(struct.unpack('<2sIHHIIiiHHIIiiII', d[:54]), tuple(d[54:]))\" '" + path.string() + "'");
    EXPECT_EQ(parsed, "(b'BM', 58, 0, 0, 54, 40, 1, -1, 1, 32, 0, 4, 2835, 2835, 0, 0) (3, 2, 1, 4)\n");
    // Only the file is left: no temporary beside it.
    EXPECT_EQ(Entries(dir.Path()), std::vector<fs::path>{path});
}

TEST(TexturePreviewBmp, BadSizesGiveNoFileAndNoFolder) {
    const tavro_test::TempDir dir;
    const fs::path path = dir.Path() / "new" / "folder" / "bad.bmp";
    const std::vector<std::uint8_t> four(4, 0);
    // Zero sides, one byte too few, one too many, and a 2 x 2 size given 4 of its 16 bytes. The
    // path lies two missing folders deep, so a folder made before the size check would be found at
    // the end.
    const struct {
        std::uint16_t width;
        std::uint16_t height;
        std::size_t bytes;
    } cases[] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 4}, {1, 1, 3}, {1, 1, 5}, {2, 2, 4}, {65535, 65535, 4}};
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> rgba(c.bytes, 7);
        EXPECT_TRUE(EncodeTexturePreviewBmp(c.width, c.height, rgba).empty()) << c.width << "x" << c.height;
        EXPECT_FALSE(WriteTexturePreviewBmp(path, c.width, c.height, rgba)) << c.width << "x" << c.height;
    }
    EXPECT_TRUE(Entries(dir.Path()).empty());
}

TEST(TexturePreviewBmp, AFileTheFormatCannotSizeIsRefusedBeforeAnythingIsReadOrAllocated) {
    // 54 + 65535 x 65535 x 4 bytes do not fit the 32-bit size field. The pixels are an inaccessible
    // reservation of the claimed length: reading one byte of it would crash the test.
    const std::size_t claimed = std::size_t{65535} * 65535 * 4;
    // PROT_NONE with MAP_NORESERVE claims addresses without committing memory. The span has
    // exactly the length the size asks for, so the refusal has to come from the format's limit and
    // not from a length mismatch.
    void* reserved = mmap(nullptr, claimed, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(reserved, MAP_FAILED);
    const std::span<const std::uint8_t> huge(static_cast<const std::uint8_t*>(reserved), claimed);
    EXPECT_TRUE(EncodeTexturePreviewBmp(65535, 65535, huge).empty());
    const tavro_test::TempDir dir;
    EXPECT_FALSE(WriteTexturePreviewBmp(dir.Path() / "huge.bmp", 65535, 65535, huge));
    EXPECT_TRUE(Entries(dir.Path()).empty());
    munmap(reserved, claimed);
}

TEST(TexturePreviewBmp, AWriteThatFailsLeavesNothingUnderTheName) {
    const tavro_test::TempDir dir;
    // The target name is taken by a folder: the replacement fails and the temporary goes away.
    const fs::path path = dir.Path() / "taken.bmp";
    // Creating a child makes taken.bmp itself a folder, and a file cannot be renamed over a
    // folder.
    fs::create_directories(path / "inside");
    std::string error;
    EXPECT_FALSE(WriteTexturePreviewBmp(path, 1, 1, std::vector<std::uint8_t>{1, 2, 3, 4}, &error));
    EXPECT_EQ(error, "could not atomically replace texture preview " + path.string() + ": Is a directory");
    EXPECT_TRUE(tavro_test::TemporariesBeside(path).empty());
    // A parent that is a file: the folders cannot be made.
    std::ofstream(dir.Path() / "file") << "x";
    EXPECT_FALSE(
        WriteTexturePreviewBmp(dir.Path() / "file" / "a.bmp", 1, 1, std::vector<std::uint8_t>{1, 2, 3, 4}, &error));
    // A search for the prefix at position 0 only is a starts-with test. The system's own reason
    // follows the colon and is left open.
    EXPECT_EQ(error.rfind("could not create texture preview folder " + (dir.Path() / "file").string() + ": ", 0), 0u)
        << error;
    // Sizes that cannot be encoded are no file failure.
    EXPECT_FALSE(WriteTexturePreviewBmp(dir.Path() / "bad.bmp", 0, 1, {}, &error));
    // The string still held the previous failure's text before this call, so the check also proves
    // that the call clears it.
    EXPECT_EQ(error, "");
}

// The variable names a folder two levels below the temporary one, and neither level exists when a
// test starts. A test may point the variable elsewhere, since TearDown removes it whatever its
// value.
class TexturePreviewExport : public ::testing::Test {
protected:
    void SetUp() override { setenv("TAVRO_TEXTURE_PREVIEW_DIRECTORY", folder.string().c_str(), 1); }
    void TearDown() override { unsetenv("TAVRO_TEXTURE_PREVIEW_DIRECTORY"); }

    // Must be declared before `folder`, whose initialiser reads it: members are initialised in
    // declaration order.
    tavro_test::TempDir dir;
    fs::path folder = dir.Path() / "previews" / "nested";
};

TEST_F(TexturePreviewExport, WritesEachIdentityAndSizeOnceUnderItsName) {
    const std::vector<std::uint8_t> red{255, 0, 0, 255};
    const std::vector<std::uint8_t> blue{0, 0, 255, 255};
    ExportTexturePreviewArtifact(0xABCDEFull, 1, 1, red);
    // The missing folders were made; the name is the padded hash and the size.
    const fs::path first = folder / "0000000000abcdef_1x1.bmp";
    ASSERT_TRUE(fs::exists(first));
    EXPECT_EQ(ReadFile(first), EncodeTexturePreviewBmp(1, 1, red));

    // The same identity and size again: the first file stays as it was.
    ExportTexturePreviewArtifact(0xABCDEFull, 1, 1, blue);
    // Blue would be stored as 255, 0, 0, 255 and red as 0, 0, 255, 255, so an overwrite could not
    // go unnoticed.
    EXPECT_EQ(ReadFile(first), EncodeTexturePreviewBmp(1, 1, red));

    // Another size of the same identity is a second file; a full 64-bit hash keeps all its digits.
    ExportTexturePreviewArtifact(0xABCDEFull, 2, 1, std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8});
    ExportTexturePreviewArtifact(0xFEDCBA9876543210ull, 65535, 1, std::vector<std::uint8_t>(65535 * 4, 9));
    std::vector<fs::path> names;
    for (const fs::path& entry : Entries(folder)) names.push_back(entry.filename());
    // Directory iteration has no defined order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<fs::path>{"0000000000abcdef_1x1.bmp", "0000000000abcdef_2x1.bmp",
                                            "fedcba9876543210_65535x1.bmp"}));
}

TEST_F(TexturePreviewExport, APreviewThatCannotBeWrittenIsSaidOnStandardError) {
    fs::create_directories(folder);
    std::ofstream(folder / "file") << "x";
    setenv("TAVRO_TEXTURE_PREVIEW_DIRECTORY", (folder / "file").string().c_str(), 1);
    testing::internal::CaptureStderr();
    ExportTexturePreviewArtifact(5, 1, 1, std::vector<std::uint8_t>{1, 2, 3, 4});
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string start = "[texture-preview] could not create texture preview folder " + (folder / "file").string();
    EXPECT_EQ(said.rfind(start + ": ", 0), 0u) << said;
    // One newline means that the whole failure is reported as a single line.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
}

TEST_F(TexturePreviewExport, WritesNothingForHashZeroBadPixelsOrWithoutTheVariable) {
    ExportTexturePreviewArtifact(0, 1, 1, std::vector<std::uint8_t>{1, 2, 3, 4});
    ExportTexturePreviewArtifact(5, 1, 1, std::vector<std::uint8_t>{1, 2, 3});
    EXPECT_TRUE(Entries(dir.Path()).empty());
    // A null entry stands for removing the variable. The casts give both elements the same type,
    // which the braced list needs.
    for (const char* value : {static_cast<const char*>(""), static_cast<const char*>(nullptr)}) {
        if (value != nullptr) {
            setenv("TAVRO_TEXTURE_PREVIEW_DIRECTORY", value, 1);
        } else {
            unsetenv("TAVRO_TEXTURE_PREVIEW_DIRECTORY");
        }
        ExportTexturePreviewArtifact(5, 1, 1, std::vector<std::uint8_t>{1, 2, 3, 4});
        EXPECT_TRUE(Entries(dir.Path()).empty());
    }
    // The variable is read on every call.
    setenv("TAVRO_TEXTURE_PREVIEW_DIRECTORY", (dir.Path() / "later").string().c_str(), 1);
    // These are the arguments of the two calls above that wrote nothing, so a skipped export must
    // not count as already done.
    ExportTexturePreviewArtifact(5, 1, 1, std::vector<std::uint8_t>{1, 2, 3, 4});
    EXPECT_TRUE(fs::exists(dir.Path() / "later" / "0000000000000005_1x1.bmp"));
}

}  // namespace
}  // namespace Fast::Tavro
