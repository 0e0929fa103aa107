/*
 * Checks the binary mask table from both sides: tables made by a separate Python script must read
 * and write back byte for byte, and deliberately bent tables must be refused with an exact
 * message. TwoEntries supplies a small valid encoding, a test alters bytes in it, and Reseal then
 * recomputes the trailing checksum so that a checksum mismatch cannot hide the rule being tested.
 * The file test at the end pins that a failed write leaves the earlier table intact and no
 * temporary beside it.
 */
#include "tavro_native/scene/interior_sun/mask_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tavro_test/file_size_limit.h"
#include "tavro_test/temp_dir.h"

#include "interior_sun_test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace TavroNativeGame::InteriorSun;
using interior_sun_test::ErrorOf;

// A file that cannot be opened gives an empty vector here, not an error.
std::vector<std::uint8_t> Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Stores the lowest byte first, so 2 at offset 8 becomes 02 00 00 00. The four bytes must already
// exist, since nothing is resized.
void SetU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The checksum is the last 8 bytes, lowest byte first, and covers everything before them. Call
// this after the last change, on a vector of at least 8 bytes.
void Reseal(std::vector<std::uint8_t>& bytes) {
    const std::uint64_t sum = MaskTableChecksum(std::span(bytes).first(bytes.size() - 8));
    for (int i = 0; i < 8; ++i) bytes[bytes.size() - 8 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(sum >> (8 * i));
}

// Has to match the script's listing character for character: one line per entry in the table's
// order, then one line holding the mask words.
std::string Listing(const MaskTable& table) {
    std::ostringstream out;
    for (const auto& [key, entry] : table.entries)
        out << key << ' ' << entry.count << ' ' << entry.flag << ' ' << entry.offset << '\n';
    out << "masks";
    for (const std::uint64_t word : table.masks) out << ' ' << word;
    out << '\n';
    return out.str();
}

int RunCisp(const std::string& arguments) {
    const std::string command = std::string(TAVRO_PYTHON3) + " " + TAVRO_INTERIOR_SUN_FIXTURES + "/cisp.py " + arguments;
    return std::system(command.c_str());
}

TEST(MaskTable, AnIndependentReaderAndWriterAgreeOnRandomTables) {
    tavro_test::TempDir dir;
    for (int seed = 1; seed <= 12; ++seed) {
        const fs::path py = dir.Path() / "py.cisp", listing = dir.Path() / "py.txt", ours = dir.Path() / "ours.cisp";
        // Stops at once on failure, because the steps below need both files that the script
        // writes.
        ASSERT_EQ(RunCisp("make " + std::to_string(seed) + " " + py.string() + " " + listing.string()), 0);
        const MaskTable table = ReadMaskTable(py);
        const auto listed = Slurp(listing);
        EXPECT_EQ(Listing(table), std::string(listed.begin(), listed.end())) << seed;

        std::vector<MaskTableRow> rows;
        // The rows hold spans into table.masks, so the table has to outlive them.
        for (const auto& [key, entry] : table.entries)
            rows.push_back({key, entry.flag == 1, std::span(table.masks).subspan(entry.offset, entry.count)});
        WriteMaskTable(ours, rows);
        EXPECT_EQ(Slurp(ours), Slurp(py)) << seed;
        // The script now reads our file against its own listing, so the writer is also judged by a
        // reader that shares no code with it.
        EXPECT_EQ(RunCisp("check " + ours.string() + " " + listing.string()), 0) << seed;
    }
}

// Encodes to 112 bytes: a 16-byte header, three 24-byte entries, two 8-byte masks and the 8-byte
// checksum. The row with key 6 has its flag set and owns no words; its neighbours own one each.
std::vector<std::uint8_t> TwoEntries() {
    const std::vector<std::uint64_t> masks{7, 9};
    const std::vector<MaskTableRow> rows{{5, false, std::span(masks).first(1)},
                                         {6, true, {}},
                                         {8, false, std::span(masks).subspan(1)}};
    return EncodeMaskTable(rows);
}

TEST(MaskTable, EmptyAndBoundExceededTablesRead) {
    const auto empty = EncodeMaskTable({});
    // Only the 16-byte header and the 8-byte checksum remain when there are no rows.
    ASSERT_EQ(empty.size(), 24u);
    EXPECT_TRUE(ParseMaskTable(empty).entries.empty());

    const MaskTable table = ParseMaskTable(TwoEntries());
    ASSERT_EQ(table.entries.size(), 3u);
    EXPECT_EQ(table.entries.at(6).flag, 1u);
    EXPECT_EQ(table.entries.at(6).offset, 1u);
    // Entry 6 adds no words, so the running offset stays at 1 and entry 8 gets the same offset.
    EXPECT_EQ(table.entries.at(8).offset, 1u);
    EXPECT_EQ(table.masks, (std::vector<std::uint64_t>{7, 9}));
}

TEST(MaskTable, EveryDefectIsRefusedWithItsMessage) {
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> bend;
        // False where the size or the checksum itself is under test; otherwise the checksum is
        // made valid again after the bend.
        bool reseal;
        const char* message;
    };
    // Entries start at bytes 16, 40 and 64, each with its key at +0, word count at +8, flag at +12
    // and offset at +16. Masks start at 88 and the checksum at 104, so the byte flipped in the
    // checksum case, 112 - 20 = 92, lies in the first mask. Extra words go in before the last 8
    // bytes to keep the checksum at the end.
    const std::vector<Case> cases{
        {"23 bytes", [](auto& b) { b.resize(23); }, false, "invalid interior-sun table size"},
        {"magic", [](auto& b) { b[0] = 'X'; }, true, "interior-sun table version differs"},
        {"criterion 2", [](auto& b) { SetU32(b, 8, 2); }, true, "interior-sun table version differs"},
        {"format 2", [](auto& b) { SetU32(b, 4, 2); }, true, "interior-sun table version differs"},
        {"checksum", [](auto& b) { b[b.size() - 20] ^= 1; }, false, "interior-sun table checksum differs"},
        {"size not a multiple of 8", [](auto& b) { b.insert(b.end() - 8, 0); }, true, "invalid interior-sun table extent"},
        {"entries past the end", [](auto& b) { SetU32(b, 12, 0xFFFFFFFF); }, true, "invalid interior-sun table extent"},
        {"equal keys", [](auto& b) { b[16 + 24] = 5; }, true, "invalid interior-sun table entry"},
        {"descending keys", [](auto& b) { b[16 + 24] = 4; }, true, "invalid interior-sun table entry"},
        {"flag 2", [](auto& b) { SetU32(b, 16 + 12, 2); }, true, "invalid interior-sun table entry"},
        {"flag 1 with a word", [](auto& b) { SetU32(b, 16 + 24 + 8, 1); }, true, "invalid interior-sun table entry"},
        {"wrong offset", [](auto& b) { SetU32(b, 16 + 48 + 16, 0); }, true, "invalid interior-sun table entry"},
        {"over 500000 words", [](auto& b) { SetU32(b, 16 + 8, 500001); }, true, "invalid interior-sun table entry"},
        {"one word too many", [](auto& b) { b.insert(b.end() - 8, 8, 0); }, true, "invalid interior-sun table mask count"},
        {"one word too few", [](auto& b) { b.erase(b.end() - 16, b.end() - 8); }, true,
         "invalid interior-sun table mask count"},
    };
    for (const Case& c : cases) {
        auto bytes = TwoEntries();
        c.bend(bytes);
        if (c.reseal) Reseal(bytes);
        EXPECT_EQ(ErrorOf([&] { ParseMaskTable(bytes); }), c.message) << c.what;
    }
}

