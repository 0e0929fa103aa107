/*
 * Tests the RomFS reader, which finds scene info files in a wrapped image, a bare Level-3 image or
 * an extracted folder. Most image tests start from an Image, change one field, turn it into bytes
 * and compare the error that IndexRomfsImage gives. The fixture instead runs a Python script once
 * and compares the three forms with each other. The remaining tests cover name and integer
 * decoding, reads from a folder, and the read-only FileMemory, with bounds probed at the exact
 * limit and where an addition would wrap.
 */
#include "tavro_native/scene/interior_sun/romfs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "tavro_native/scene/interior_sun/file_memory.h"
#include "tavro_test/temp_dir.h"

#include "interior_sun_test_support.h"

namespace {

namespace fs = std::filesystem;
using TavroNativeGame::InteriorSun::FileMemory;
using TavroNativeGame::InteriorSun::IndexRomfsImage;
using TavroNativeGame::InteriorSun::Name;
using TavroNativeGame::InteriorSun::Romfs;
using TavroNativeGame::InteriorSun::U64;

// Makes a file that has only its four leading bytes set and zeros after them. The second loop
// condition keeps sizes under 4 from writing past the end.
std::vector<std::uint8_t> InfoFile(std::size_t size, std::uint8_t version = 1) {
    std::vector<std::uint8_t> bytes(size, 0);
    const std::uint8_t magic[] = {'Y', 'Q', 'K', version};
    for (std::size_t i = 0; i < 4 && i < size; ++i) bytes[i] = magic[i];
    return bytes;
}

// Opening the stream truncates an existing file, which lets a test shrink one by writing it again.
void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The map is ordered by key, so the result is sorted and can be compared with a sorted list.
std::vector<std::string> Names(const std::map<std::string, Romfs::File>& files) {
    std::vector<std::string> names;
    for (const auto& [name, file] : files) names.push_back(name);
    return names;
}

using interior_sun_test::ErrorOf;

// Appends the lowest width bytes of the value, lowest first; a width of 4 drops the upper half of
// a 64-bit value.
void Put(std::vector<std::uint8_t>& out, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Widens each character to a two-byte unit with a zero high byte, which is right for ASCII text
// only. "scene" becomes 10 bytes.
std::vector<std::uint8_t> Utf16(const std::string& text) {
    std::vector<std::uint8_t> out;
    for (const char c : text) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(0);
    }
    return out;
}

// A bare Level-3 image built record by record, so each test can bend one field.
struct Image {
    struct Directory {
        std::uint32_t parent = 0;
        std::vector<std::uint8_t> name;
        // Replaces the length written in the record while the name bytes stay as they are, so the
        // two can disagree.
        std::optional<std::uint32_t> name_length;
    };
    struct File {
        std::uint32_t parent = 0;
        std::vector<std::uint8_t> name;
        std::uint64_t size = 160;
        // When set, it is written as given and no data is appended for the file. When unset, the
        // file gets its own bytes at the end of the data area.
        std::optional<std::uint64_t> offset;
        std::optional<std::uint32_t> name_length;
    };
    // The root comes first, at record offset 0, with an empty name and itself as parent.
    std::vector<Directory> directories{{0, {}, {}}};
    std::vector<File> files;
    std::uint32_t header_size = 40;
    // Sizes written to the header in place of the real ones; the tables themselves keep their full
    // length.
    std::optional<std::uint32_t> directory_table_size, file_table_size;
    std::int64_t trailing = 0;  // bytes added to (or cut from) the end

    // Adds a directory and returns its record offset.
    std::uint32_t AddDirectory(std::uint32_t parent, const std::string& name) {
        // A record is 24 fixed bytes plus the name padded to a multiple of 4. The root takes 24,
        // so a first "scene" lands at 24; its 10 name bytes pad to 12, so the next directory lands
        // at 24 + 36 = 60. Changing the name length of an earlier directory afterwards would make
        // returned offsets stale.
        std::uint32_t offset = 0;
        for (const Directory& d : directories) offset += 24 + static_cast<std::uint32_t>((d.name.size() + 3) / 4 * 4);
        directories.push_back({parent, Utf16(name), {}});
        return offset;
    }

