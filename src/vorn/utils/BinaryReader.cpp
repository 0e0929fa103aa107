/*
 * Turns the bytes of a Stream into typed values. The stream holds the position, so a read moves it
 * on for whoever shares that stream, and range checks are left to the stream too. Wider numbers
 * pass through ReadValue, which applies the chosen byte order; single bytes and the characters of
 * strings bypass it. Set the order before reading, since it affects only later reads.
 */
#include "vorn/utils/BinaryReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "vorn/utils/MemoryStream.h"

namespace Vorn {

BinaryReader::BinaryReader(const char* data, std::uint64_t length)
    : mStream(std::make_shared<MemoryStream>(data, length)) {}

// Takes ownership: the shared pointer deletes the raw stream.
BinaryReader::BinaryReader(Stream* stream) : mStream(stream) {}

BinaryReader::BinaryReader(std::shared_ptr<Stream> stream) : mStream(std::move(stream)) {}

void BinaryReader::SetEndianness(Endianness endianness) { mEndianness = endianness; }

Endianness BinaryReader::GetEndianness() const { return mEndianness; }

void BinaryReader::Seek(int offset, SeekOffsetType origin) { mStream->Seek(offset, origin); }

std::uint64_t BinaryReader::GetBaseAddress() const { return mStream->GetBaseAddress(); }

// Skips without reading, so a negative length steps back.
void BinaryReader::Read(int length) { mStream->Seek(length, SeekOffsetType::FromCurrent); }

// A negative length turns into a huge unsigned one, which MemoryStream refuses by throwing.
void BinaryReader::Read(char* destination, int length) {
    mStream->Read(destination, static_cast<std::uint64_t>(static_cast<std::int64_t>(length)));
}

template <typename T>
T BinaryReader::ReadValue() {
    char bytes[sizeof(T)];
    mStream->Read(bytes, sizeof(T));
    // On a little-endian host, the big-endian bytes 01 02 are turned round and give 0x0102 = 258.
    if (mEndianness != Endianness::LittleEndian) std::reverse(bytes, bytes + sizeof(T));
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

char BinaryReader::ReadChar() { return static_cast<char>(mStream->ReadByte()); }

std::int8_t BinaryReader::ReadInt8() { return static_cast<std::int8_t>(mStream->ReadByte()); }

std::uint8_t BinaryReader::ReadUByte() { return mStream->ReadByte(); }

std::int16_t BinaryReader::ReadInt16() { return ReadValue<std::int16_t>(); }

std::uint16_t BinaryReader::ReadUInt16() { return ReadValue<std::uint16_t>(); }

std::int32_t BinaryReader::ReadInt32() { return ReadValue<std::int32_t>(); }

std::uint32_t BinaryReader::ReadUInt32() { return ReadValue<std::uint32_t>(); }

std::int64_t BinaryReader::ReadInt64() { return ReadValue<std::int64_t>(); }

std::uint64_t BinaryReader::ReadUInt64() { return ReadValue<std::uint64_t>(); }

float BinaryReader::ReadFloat() {
    const float value = ReadValue<float>();
    // A NaN in the data counts as a failed read, though the position has already moved past it.
    if (std::isnan(value)) throw std::runtime_error("BinaryReader::ReadFloat(): Error reading stream");
    return value;
}

double BinaryReader::ReadDouble() {
    const double value = ReadValue<double>();
    if (std::isnan(value)) throw std::runtime_error("BinaryReader::ReadDouble(): Error reading stream");
    return value;
}

std::string BinaryReader::ReadString() {
    const std::uint32_t length = ReadUInt32();
    // Byte by byte, so a forged length ends at the stream's end instead of allocating for it.
    std::string text;
    for (std::uint32_t i = 0; i < length; ++i) text += static_cast<char>(mStream->ReadByte());
    return text;
}

// Keeps the zero byte, so "ab" and its terminator give three characters; at the stream's end it
// returns what it has without throwing.
std::string BinaryReader::ReadCString() {
    std::string text;
    while (mStream->GetBaseAddress() < mStream->GetLength()) {
        const char c = static_cast<char>(mStream->ReadByte());
        text += c;
        if (c == '\0') break;
    }
    return text;
}

std::vector<char> BinaryReader::ToVector() { return mStream->ToVector(); }

void BinaryReader::Close() { mStream->Close(); }

}  // namespace Vorn
