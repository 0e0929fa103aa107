/*
 * Runs DetectGameLanguages on RomFS images built by a Python fixture script and compares the
 * returned codes, or the exception text, with fixed expectations. BuildImage writes an image into
 * a temporary folder, then Codes or DetectionError reduces the outcome to something an EXPECT_EQ
 * can print. The tests go from well-formed images through very large and overlapping message
 * tables and offsets inside a larger file to damaged ones. The last test flips random bytes, and
 * there it accepts either a language list or one of a fixed set of messages.
 */
#include "tavro_native/launcher/harness/game_language_detection.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tavro_test/temp_dir.h"

namespace TavroNativeGame {
namespace {

namespace fs = std::filesystem;

// Runs the fixture builder with the given options; the image lands in the folder.
fs::path BuildImage(const fs::path& folder, const std::string& name, const std::string& options) {
    // The two paths stand in single quotes so that spaces survive the shell. The options are left
    // unquoted on purpose: "--languages 1,2 --ivfc" has to split into three arguments.
    const fs::path image = folder / name;
    const std::string command = std::string(TAVRO_PYTHON3) + " '" +
                                (tavro_test::FixturesDir() / "launcher" / "make_language_romfs.py").string() + "' '" +
                                image.string() + "' " + options;
    // ADD_FAILURE records the failure but does not leave the function, which an ASSERT could not
    // do here because a path is returned. The caller goes on with the path even when the builder
    // failed.
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "fixture builder failed: " << command;
    return image;
}

// Turns the outcome into text, with "no error" when nothing was thrown, so that a missing
// exception shows up as a plain string mismatch. The defaults of 0 and 0 read from the start of
// the file, and the range test below shows that size 0 takes the rest of it.
std::string DetectionError(const fs::path& image, std::uint64_t offset = 0, std::uint64_t size = 0) {
    try {
        DetectGameLanguages(image, offset, size);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "no error";
}

// Keeps the order of the list, so comparing codes also checks the order in which languages are
// reported.
std::vector<std::string> Codes(const std::vector<GameLanguage>& languages) {
    std::vector<std::string> codes;
    for (const GameLanguage& language : languages) codes.push_back(language.code);
    return codes;
}

TEST(DetectGameLanguages, BothEnglishFoldersGiveOneEnglish) {
    tavro_test::TempDir dir;
    const std::vector<GameLanguage> languages = DetectGameLanguages(BuildImage(dir.Path(), "en.bin", "--languages 1,2"), 0, 0);
    // Has to be an ASSERT: indexing an empty list on the next line would be undefined behaviour.
    // Folders 1 and 2 were both built, and the single entry carries id 1.
    ASSERT_EQ(languages.size(), 1u);
    EXPECT_EQ(languages[0], (GameLanguage{"en", "English", 1}));
}

TEST(DetectGameLanguages, ReportsCompleteLanguagesOnly) {
    struct Case {
        const char* name;
        std::string options;
        std::vector<std::string> codes;
    };
    // The third case names five folders in descending order and expects four codes in another
    // order: two folders share a code, and the order given to the builder does not matter. In the
    // two file-select cases folder 3 is present but incomplete, so "de" must drop out while "en"
    // stays.
    const std::vector<Case> cases = {
        {"level 3 behind an IVFC prefix", "--languages 1,2 --ivfc", {"en"}},
        {"German only", "--languages 3", {"de"}},
        {"kLanguages order, one per code", "--languages 8,5,4,3,0", {"ja", "de", "fr", "it"}},
        {"file-select art missing", "--languages 1,3 --missing-file-select 3", {"en"}},
        {"file-select art empty", "--languages 1,3 --empty-file-select 3", {"en"}},
    };
    tavro_test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Codes(DetectGameLanguages(BuildImage(dir.Path(), "image.bin", c.options), 0, 0)), c.codes);
    }
    // With its only language incomplete the image raises an error; the caller does not get an
    // empty list.
    EXPECT_EQ(DetectionError(BuildImage(dir.Path(), "none.bin", "--languages 3 --missing-file-select 3")),
              "No complete TAVRO menu/message language found in RomFS");
}

// Two hundred thousand entries naming one table of fifty thousand records: the table is read and
// checked once, not once per entry (which took hours).
TEST(DetectGameLanguages, ManyEntriesOfOneMessageTableAreScannedOnce) {
    tavro_test::TempDir dir;
    // Checking the table once for each entry would mean 200,000 times 50,000, or ten billion,
    // record checks. The expected codes are those of an image without aliases, so the additional
    // entries must not change the result either.
    const fs::path image = BuildImage(dir.Path(), "aliases.bin", "--languages 1,3 --records 50000 --qm-aliases 200000");
    EXPECT_EQ(Codes(DetectGameLanguages(image, 0, 0)), (std::vector<std::string>{"en", "de"}));
}

// Entries naming one table with other sizes are checked against the size without reading the table
// again; twenty thousand of them over a table of fifty thousand records read it once.
TEST(DetectGameLanguages, EntriesNamingOneTableWithOtherSizesReadItOnce) {
    tavro_test::TempDir dir;
    // Here a read for each entry would come to 20,000 times 50,000, or one billion, records. The
    // differing sizes mean that remembering a table by offset and size together would not be
    // enough to avoid them.
    const fs::path image =
        BuildImage(dir.Path(), "sized.bin", "--languages 1,3 --records 50000 --qm-sized-aliases 20000");
    EXPECT_EQ(Codes(DetectGameLanguages(image, 0, 0)), (std::vector<std::string>{"en", "de"}));
}

// Tables that overlap cannot come from a real image: together they pass the RomFS size, and the scan
// stops there instead of reading on.
TEST(DetectGameLanguages, OverlappingMessageTablesAreRefused) {
    tavro_test::TempDir dir;
    EXPECT_EQ(DetectionError(BuildImage(dir.Path(), "overlap.bin", "--languages 1,3 --qm-overlap 1000")),
              "QM language tables overlap");
    // A small overlap stays below the RomFS size and changes nothing.
    EXPECT_EQ(Codes(DetectGameLanguages(BuildImage(dir.Path(), "small.bin", "--languages 1,3 --qm-overlap 2"), 0, 0)),
              (std::vector<std::string>{"en", "de"}));
}

TEST(DetectGameLanguages, ReadsTheRomfsRangeOfTheFile) {
    tavro_test::TempDir dir;
    // The RomFS starts at byte 512 and is size - 512 bytes long. The calls below move the offset
    // and the size around these two exact values.
    const fs::path image = BuildImage(dir.Path(), "prefixed.bin", "--prefix 512 --languages 3");
    const std::uint64_t size = fs::file_size(image);
    EXPECT_EQ(Codes(DetectGameLanguages(image, 512, 0)), std::vector<std::string>{"de"});
    EXPECT_EQ(Codes(DetectGameLanguages(image, 512, size - 512)), std::vector<std::string>{"de"});
    // Offset 0 puts the reader on the prefix bytes, where there is no Level-3 header.
    EXPECT_EQ(DetectionError(image, 0, 0), "Invalid RomFS Level-3 header");
    // The last file's data ends one byte past a RomFS cut short.
    EXPECT_EQ(DetectionError(image, 512, size - 513), "RomFS language payload outside image");
    EXPECT_EQ(DetectionError(image, size + 1, 0), "RomFS offset outside file");
    // 512 + (size - 511) is size + 1, the smallest range that runs past the end of the file.
    EXPECT_EQ(DetectionError(image, 512, size - 511), "RomFS size outside file");
    // 512 + UINT64_MAX wraps round to 511, which would look like a range inside the file. The size
    // must therefore be compared with the bytes left after the offset, not added to it.
    EXPECT_EQ(DetectionError(image, 512, UINT64_MAX), "RomFS size outside file");
    // An offset equal to the file size is still accepted as an offset. It leaves zero bytes, so
    // the failure comes from the first metadata read and has a different message from the size + 1
    // case.
    EXPECT_EQ(DetectionError(image, size, 0), "RomFS language metadata outside image");
    // Checked by type, because the text of a filesystem_error holds the path and the system's
    // wording. DetectionError would catch it too, since the type derives from runtime_error.
    EXPECT_THROW(DetectGameLanguages(dir.Path() / "missing.bin", 0, 0), fs::filesystem_error);
}

TEST(DetectGameLanguages, DamagedImagesRaiseTheirStepsMessage) {
    struct Case {
        const char* corruption;
        const char* message;
    };
    const Case cases[] = {
        {"header-length-39", "Invalid RomFS Level-3 header"},
        {"odd-name-length", "Invalid RomFS name extent"},
        {"name-past-metadata", "Invalid RomFS name extent"},
        {"truncated-entry", "Truncated language metadata"},
        {"metadata-past-image", "RomFS language metadata outside image"},
        {"qm-count-0", "Invalid QM language table"},
        {"qm-version-3", "Invalid QM language table"},
        {"qm-15-bytes", "Truncated QM language table"},
        {"qm-slot-in-table", "QM language payload outside file"},
        {"qm-payload-past-file", "QM language payload outside file"},
        {"qm-offset-without-size", "QM language payload outside file"},
        {"unrelated-past-romfs", "RomFS language payload outside image"},
        {"data-offset-near-2-64", "RomFS language payload outside image"},
    };
    tavro_test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.corruption);
        // Each damage is built bare and behind an IVFC prefix and must give the same message in
        // both. The leading space in " --ivfc" separates it from the corruption name it is
        // appended to.
        for (const char* layout : {"", " --ivfc"}) {
            SCOPED_TRACE(layout);
            const fs::path image = BuildImage(dir.Path(), "damaged.bin", std::string("--corrupt ") + c.corruption + layout);
            EXPECT_EQ(DetectionError(image), c.message);
        }
    }
}