    // Builds the tables and the data separately, then joins them as header, directories, files,
    // data. The header can only be filled in once both table sizes are known.
    std::vector<std::uint8_t> Bytes() const {
        std::vector<std::uint8_t> dirs, recs, data;
        for (const Directory& d : directories) {
            Put(dirs, d.parent, 4);
            for (int i = 0; i < 4; ++i) Put(dirs, 0xFFFFFFFF, 4);
            Put(dirs, d.name_length.value_or(static_cast<std::uint32_t>(d.name.size())), 4);
            dirs.insert(dirs.end(), d.name.begin(), d.name.end());
            // Pads to a multiple of 4 from the start of the table, which equals padding the record
            // because each record begins aligned. AddDirectory relies on the same rounding.
            dirs.resize((dirs.size() + 3) / 4 * 4);
        }
        for (const File& f : files) {
            Put(recs, f.parent, 4);
            Put(recs, 0xFFFFFFFF, 4);
            // The default is the data length before this file is appended, which makes files lie
            // back to back, relative to the data area.
            Put(recs, f.offset.value_or(data.size()), 8);
            Put(recs, f.size, 8);
            Put(recs, 0xFFFFFFFF, 4);
            Put(recs, f.name_length.value_or(static_cast<std::uint32_t>(f.name.size())), 4);
            recs.insert(recs.end(), f.name.begin(), f.name.end());
            recs.resize((recs.size() + 3) / 4 * 4);
            if (!f.offset) {
                const auto info = InfoFile(f.size);
                data.insert(data.end(), info.begin(), info.end());
            }
        }
        // The real header length of ten 4-byte fields. It does not follow header_size, so bending
        // that field leaves the rest of the image in place.
        const std::uint32_t dir_offset = 40;
        const std::uint32_t file_offset = dir_offset + static_cast<std::uint32_t>(dirs.size());
        const std::uint32_t data_offset = file_offset + static_cast<std::uint32_t>(recs.size());
        std::vector<std::uint8_t> out;
        for (const std::uint32_t v :
             {header_size, 0u, 0u, dir_offset, directory_table_size.value_or(static_cast<std::uint32_t>(dirs.size())), 0u,
              0u, file_offset, file_table_size.value_or(static_cast<std::uint32_t>(recs.size())), data_offset})
            Put(out, v, 4);
        out.insert(out.end(), dirs.begin(), dirs.end());
        out.insert(out.end(), recs.begin(), recs.end());
        out.insert(out.end(), data.begin(), data.end());
        // The sum is done in signed arithmetic so that a negative value can cut bytes; -1 removes
        // the last data byte.
        out.resize(static_cast<std::size_t>(static_cast<std::int64_t>(out.size()) + trailing));
        return out;
    }
};

// The starting point for the defect cases. Both tables come to 60 bytes, so data starts at 40 + 60
// + 60 = 160 and the image is 320 bytes long.
Image OneSceneFile() {
    Image image;
    const std::uint32_t scene = image.AddDirectory(0, "scene");
    image.files.push_back({scene, Utf16("room_info.yqk"), 160, {}, {}});
    return image;
}

// Runs the script once for the whole suite; the tests share the generated folder and only read
// from it.
class GeneratedRomfs : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new tavro_test::TempDir();
        const std::string command = std::string(TAVRO_PYTHON3) + " " + TAVRO_INTERIOR_SUN_FIXTURES +
                                    "/make_romfs.py " + dir_->Path().string();
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    static void TearDownTestSuite() {
        // Deleting the object is what ends the temporary folder's lifetime; a static pointer would
        // not do it by itself.
        delete dir_;
        dir_ = nullptr;
    }
    static tavro_test::TempDir* dir_;
};
tavro_test::TempDir* GeneratedRomfs::dir_ = nullptr;

TEST_F(GeneratedRomfs, ImageFormsAndTheExtractedFolderIndexTheTopLevelSceneInfoFiles) {
    const Romfs ivfc(dir_->Path() / "ivfc.bin");
    const Romfs bare(dir_->Path() / "bare.bin");
    const Romfs folder(dir_->Path() / "folder");
    // Not readme.txt, not the nested scene/ file, not the name with a non-ASCII character.
    const std::vector<std::string> expected{"room_a_info.yqk", "room_b_info.yqk"};
    EXPECT_EQ(Names(ivfc.Files()), expected);
    EXPECT_EQ(Names(bare.Files()), expected);
    EXPECT_EQ(Names(folder.Files()), expected);
    // Offsets count from the start of the whole image file, and the wrapped form places its
    // Level-3 part 0x1000 bytes in.
    EXPECT_EQ(ivfc.Files().at("room_a_info.yqk").offset, bare.Files().at("room_a_info.yqk").offset + 0x1000);
    for (const std::string& name : expected) {
        const auto from_image = ivfc.Read(name);
        EXPECT_EQ(from_image, bare.Read(name));
        EXPECT_EQ(from_image, folder.Read(name));
        // Has to be an ASSERT, since the next line indexes byte 16 and would read out of bounds on
        // a shorter result.
        ASSERT_GE(from_image.size(), 17u);
        // This byte differs between the two files, so swapped contents would be noticed even if
        // all three forms agreed.
        EXPECT_EQ(from_image[16], name == "room_a_info.yqk" ? 'a' : 'b');
    }
    EXPECT_EQ(bare.Read("room_b_info.yqk").size(), 144u);
    // A name that was not indexed gives an empty result, not an exception.
    EXPECT_TRUE(bare.Read("readme.txt").empty());
}

