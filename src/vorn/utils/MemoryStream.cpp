/*
 * Serves reads and writes from one byte vector in memory, with a single position for both. Reads
 * throw past the vector's end, while writes extend it through GrowTo. A vector handed in as a
 * pointer is shared, so its other holders see what is written; the constructor from raw bytes
 * copies them. Seek checks nothing, and a position past the end shows up only at the next read.
 */
#include "vorn/utils/MemoryStream.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace Vorn {

MemoryStream::MemoryStream() : mBuffer(std::make_shared<std::vector<char>>()), mRecordedSize(0) {}

MemoryStream::MemoryStream(const char* data, std::uint64_t length)
    : mBuffer(std::make_shared<std::vector<char>>(data, data + length)), mRecordedSize(length) {}

MemoryStream::MemoryStream(std::shared_ptr<std::vector<char>> buffer) : MemoryStream(std::move(buffer), 0) {}

// The size is read through the member, since the parameter has been moved from by then.
MemoryStream::MemoryStream(std::shared_ptr<std::vector<char>> buffer, std::uint64_t startPosition)
    : mBuffer(std::move(buffer)), mRecordedSize(mBuffer->size()) {
    mBaseAddress = startPosition;
}

std::uint64_t MemoryStream::GetLength() { return mBuffer->size(); }

void MemoryStream::Seek(int offset, SeekOffsetType origin) {
    // Positions wrap like unsigned numbers; a seek before the start lands far past the end.
    const auto delta = static_cast<std::uint64_t>(static_cast<std::int64_t>(offset));
    switch (origin) {
        case SeekOffsetType::FromStart: mBaseAddress = delta; break;
        case SeekOffsetType::FromCurrent: mBaseAddress += delta; break;
        // Offset 0 is the last byte, not the end: with size 10, offsets 0 and 3 give positions 9
        // and 6.
        case SeekOffsetType::FromEnd: mBaseAddress = mRecordedSize - 1 - delta; break;
    }
}

std::unique_ptr<char[]> MemoryStream::Read(std::uint64_t length) {
    // The length is checked before anything is allocated for it.
    if (mBaseAddress >= mBuffer->size() || mBuffer->size() - mBaseAddress < length) {
        throw std::out_of_range("MemoryStream::Read(): read past the end of the stream");
    }
    auto block = std::make_unique<char[]>(length);
    Read(block.get(), length);
    return block;
}

void MemoryStream::Read(char* destination, std::uint64_t length) {
    // Subtracting instead of adding keeps a huge length from overflowing. At the end even a length
    // of 0 throws.
    if (mBaseAddress >= mBuffer->size() || mBuffer->size() - mBaseAddress < length) {
        throw std::out_of_range("MemoryStream::Read(): read past the end of the stream");
    }
    std::memcpy(destination, mBuffer->data() + mBaseAddress, length);
    mBaseAddress += length;
}

std::uint8_t MemoryStream::ReadByte() {
    if (mBaseAddress >= mBuffer->size()) {
        throw std::out_of_range("MemoryStream::ReadByte(): read past the end of the stream");
    }
    return static_cast<std::uint8_t>((*mBuffer)[mBaseAddress++]);
}

void MemoryStream::GrowTo(std::uint64_t size) {
    // Never shrinks; a gap left by seeking past the end is filled with zeros.
    if (size <= mBuffer->size()) return;
    mBuffer->resize(size);
    mRecordedSize = size;
}

void MemoryStream::Write(char* source, std::uint64_t length) {
    // Without this the end could wrap to a small number, GrowTo would do nothing and memcpy would
    // write outside the vector.
    if (length > std::numeric_limits<std::uint64_t>::max() - mBaseAddress) {
        throw std::out_of_range("MemoryStream::Write(): write past the largest position");
    }
    GrowTo(mBaseAddress + length);
    if (length > 0) std::memcpy(mBuffer->data() + mBaseAddress, source, length);
    mBaseAddress += length;
}

void MemoryStream::WriteByte(std::int8_t value) {
    if (mBaseAddress == std::numeric_limits<std::uint64_t>::max()) {
        throw std::out_of_range("MemoryStream::WriteByte(): write past the largest position");
    }
    GrowTo(mBaseAddress + 1);
    (*mBuffer)[mBaseAddress++] = static_cast<char>(value);
}

// Copies the whole vector, wherever the position is.
std::vector<char> MemoryStream::ToVector() { return *mBuffer; }

void MemoryStream::Flush() {}

void MemoryStream::Close() {}

}  // namespace Vorn