// The largest accepted count for one entry; the defect list above refuses 500001.
TEST(MaskTable, FiveHundredThousandWordsAreValid) {
    const std::vector<std::uint64_t> masks(500000, 3);
    const std::vector<MaskTableRow> rows{{1, false, masks}};
    EXPECT_EQ(ParseMaskTable(EncodeMaskTable(rows)).masks.size(), 500000u);
}

TEST(MaskTable, FileSizeIsCheckedBeforeReadingAndAFailedWriteKeepsTheOldFile) {
    tavro_test::TempDir dir;
    const fs::path big = dir.Path() / "big.cisp";
    { std::ofstream(big, std::ios::binary); }
    // Grows the empty file to one byte over the limit.
    fs::resize_file(big, MaskTable::kMaxBytes + 1);
    EXPECT_EQ(ErrorOf([&] { ReadMaskTable(big); }), "invalid interior-sun table size");
    EXPECT_THROW(ReadMaskTable(dir.Path() / "missing.cisp"), fs::filesystem_error);

    const fs::path table = dir.Path() / "table.cisp";
    WriteMaskTable(table, {});
    EXPECT_EQ(Slurp(table), EncodeMaskTable({}));
    const auto before = Slurp(table);
    // The temporary cannot be created beside a target in a missing folder.
    EXPECT_EQ(ErrorOf([&] { WriteMaskTable(dir.Path() / "no" / "table.cisp", {}); }),
              "could not write interior-sun table " + (dir.Path() / "no" / "table.cisp").string() +
                  ": No such file or directory");
    // A target that cannot be replaced (a folder) fails the write; nothing is left beside it.
    const fs::path occupied = dir.Path() / "occupied.cisp";
    // The inner folder keeps the target non-empty, so a file cannot take its place.
    fs::create_directories(occupied / "inside");
    const std::vector<std::uint64_t> masks{1};
    const std::vector<MaskTableRow> rows{{1, false, masks}};
    EXPECT_EQ(ErrorOf([&] { WriteMaskTable(occupied, rows); }),
              "could not atomically replace interior-sun table " + occupied.string() + ": Is a directory");
    EXPECT_TRUE(tavro_test::TemporariesBeside(occupied).empty());
    // A write over the table that the disk refuses fails and keeps the table as it was.
    {
        // Lives only inside this block, so that the later write to the same path can succeed.
        const tavro_test::FileSizeLimit refused(1);
        EXPECT_EQ(ErrorOf([&] { WriteMaskTable(table, rows); }),
                  "could not write interior-sun table " + table.string() + ": File too large");
    }
    EXPECT_EQ(Slurp(table), before);
    EXPECT_TRUE(tavro_test::TemporariesBeside(table).empty());
    // A folder where older versions put their temporary is passed over; the table is written.
    fs::create_directory(dir.Path() / "table.cisp.tmp");
    WriteMaskTable(table, rows);
    EXPECT_EQ(Slurp(table), EncodeMaskTable(rows));
    // Shows that the two tables differ in bytes, so the earlier check for an unchanged file could
    // have failed.
    EXPECT_NE(Slurp(table), before);
}

}  // namespace