TEST(RomfsImage, EveryDefectGivesItsMessage) {
    struct Case {
        const char* what;
        std::function<void(Image&)> bend;
        const char* message;
    };
    // Each bend starts from the 320-byte image. A directory table of 40 bytes holds the 24-byte
    // root but cuts the fixed fields of "scene", which end at 48. The huge offset would wrap to a
    // small number if the file size were simply added to it. The readme.txt case shows that bounds
    // are checked for files that are not indexed too.
    const std::vector<Case> cases{
        {"header size", [](Image& i) { i.header_size = 41; }, "invalid RomFS Level-3 header"},
        {"table past the image", [](Image& i) { i.file_table_size = 100000; }, "RomFS metadata outside image"},
        {"table over 16 MiB", [](Image& i) { i.directory_table_size = 0x1000001; }, "RomFS metadata outside image"},
        {"record fields past table", [](Image& i) { i.directory_table_size = 40; }, "truncated RomFS/YQK metadata"},
        {"odd name length", [](Image& i) { i.files[0].name_length = 3; }, "invalid RomFS name extent"},
        {"name past table", [](Image& i) { i.files[0].name_length = 1000; }, "invalid RomFS name extent"},
        // "scene" is 10 bytes: the name fits but the padded record runs 2 bytes past the table.
        {"directory record past table", [](Image& i) { i.directory_table_size = 24 + 24 + 10; },
         "invalid RomFS directory record"},
        {"huge data offset", [](Image& i) { i.files[0].offset = std::numeric_limits<std::uint64_t>::max() - 8; },
         "RomFS file outside image"},
        {"non-info file outside the image",
         [](Image& i) { i.files.push_back({0, Utf16("readme.txt"), 16, 1u << 30, {}}); }, "RomFS file outside image"},
        {"duplicate scene file",
         [](Image& i) {
             // A second directory with the same name under the root, at record offset 60, so two
             // different parents supply one file name.
             const std::uint32_t second = i.AddDirectory(0, "scene");
             i.files.push_back({second, Utf16("room_info.yqk"), 160, {}, {}});
         },
         "duplicate RomFS scene file"},
        {"no info file", [](Image& i) { i.files[0].name = Utf16("room_info.txt"); }, "RomFS has no bounded scene inventory"},
        {"non-ASCII name is skipped",
         [](Image& i) { i.files[0].name[0] = 0xE9; }, "RomFS has no bounded scene inventory"},
    };
    for (const Case& c : cases) {
        Image image = OneSceneFile();
        c.bend(image);
        const auto bytes = image.Bytes();
        const std::string error = ErrorOf([&] { IndexRomfsImage(bytes, "image"); });
        EXPECT_EQ(error, c.message) << c.what;
    }
}

TEST(RomfsImage, RecordAndDataBoundsAreExact) {
    // "room_info.yqk" is 26 bytes, padded to 28: a table ending at 26 holds the name but not the record.
    Image record = OneSceneFile();
    // 32 fixed bytes plus the 26 name bytes give 58, two short of the padded record.
    record.file_table_size = 32 + 26;
    record.trailing = 0;
    EXPECT_EQ(ErrorOf([&] { IndexRomfsImage(record.Bytes(), "image"); }), "invalid RomFS file record");

    // The last file ends exactly at the image end; one byte less is outside.
    Image exact = OneSceneFile();
    EXPECT_EQ(ErrorOf([&] { IndexRomfsImage(exact.Bytes(), "image"); }), "");
    // The file's 160 bytes now reach one past the end of a 319-byte image.
    exact.trailing = -1;
    EXPECT_EQ(ErrorOf([&] { IndexRomfsImage(exact.Bytes(), "image"); }), "RomFS file outside image");
}

