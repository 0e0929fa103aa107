/*
 * Feeds short texts to PicaWaterTextureCatalog::Parse and pins down which of them give a catalog
 * and what that catalog then answers. One test walks a table of accepted and refused texts; the
 * other two parse a few entries and look them up with Find. A lookup needs the hash together with
 * a packed size, width in the upper 16 bits and height in the lower, so swapping the two sizes
 * asks for another entry.
 */
#include "fast/pica/pica_water_texture_catalog.h"

#include <gtest/gtest.h>

#include <string>

namespace Fast::Renderer3ds {
namespace {

const std::string kHeader = "corvane-water-textures 1\n";

TEST(PicaWaterTextureCatalog, AcceptsAndRejectsFilesAsAWhole) {
    struct Case {
        const char* name;
        std::string text;
        bool accepted;
        std::size_t entries;
    };
    // Rows come in near pairs that mark a limit. A number may be padded with zeros to six digits
    // (000064) but not to seven (0000001), though both spell a value in range. The last row puts a
    // good line before a bad one: the whole text is refused, not cut down to one entry.
    const Case cases[] = {
        {"header only", "corvane-water-textures 1", true, 0},
        {"header with line feed", kHeader, true, 0},
        {"header with carriage return", "corvane-water-textures 1\r\n", true, 0},
        {"entry", kHeader + "abc 64 32 1\n", true, 1},
        {"entry without final line feed", kHeader + "abc 64 32 1", true, 1},
        {"entry ended by CRLF", kHeader + "abc 64 32 1\r\n", true, 1},
        {"empty lines", kHeader + "\n\r\nabc 64 32 1\n\n", true, 1},
        {"one trailing space", kHeader + "abc 64 32 1 \n", true, 1},
        {"sixteen hex digits and limits", kHeader + "0123456789abcdef 65535 65535 255\n", true, 1},
        {"six-digit field", kHeader + "a 000064 32 1\n", true, 1},
        {"empty file", "", false, 0},
        {"header with trailing space", "corvane-water-textures 1 \n", false, 0},
        {"other version", "corvane-water-textures 2\n", false, 0},
        {"upper-case header", "CORVANE-WATER-TEXTURES 1\n", false, 0},
        {"upper-case hex", kHeader + "ABC 64 32 1\n", false, 0},
        {"two spaces", kHeader + "abc  64 32 1\n", false, 0},
        {"leading space", kHeader + " abc 64 32 1\n", false, 0},
        {"tab", kHeader + "abc\t64 32 1\n", false, 0},
        {"three fields", kHeader + "abc 64 32\n", false, 0},
        {"five fields", kHeader + "abc 64 32 1 0\n", false, 0},
        {"two trailing spaces", kHeader + "abc 64 32 1  \n", false, 0},
        {"flags 256", kHeader + "abc 64 32 256\n", false, 0},
        {"width 65536", kHeader + "abc 65536 32 1\n", false, 0},
        {"seven-digit field", kHeader + "abc 0000001 32 1\n", false, 0},
        {"seventeen hex digits", kHeader + "0123456789abcdef0 64 32 1\n", false, 0},
        {"bad line after good ones", kHeader + "abc 64 32 1\nabc 64 32 x\n", false, 0},
    };
    for (const Case& c : cases) {
        const std::optional<PicaWaterTextureCatalog> catalog = PicaWaterTextureCatalog::Parse(c.text);
        // The assertion ends the test at the first wrong row, so the row's name is streamed to
        // tell which one it was.
        ASSERT_EQ(catalog.has_value(), c.accepted) << c.name;
        if (catalog) {
            EXPECT_EQ(catalog->Entries().size(), c.entries) << c.name;
        }
    }
}

TEST(PicaWaterTextureCatalog, FindsByHashAndSize) {
    // Hashes are read as hexadecimal and sizes as decimal, so the lines starting with 10 answer to
    // 0x10. They share a hash and differ in size, which keeps them two separate entries.
    const auto catalog = PicaWaterTextureCatalog::Parse(kHeader +
                                                        "ffffffffffffffff 8 8 4\n"
                                                        "10 64 32 1\n"
                                                        "10 32 64 2\n"
                                                        "2 64 32 9\n");
    ASSERT_TRUE(catalog);
    ASSERT_EQ(catalog->Entries().size(), 4u);
    // Sorting by text would put 10 ahead of 2, and sorting as signed values would put
    // ffffffffffffffff, then -1, in front.
    EXPECT_EQ(catalog->Entries().front().hash, 2u);  // sorted as unsigned values
    EXPECT_EQ(catalog->Entries().back().hash, 0xffffffffffffffffu);
    EXPECT_EQ(catalog->Find(0x10, 64u << 16 | 32), 1);
    EXPECT_EQ(catalog->Find(0x10, 32u << 16 | 64), 2);
    EXPECT_EQ(catalog->Find(0xffffffffffffffffu, 8u << 16 | 8), 4);
    EXPECT_EQ(catalog->Find(0x10, 64u << 16 | 64), std::nullopt);  // listed only with other sizes
    EXPECT_EQ(catalog->Find(0x11, 64u << 16 | 32), std::nullopt);
}

TEST(PicaWaterTextureCatalog, DuplicateKeysGiveOneEntrysFlags) {
    const auto catalog = PicaWaterTextureCatalog::Parse(kHeader + "abc 16 16 1\nabc 16 16 2\n");
    ASSERT_TRUE(catalog);
    EXPECT_EQ(catalog->Entries().size(), 2u);
    const std::optional<std::uint8_t> flags = catalog->Find(0xabc, 16u << 16 | 16);
    ASSERT_TRUE(flags);
    // The union of the two flags would be 3. The cast to int makes a failure print a number, since
    // a std::uint8_t streams as a character.
    EXPECT_TRUE(*flags == 1 || *flags == 2) << int{*flags};  // never the union
}

}  // namespace
}  // namespace Fast::Renderer3ds
