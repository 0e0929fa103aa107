#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vorn/utils/Stream.h"

namespace Vorn {

// Typed reads from a stream in a chosen byte order. Short reads raise std::out_of_range; a float
// or double that reads as NaN raises std::runtime_error.
class BinaryReader {
public:
    // Reads from its own memory stream over a copy of the bytes.
    BinaryReader(const char* data, std::uint64_t length);
    // Takes ownership of the stream.
    explicit BinaryReader(Stream* stream);
    explicit BinaryReader(std::shared_ptr<Stream> stream);

    void SetEndianness(Endianness endianness);
    Endianness GetEndianness() const;

    void Seek(int offset, SeekOffsetType origin);
    std::uint64_t GetBaseAddress() const;

    // Skips the bytes without reading them.
    void Read(int length);
    void Read(char* destination, int length);

    char ReadChar();
    std::int8_t ReadInt8();
    std::uint8_t ReadUByte();
    std::int16_t ReadInt16();
    std::uint16_t ReadUInt16();
    std::int32_t ReadInt32();
    std::uint32_t ReadUInt32();
    std::int64_t ReadInt64();
    std::uint64_t ReadUInt64();
    float ReadFloat();
    double ReadDouble();
    // A uint32 length, then that many bytes.
    std::string ReadString();
    // Bytes up to and including a zero byte, or to the end of the stream when there is none.
    std::string ReadCString();

    std::vector<char> ToVector();
    void Close();

private:
    template <typename T>
    T ReadValue();

    std::shared_ptr<Stream> mStream;
    Endianness mEndianness = Endianness::LittleEndian;
};

}  // namespace Vorn