TEST(RomfsImage, NestedSceneDirectoryIsNotIndexed) {
    Image image = OneSceneFile();
    const std::uint32_t other = image.AddDirectory(0, "other");
    // "other" sits at record offset 60 and this one at 96. It bears the right name, but its parent
    // is not the root, so its file must stay out of the index.
    const std::uint32_t nested = image.AddDirectory(other, "scene");
    image.files.push_back({nested, Utf16("nested_info.yqk"), 160, {}, {}});
    EXPECT_EQ(Names(IndexRomfsImage(image.Bytes(), "image")), std::vector<std::string>{"room_info.yqk"});
}

TEST(RomfsImage, InventoryOf4096IsAcceptedAnd4097Refused) {
    for (const std::size_t count : {std::size_t{4096}, std::size_t{4097}}) {
        Image image;
        const std::uint32_t scene = image.AddDirectory(0, "scene");
        // Each file gives offset 0 explicitly, so Bytes adds no data and all of them can share one
        // block.
        for (std::size_t i = 0; i < count; ++i)
            image.files.push_back({scene, Utf16("r" + std::to_string(i) + "_info.yqk"), 144, 0u, {}});
        const auto bytes = image.Bytes();
        std::vector<std::uint8_t> padded = bytes;
        // Supplies the single 144-byte block that the files point to; without it they would lie
        // outside the image and fail for another reason.
        padded.resize(bytes.size() + 144);
        // The size is compared inside the call because there is no result to compare when indexing
        // throws.
        const std::string error = ErrorOf([&] { EXPECT_EQ(IndexRomfsImage(padded, "image").size(), count); });
        EXPECT_EQ(error, count == 4096 ? "" : "RomFS has no bounded scene inventory");
    }
}