TEST(DetectGameLanguages, FlippedBytesGiveLanguagesOrAKnownMessage) {
    const std::set<std::string> messages = {
        "RomFS language metadata outside image", "Cannot read RomFS language metadata",
        "Invalid RomFS Level-3 header", "Truncated language metadata", "Invalid RomFS name extent",
        "RomFS language payload outside image", "Truncated QM language table", "Invalid QM language table",
        "QM language payload outside file", "No complete TAVRO menu/message language found in RomFS",
    };
    tavro_test::TempDir dir;
    // The fixed seed repeats the same flips on every run with the same standard library, so the
    // round number in a failure message is enough to find the damaged image again.
    std::mt19937 random(0x1a2b3c4d);
    for (const char* options : {"--languages 0,1,3", "--languages 4,6 --ivfc"}) {
        const fs::path good = BuildImage(dir.Path(), "good.bin", options);
        std::ifstream in(good, std::ios::binary);
        // The extra parentheses round the first iterator keep this from being parsed as a function
        // declaration.
        const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Most flips land in the header and metadata, where a wrong value steers the reader.
        const std::size_t level3 = original.compare(0, 4, "IVFC") == 0 ? 0x1000 : 0;
        // The window is at most 0x400 bytes from the Level-3 start, and shorter when the image
        // ends earlier. Both distributions below include their upper bound, hence the - 1.
        const std::size_t metadataEnd = std::min(original.size(), level3 + 0x400);
        std::uniform_int_distribution<std::size_t> anywhere(0, original.size() - 1);
        std::uniform_int_distribution<std::size_t> metadata(level3, metadataEnd - 1);
        // Starts at 1 because XOR with 0 would leave the byte as it was.
        std::uniform_int_distribution<int> bits(1, 255);
        std::uniform_int_distribution<int> flipCount(1, 4);
        int languagesFound = 0;
        for (int round = 0; round < 400; ++round) {
            std::string damaged = original;
            for (int flip = flipCount(random); flip > 0; --flip) {
                // Every fourth round, 100 of the 400, may hit any byte of the image; the other 300
                // stay in the metadata window.
                const std::size_t at = round % 4 == 0 ? anywhere(random) : metadata(random);
                damaged[at] = static_cast<char>(damaged[at] ^ bits(random));
            }
            const fs::path image = dir.Path() / "flipped.bin";
            // The stream is a temporary, so it is flushed and closed at the end of this statement,
            // before the detector opens the file.
            std::ofstream(image, std::ios::binary | std::ios::trunc) << damaged;
            try {
                languagesFound += DetectGameLanguages(image, 0, 0).empty() ? 0 : 1;
            } catch (const std::runtime_error& error) {
                EXPECT_TRUE(messages.count(error.what())) << "round " << round << ": " << error.what();
            }
        }
        // Without this the loop would also pass if every damaged image were refused. At least one
        // round for each set of options must still give a language.
        EXPECT_GT(languagesFound, 0) << options;
    }
}

}  // namespace
}  // namespace TavroNativeGame
