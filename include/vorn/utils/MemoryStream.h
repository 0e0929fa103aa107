#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vorn/utils/Stream.h"

namespace Vorn {

// A stream over a byte vector that may be shared with the file record it came from. Seeks are not
// checked; the next read is.
class MemoryStream : public Stream {
public:
    MemoryStream();
    MemoryStream(const char* data, std::uint64_t length);
    explicit MemoryStream(std::shared_ptr<std::vector<char>> buffer);
    MemoryStream(std::shared_ptr<std::vector<char>> buffer, std::uint64_t startPosition);

    std::uint64_t GetLength() override;
    // FromEnd counts back from the last byte: offset 0 selects it.
    void Seek(int offset, SeekOffsetType origin) override;
    std::unique_ptr<char[]> Read(std::uint64_t length) override;
    void Read(char* destination, std::uint64_t length) override;
    std::uint8_t ReadByte() override;
    // Writes past the end grow the buffer (new bytes zero); the end used by FromEnd grows with it.
    void Write(char* source, std::uint64_t length) override;
    void WriteByte(std::int8_t value) override;
    std::vector<char> ToVector() override;
    void Flush() override;
    void Close() override;

private:
    void GrowTo(std::uint64_t size);

    std::shared_ptr<std::vector<char>> mBuffer;
    std::uint64_t mRecordedSize;
};

}  // namespace Vorn
