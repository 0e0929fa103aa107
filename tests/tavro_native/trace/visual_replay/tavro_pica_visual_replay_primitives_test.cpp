/*
 * Tests the lowest layer of the replay format: the four-byte header, fixed-width values,
 * length-prefixed strings and byte runs, and bounded counts. A Writer appends to a growing buffer
 * and a Reader walks such a buffer in the same order, returning false on bad input. The tests hold
 * the reader to two rules that higher layers lean on: cut or oversized values leave the output
 * untouched, and lengths and counts are compared with the bytes left before they are used. The
 * header comes first because its version sets the flags for what follows.
 */
#include "tavro_native/trace/tavro_pica_visual_replay_primitives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace TavroNativeGame::VisualReplay {
namespace {

// The version is a character, not a number: version 5 is stored as '5', and letters carry on after
// '9'.
std::vector<std::uint8_t> HeaderBytes(char version) { return {'P', 'V', 'R', static_cast<std::uint8_t>(version)}; }

TEST(VisualReplayHeader, RefusesShortAndUnknownHeaders) {
    // Covers each header shorter than four bytes, the characters just outside the accepted ranges
    // ('0' and ':' around the digits, '@' and 'L' around the capitals), lower-case letters, and
    // wrong magic bytes in front of a version that would otherwise be accepted.
    const std::vector<std::vector<std::uint8_t>> refused{
        {}, {'P'}, {'P', 'V'}, {'P', 'V', 'R'}, HeaderBytes('0'), HeaderBytes('L'), HeaderBytes('a'),
        HeaderBytes('k'), HeaderBytes(':'), HeaderBytes('@'), {'P', 'V', 'Q', '9'}, {'Q', 'V', 'R', 'K'},
        {'R', 'V', 'P', 'K'},
    };
    for (const auto& bytes : refused) {
        Reader reader(bytes);
        FeatureFlags flags;
        EXPECT_FALSE(reader.Header(flags)) << std::string(bytes.begin(), bytes.end());
    }
}

// Flags accumulate: a version turns on its own flag and those of earlier versions. Reading relies
// on this to know which fields a file contains.
TEST(VisualReplayHeader, DerivesFeatureAndLetterFlagsFromTheVersion) {
    struct Case {
        char version;
        int level;           // feature flags 1 to 8 on from level 2 to 9
        bool copy_references;
        int letters;         // letter flags 'A' onward that are set
    };
    const Case cases[] = {
        {'1', 1, false, 0}, {'2', 2, false, 0}, {'5', 5, false, 0}, {'8', 8, false, 0}, {'9', 9, false, 0},
        {'A', 9, false, 1}, {'D', 9, false, 4}, {'E', 9, true, 5},  {'K', 9, true, 11},
    };
    for (const Case& c : cases) {
        const auto bytes = HeaderBytes(c.version);
        Reader reader(bytes);
        FeatureFlags flags;
        ASSERT_TRUE(reader.Header(flags)) << c.version;
        const bool levels[] = {flags.level2, flags.level3, flags.level4, flags.level5,
                               flags.level6, flags.level7, flags.level8, flags.level9};
        // Index 0 stands for level2, hence the offset. For '5' the indices 0 to 3 are on (levels 2
        // to 5) and 4 to 7 are off; '1' turns none on.
        for (int i = 0; i < 8; ++i) EXPECT_EQ(levels[i], c.level >= i + 2) << c.version << " level " << i + 2;
        EXPECT_EQ(flags.copy_references, c.copy_references) << c.version;
        for (int i = 0; i < static_cast<int>(kLetterFlagCount); ++i) {
            // Letter values count up from 'A' as 0, so version 'D' sets indices 0 to 3 and leaves
            // 4 and up clear.
            EXPECT_EQ(reader.Letter(static_cast<Letter>(i)), i < c.letters) << c.version << " letter " << i;
        }
        // The header takes exactly four bytes; reading more would swallow the start of the body.
        EXPECT_TRUE(reader.AtEnd());
    }
}

TEST(VisualReplayPrimitives, WriterHeaderIsTheNewestVersion) {
    Writer writer;
    writer.Header();
    // The writer produces just this version, so tests of older ones have to put their header bytes
    // together by hand.
    EXPECT_EQ(writer.Output(), HeaderBytes('K'));
}

TEST(VisualReplayPrimitives, ValuesRoundTripLeastSignificantByteFirst) {
    Writer writer;
    writer.U8(0xAB);
    writer.Bool(true);
    writer.U16(0x1234);
    writer.I16(-2);
    writer.U32(0x89ABCDEFu);
    writer.I32(-5);
    writer.U64(0x0102030405060708ull);
    // Negative zero and NaN are chosen because a conversion that goes through the value instead of
    // the bits could lose them.
    writer.Float(-0.0f);
    writer.Double(std::numeric_limits<double>::quiet_NaN());
    writer.String("hi");
    const std::vector<std::uint8_t> payload{9, 8, 7};
    writer.Bytes(payload);
    const auto& out = writer.Output();
    // The string takes 4 length bytes plus 2 characters and the payload 4 plus 3, which gives 47
    // in total.
    ASSERT_EQ(out.size(), 1u + 1 + 2 + 2 + 4 + 4 + 8 + 4 + 8 + 6 + 7);
    // Offsets follow from the write order: U16 at 2, I16 at 4, U32 at 6, I32 at 10 and U64 at 14.
    // The low byte of the U32 is thus at 6 and its high byte at 9.
    EXPECT_EQ(out[2], 0x34);
    EXPECT_EQ(out[3], 0x12);
    EXPECT_EQ(out[6], 0xEF);
    EXPECT_EQ(out[9], 0x89);
    EXPECT_EQ(out[14], 0x08);
    EXPECT_EQ(out[21], 0x01);

    Reader reader(out);
    std::uint8_t u8 = 0;
    bool flag = false;
    std::uint16_t u16 = 0;
    std::int16_t i16 = 0;
    std::uint32_t u32 = 0;
    std::int32_t i32 = 0;
    std::uint64_t u64 = 0;
    float f = 1.0f;
    double d = 0.0;
    std::string text;
    std::vector<std::uint8_t> bytes;
    // The short-circuit chain reads in write order and stops at the first failure. The 3 is the
    // upper bound for the payload, equal to its real length.
    ASSERT_TRUE(reader.U8(u8) && reader.Bool(flag) && reader.U16(u16) && reader.I16(i16) && reader.U32(u32) &&
                reader.I32(i32) && reader.U64(u64) && reader.Float(f) && reader.Double(d) && reader.String(text) &&
                reader.Bytes(bytes, 3));
    EXPECT_EQ(u8, 0xAB);
    EXPECT_TRUE(flag);
    EXPECT_EQ(u16, 0x1234);
    EXPECT_EQ(i16, -2);
    EXPECT_EQ(u32, 0x89ABCDEFu);
    EXPECT_EQ(i32, -5);
    EXPECT_EQ(u64, 0x0102030405060708ull);
    // -0.0f equals 0.0f, so the sign bit has to be checked on its own.
    EXPECT_TRUE(f == 0.0f && std::signbit(f));
    EXPECT_TRUE(std::isnan(d));
    EXPECT_EQ(text, "hi");
    EXPECT_EQ(bytes, payload);
    EXPECT_TRUE(reader.AtEnd());
}

TEST(VisualReplayPrimitives, CutValuesFailWithoutAdvancing) {
    const std::vector<std::uint8_t> three{1, 2, 3};
    Reader reader(three);
    // 77 is a marker: a reader that stored the bytes it did find would change it.
    std::uint32_t u32 = 77;
    EXPECT_FALSE(reader.U32(u32));
    EXPECT_EQ(u32, 77u);
    std::uint64_t u64 = 77;
    const std::vector<std::uint8_t> seven(7, 0xFF);
    Reader short_reader(seven);
    EXPECT_FALSE(short_reader.U64(u64));
    EXPECT_EQ(u64, 77u);
    // An unmoved position means a failed read does not consume the seven bytes that were there.
    EXPECT_EQ(short_reader.Position(), 0u);
}

TEST(VisualReplayPrimitives, BoolAboveOneFails) {
    const std::vector<std::uint8_t> two{2};
    Reader reader(two);
    bool value = false;
    // A byte of 2 is refused instead of being taken as true, since it would be written back as a
    // different byte.
    EXPECT_FALSE(reader.Bool(value));
}

TEST(VisualReplayPrimitives, LengthsAreCheckedAgainstBoundAndInputBeforeUse) {
    // Writes a length prefix that need not match the number of bytes after it, so the claim and
    // the actual input can disagree.
    auto with_length = [](std::uint32_t length, std::size_t present) {
        Writer writer;
        writer.U32(length);
        std::vector<std::uint8_t> bytes = writer.TakeOutput();
        bytes.resize(bytes.size() + present, 'x');
        return bytes;
    };
    {
        const auto bytes = with_length(kMaxStringBytes, kMaxStringBytes);
        Reader reader(bytes);
        std::string text;
        EXPECT_TRUE(reader.String(text));
        EXPECT_EQ(text.size(), kMaxStringBytes);
    }
    {
        const auto bytes = with_length(kMaxStringBytes + 1, kMaxStringBytes + 1);
        Reader reader(bytes);
        std::string text = "kept";
        // One byte over the limit fails although the input really contains that many bytes, so the
        // bound alone decides.
        EXPECT_FALSE(reader.String(text));
        EXPECT_EQ(text, "kept");
    }
    {
        // Within the bound but past the end of the input: refused before anything is allocated.
        const auto bytes = with_length(100, 99);
        Reader reader(bytes);
        std::vector<std::uint8_t> out{5};
        EXPECT_FALSE(reader.Bytes(out, 1000));
        EXPECT_EQ(out, std::vector<std::uint8_t>{5});
        // Position 0 shows that the four prefix bytes are given back too, not just the payload
        // left unread.
        EXPECT_EQ(reader.Position(), 0u);
    }
    {
        const auto bytes = with_length(10, 10);
        Reader reader(bytes);
        std::vector<std::uint8_t> out;
        // The bound is inclusive: ten bytes fail against 9 and pass against 10.
        EXPECT_FALSE(reader.Bytes(out, 9));
        Reader exact(bytes);
        EXPECT_TRUE(exact.Bytes(out, 10));
        EXPECT_EQ(out.size(), 10u);
    }
}

// A count passes if it is within the bound and count times smallest element fits in the bytes
// left. 512 elements of 8 bytes fit 4096 exactly, whereas 4096 of them would need 32768. Zero
// passes with nothing behind it.
TEST(VisualReplayPrimitives, CountsAreHeldToTheirBoundAndTheBytesLeft) {
    struct Case {
        std::uint32_t count;
        std::uint32_t bound;
        std::size_t smallest_element;
        std::size_t bytes_after;
        bool accepted;
    };
    const Case cases[] = {
        {4096, 4096, 1, 4096, true}, {4097, 4096, 1, 5000, false},  // bound
        {4096, 4096, 8, 4096, false},                                // a few bytes claiming many elements
        {512, 4096, 8, 4096, true},  {0, 0, 8, 0, true},  {1, 0, 1, 1, false},
    };
    for (const Case& c : cases) {
        Writer writer;
        writer.Count(c.count);
        auto bytes = writer.TakeOutput();
        // Filler zeros suffice, because the check depends on how many bytes remain and not on what
        // they contain.
        bytes.resize(bytes.size() + c.bytes_after);
        Reader reader(bytes);
        std::uint32_t count = 0;
        EXPECT_EQ(reader.Count(count, c.bound, c.smallest_element), c.accepted) << c.count << "/" << c.bound;
        if (c.accepted) {
            EXPECT_EQ(count, c.count);
        }
    }
}

}  // namespace
}  // namespace TavroNativeGame::VisualReplay
