/*
 * Pins down the values, byte orders, exceptions and positions of BinaryReader, then the seeking,
 * bounds and buffer sharing of MemoryStream. Most checks are tables: a row holds input, an action
 * and the expected outcome, and runs on a freshly built reader or stream, so rows do not affect
 * each other. SCOPED_TRACE puts the row's name into a failure message. The position is checked
 * along with the result, because later reads continue from wherever the last one, even a failed
 * one, left it.
 */
#include "vorn/utils/BinaryReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "vorn/utils/MemoryStream.h"

namespace {

using Vorn::BinaryReader;
using Vorn::Endianness;
using Vorn::MemoryStream;
using Vorn::SeekOffsetType;

// Takes ints so rows can write values such as 0xFF without a cast; the conversion to char keeps
// the low eight bits. The shared pointer is what MemoryStream takes to share a buffer.
std::shared_ptr<std::vector<char>> Bytes(std::initializer_list<int> values) {
    auto bytes = std::make_shared<std::vector<char>>();
    for (int v : values) bytes->push_back(static_cast<char>(v));
    return bytes;
}

// Copies the value in the machine's own byte order. The NaN rows set no order on their reader, so
// they count on its default matching this one.
std::vector<char> BytesOf(float value) {
    std::vector<char> bytes(sizeof(value));
    std::memcpy(bytes.data(), &value, sizeof(value));
    return bytes;
}

std::vector<char> BytesOf(double value) {
    std::vector<char> bytes(sizeof(value));
    std::memcpy(bytes.data(), &value, sizeof(value));
    return bytes;
}

// Each lambda turns its result into text, which lets one table cover integers, floats and strings.
// The bytes 1, 2, 3, 4 read as 0x04030201 in little-endian order and 0x01020304 in big-endian
// order. ReadCString consumes the zero and keeps it in the result, so "ab" plus zero is three
// characters long; without a zero it stops at the end of the data. ReadString takes a four-byte
// length first, itself subject to the byte order.
TEST(BinaryReaderTest, TypedReads) {
    const auto be = static_cast<Endianness>(7);  // any nonzero order is big-endian
    const struct {
        const char* name;
        std::vector<int> bytes;
        Endianness order;
        std::function<std::string(BinaryReader&)> read;
        std::string expected;
        uint64_t positionAfter;
    } cases[] = {
        {"u32 little", {1, 2, 3, 4}, Endianness::LittleEndian,
         [](BinaryReader& r) { return std::to_string(r.ReadUInt32()); }, std::to_string(0x04030201u), 4},
        {"u32 big", {1, 2, 3, 4}, Endianness::BigEndian,
         [](BinaryReader& r) { return std::to_string(r.ReadUInt32()); }, std::to_string(0x01020304u), 4},
        {"u32 order 7", {1, 2, 3, 4}, be, [](BinaryReader& r) { return std::to_string(r.ReadUInt32()); },
         std::to_string(0x01020304u), 4},
        {"i16 big", {0xFF, 0xFE}, Endianness::BigEndian, [](BinaryReader& r) { return std::to_string(r.ReadInt16()); },
         "-2", 2},
        {"u64 big", {1, 2, 3, 4, 5, 6, 7, 8}, Endianness::BigEndian,
         [](BinaryReader& r) { return std::to_string(r.ReadUInt64()); }, std::to_string(0x0102030405060708ull), 8},
        {"i8", {0x80}, Endianness::LittleEndian, [](BinaryReader& r) { return std::to_string(r.ReadInt8()); }, "-128", 1},
        {"float big", {0x3F, 0x80, 0, 0}, Endianness::BigEndian,
         [](BinaryReader& r) { return std::to_string(r.ReadFloat()); }, std::to_string(1.0f), 4},
        {"cstring stops after zero", {'a', 'b', 0, 'c'}, Endianness::LittleEndian,
         [](BinaryReader& r) { return r.ReadCString(); }, std::string("ab\0", 3), 3},
        {"cstring without zero", {'a', 'b'}, Endianness::LittleEndian, [](BinaryReader& r) { return r.ReadCString(); },
         "ab", 2},
        {"string of length 0", {0, 0, 0, 0, 'x'}, Endianness::LittleEndian,
         [](BinaryReader& r) { return r.ReadString(); }, "", 4},
        {"string big", {0, 0, 0, 2, 'h', 'i', '!'}, Endianness::BigEndian,
         [](BinaryReader& r) { return r.ReadString(); }, "hi", 6},
        {"skip never fails", {1, 2}, Endianness::LittleEndian,
         [](BinaryReader& r) {
             // Skips four bytes where only two exist: the position moves to 4 with no exception.
             // MemoryStream's own Read(4), tested further down, does raise past the end.
             r.Read(4);
             return std::string("skipped");
         },
         "skipped", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the reader, so the bytes outlive it.
        std::vector<char> bytes;
        for (int v : c.bytes) bytes.push_back(static_cast<char>(v));
        BinaryReader reader(bytes.data(), bytes.size());
        reader.SetEndianness(c.order);
        EXPECT_EQ(c.read(reader), c.expected);
        EXPECT_EQ(reader.GetBaseAddress(), c.positionAfter);
    }
}

// Missing data raises out_of_range and a NaN raises runtime_error; neither type derives from the
// other, so a row cannot pass with the wrong one. The positions show when each failure is noticed.
// A short u32 stays at 0. The string of claimed length 9 has read its four length bytes and the
// single 'a', hence 5. A NaN is rejected after its bytes are consumed, hence 4 and 8.
TEST(BinaryReaderTest, ShortReadsAndNaNsRaise) {
    const float nanF = std::numeric_limits<float>::quiet_NaN();
    const double nanD = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<char> bytes;
        std::function<void(BinaryReader&)> read;
        bool runtimeError;  // else out of range
        uint64_t positionAfter;
    };
    const std::vector<Case> cases = {
        {"u32 with two bytes", {1, 2}, [](BinaryReader& r) { r.ReadUInt32(); }, false, 0},
        {"byte at the end", {}, [](BinaryReader& r) { r.ReadUByte(); }, false, 0},
        {"string longer than the data", {9, 0, 0, 0, 'a'}, [](BinaryReader& r) { r.ReadString(); }, false, 5},
        {"float NaN", BytesOf(nanF), [](BinaryReader& r) { r.ReadFloat(); }, true, 4},
        {"double NaN", BytesOf(nanD), [](BinaryReader& r) { r.ReadDouble(); }, true, 8},
        {"negative length", {1, 2}, [](BinaryReader& r) {
             // A length of -1 must be refused, not taken as a huge unsigned size that would
             // overrun these four bytes.
             char out[4];
             r.Read(out, -1);
         }, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BinaryReader reader(c.bytes.data(), c.bytes.size());
        if (c.runtimeError) {
            EXPECT_THROW(c.read(reader), std::runtime_error);
        } else {
            EXPECT_THROW(c.read(reader), std::out_of_range);
        }
        EXPECT_EQ(reader.GetBaseAddress(), c.positionAfter);
    }
}

// FromEnd counts back from the last byte, not from one past it: with ten bytes, offset 0 gives 10
// - 0 - 1 = 9 and offset 3 gives 6. Seek itself does not check bounds; the next read does. An
// origin outside the enum leaves the position where it was.
TEST(MemoryStreamTest, SeeksAndBounds) {
    const auto ten = Bytes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    const struct {
        const char* name;
        uint64_t start;
        int offset;
        SeekOffsetType origin;
        uint64_t position;
    } seeks[] = {
        {"from end 0 is the last byte", 0, 0, SeekOffsetType::FromEnd, 9},
        {"from end 3", 0, 3, SeekOffsetType::FromEnd, 6},
        {"back two", 5, -2, SeekOffsetType::FromCurrent, 3},
        {"from start", 7, 2, SeekOffsetType::FromStart, 2},
        {"past the end is accepted", 0, 20, SeekOffsetType::FromStart, 20},
        {"unknown origin", 4, 1, static_cast<SeekOffsetType>(9), 4},
    };
    for (const auto& s : seeks) {
        SCOPED_TRACE(s.name);
        // The streams can share one buffer because seeking does not alter it.
        MemoryStream stream(ten, s.start);
        stream.Seek(s.offset, s.origin);
        EXPECT_EQ(stream.GetBaseAddress(), s.position);
    }

    MemoryStream stream(ten);
    stream.Seek(8, SeekOffsetType::FromStart);
    char out[4] = {};
    // Four bytes from position 8 would end at 12, past the ten available.
    EXPECT_THROW(stream.Read(out, 4), std::out_of_range);
    EXPECT_EQ(stream.GetBaseAddress(), 8u);  // a failed read does not move
    EXPECT_THROW(stream.Read(4), std::out_of_range);
    stream.Read(out, 2);
    EXPECT_EQ(out[0], 8);
    EXPECT_EQ(out[1], 9);
    // The two-byte read ended exactly at 10, which is allowed; one more byte is not.
    EXPECT_THROW(stream.ReadByte(), std::out_of_range);
    stream.Seek(-1, SeekOffsetType::FromStart);  // wraps far past the end
    // Adding a length to such a position can wrap round to a small number, so the bounds check has
    // to hold without relying on that sum.
    EXPECT_THROW(stream.ReadByte(), std::out_of_range);
    EXPECT_EQ(stream.ToVector(), *ten);  // the whole buffer, whatever the position
}

TEST(MemoryStreamTest, SharesItsBufferAndGrowsOnWrites) {
    auto buffer = Bytes({1, 2, 3});
    MemoryStream shared(buffer);
    // This read moves to index 1, the element changed next, so the second read shows whether the
    // stream sees the caller's buffer.
    EXPECT_EQ(shared.ReadByte(), 1);
    (*buffer)[1] = 42;  // no copy was made
    EXPECT_EQ(shared.ReadByte(), 42);

    const char copied[] = {5, 6};
    MemoryStream copy(copied, sizeof(copied));
    EXPECT_EQ(copy.GetLength(), 2u);

    MemoryStream grown;
    // Seeking beyond an empty stream allocates no visible data until a write comes. The three
    // bytes skipped then read as zeros, and the writes of two and one bytes bring the length to 6.
    grown.Seek(3, SeekOffsetType::FromStart);
    char bytes[] = {7, 8};
    grown.Write(bytes, 2);
    grown.WriteByte(9);
    EXPECT_EQ(grown.ToVector(), (std::vector<char>{0, 0, 0, 7, 8, 9}));
    // Length 6 gives position 6 - 0 - 1 = 5, the byte written last.
    grown.Seek(0, SeekOffsetType::FromEnd);  // the end moved with the writes
    EXPECT_EQ(grown.ReadByte(), 9);
}

}  // namespace