TEST(RomfsName, DecodesOnlyPlainPrintableNames) {
    // Separators, dot names, control characters and units above ASCII decode to an empty name
    // without an error. The pair 'a', 1 is the unit 0x0161, which must not be mistaken for a plain
    // "a".
    const std::vector<std::pair<std::vector<std::uint8_t>, std::string>> cases{
        {Utf16("scene"), "scene"}, {Utf16("a/b"), ""}, {Utf16("a\\b"), ""}, {Utf16("."), ""},
        {Utf16(".."), ""},         {{'a', 1}, ""},     {{0x7F, 0}, ""},     {{0x1F, 0}, ""},
    };
    for (const auto& [bytes, expected] : cases) EXPECT_EQ(Name(bytes, 0, bytes.size()), expected);
    const std::vector<std::uint8_t> four(4, 'x');
    // Bytes 2 to 6 of a 4-byte buffer run past its end.
    EXPECT_EQ(ErrorOf([&] { Name(four, 2, 4); }), "invalid RomFS name extent");
    // Adding 2 to the largest start wraps to 1, which a plain sum check would accept.
    EXPECT_EQ(ErrorOf([&] { Name(four, std::numeric_limits<std::uint64_t>::max(), 2); }), "invalid RomFS name extent");
    EXPECT_EQ(ErrorOf([&] { U64(four, 0); }), "truncated RomFS/YQK metadata");
    const std::vector<std::uint8_t> nine{1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Reads 8 bytes lowest first from an unaligned start and ends exactly at the end of the
    // buffer; starting one later would need a tenth byte.
    EXPECT_EQ(U64(nine, 1), 0x0908070605040302ull);
    EXPECT_EQ(ErrorOf([&] { U64(nine, 2); }), "truncated RomFS/YQK metadata");
    // This start plus 8 wraps to 4, which looks as if it were inside the 9 bytes.
    EXPECT_EQ(ErrorOf([&] { U64(nine, std::numeric_limits<std::uint64_t>::max() - 3); }),
              "truncated RomFS/YQK metadata");
}

TEST(RomfsFolder, ReadChecksSizeAndMagicAndSkipsLinks) {
    tavro_test::TempDir dir;
    fs::create_directories(dir.Path() / "romfs" / "scene");
    const fs::path scene = dir.Path() / "romfs" / "scene";
    WriteFile(scene / "ok_info.yqk", InfoFile(144));
    WriteFile(scene / "short_info.yqk", InfoFile(143));
    WriteFile(scene / "version_info.yqk", InfoFile(160, 2));
    // Its content and name would be acceptable, so only its place behind a link keeps it out.
    WriteFile(dir.Path() / "host_secret_info.yqk", InfoFile(160));
    fs::create_symlink(dir.Path() / "host_secret_info.yqk", scene / "link_info.yqk");
    fs::create_directory_symlink(dir.Path(), scene / "dir_info.yqk");

    const Romfs romfs(dir.Path() / "romfs");
    // Indexing a folder does not judge content: the 143-byte file and the one with the other
    // version are listed, and fail only when read.
    EXPECT_EQ(Names(romfs.Files()), (std::vector<std::string>{"ok_info.yqk", "short_info.yqk", "version_info.yqk"}));
    // 144 bytes is accepted and 143 is refused below, which fixes the lower size limit.
    EXPECT_EQ(romfs.Read("ok_info.yqk").size(), 144u);
    EXPECT_EQ(ErrorOf([&] { romfs.Read("short_info.yqk"); }), "invalid YQK size: short_info.yqk");
    EXPECT_EQ(ErrorOf([&] { romfs.Read("version_info.yqk"); }), "invalid YQK: version_info.yqk");
    EXPECT_TRUE(romfs.Read("link_info.yqk").empty());

    // A file that shrank after indexing fails the read rather than returning zeros.
    WriteFile(scene / "ok_info.yqk", InfoFile(100));
    // The message is the one for bad content, not the one for a bad size, although 100 is below
    // the limit.
    EXPECT_EQ(ErrorOf([&] { romfs.Read("ok_info.yqk"); }), "invalid YQK: ok_info.yqk");
}

TEST(RomfsFolder, EmptySceneFolderAndMissingFolderFail) {
    tavro_test::TempDir dir;
    fs::create_directories(dir.Path() / "scene");
    // The index is built in the constructor, so a folder without info files never yields an
    // object. A missing scene folder fails too, but with the filesystem's own exception.
    EXPECT_EQ(ErrorOf([&] { Romfs romfs(dir.Path()); }), "RomFS has no bounded scene inventory");
    fs::remove(dir.Path() / "scene");
    EXPECT_THROW(Romfs romfs(dir.Path()), fs::filesystem_error);
}

TEST(FileMemory, ReadsInsideTheFileAndRefusesEveryWrite) {
    std::vector<std::uint8_t> bytes(10);
    // Each byte is 0x10 plus its index, so a wrong address or byte order shows in the value read.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0x10 + i);
    FileMemory memory(bytes);
    const std::uint32_t n = 10;
    std::uint32_t word = 0xDEADBEEF;
    // The last position with four bytes left: indices 6 to 9, read lowest first, give 0x19181716.
    EXPECT_TRUE(memory.Read32(n - 4, &word));
    EXPECT_EQ(word, 0x19181716u);
    word = 0xDEADBEEF;
    EXPECT_FALSE(memory.Read32(n - 3, &word));
    // In 32-bit arithmetic this address plus 4 wraps to 2, so a simple end check would let it
    // through.
    EXPECT_FALSE(memory.Read32(0xFFFFFFFE, &word));
    // Refused reads leave the caller's variable as it was.
    EXPECT_EQ(word, 0xDEADBEEFu);
    std::uint8_t byte = 0;
    EXPECT_TRUE(memory.Read8(n - 1, &byte));
    EXPECT_EQ(byte, 0x19);
    EXPECT_FALSE(memory.Read8(n, &byte));
    std::uint16_t half = 0;
    EXPECT_TRUE(memory.Read16(n - 2, &half));
    EXPECT_EQ(half, 0x1918);
    EXPECT_FALSE(memory.Write32(0, 1));
    EXPECT_FALSE(memory.Write8(0, 1));
    EXPECT_FALSE(memory.Write16(0, 1));
    EXPECT_FALSE(memory.Write64(0, 1, nullptr));
    std::uint64_t wide = 0;
    // Refused even though 8 bytes from address 0 would fit in the 10-byte file.
    EXPECT_FALSE(memory.Read64(0, &wide, nullptr));
    // Reads the first four bytes again to show that the refused writes changed nothing.
    EXPECT_TRUE(memory.Read32(0, &word));
    EXPECT_EQ(word, 0x13121110u);

    FileMemory tiny(std::vector<std::uint8_t>(3));
    // The file is shorter than the read, so computing size minus 4 without a check would wrap.
    EXPECT_FALSE(tiny.Read32(0, &word));
}

}  // namespace
