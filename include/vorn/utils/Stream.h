#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Vorn {

// Byte order of multi-byte values; readers take every nonzero value as big-endian.
enum class Endianness : std::int32_t { LittleEndian = 0, BigEndian = 1 };

enum class SeekOffsetType : std::int32_t { FromStart = 0, FromCurrent = 1, FromEnd = 2 };

// A byte stream with a position (the base address). Reads past the end raise std::out_of_range.
class Stream {
public:
    virtual ~Stream() = default;

    virtual std::uint64_t GetLength() = 0;
    virtual void Seek(int offset, SeekOffsetType origin) = 0;
    virtual std::unique_ptr<char[]> Read(std::uint64_t length) = 0;
    virtual void Read(char* destination, std::uint64_t length) = 0;
    virtual std::uint8_t ReadByte() = 0;
    virtual void Write(char* source, std::uint64_t length) = 0;
    virtual void WriteByte(std::int8_t value) = 0;
    virtual std::vector<char> ToVector() = 0;
    virtual void Flush() = 0;
    virtual void Close() = 0;

    std::uint64_t GetBaseAddress() const { return mBaseAddress; }

protected:
    std::uint64_t mBaseAddress = 0;
};

}  // namespace Vorn
