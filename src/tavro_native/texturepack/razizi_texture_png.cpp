/*
 * Encodes RGBA8 pixels as a PNG in memory and writes it to a file. The encoder puts a filter byte
 * before each row, compresses the rows with zlib directly into the output, and then fills in the
 * chunk length and checksum that depend on the compressed size. The writer creates the parent
 * folder and hands the finished bytes to the platform's file replacement. Failures detected here
 * are thrown as std::runtime_error.
 */
#include "tavro_native/texturepack/razizi_texture_png.h"

#include <zlib.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/durable_replace.h"
#include "platform/process_memory.h"

namespace Tavro::Renderer {
namespace PngDetail {
namespace {

// CRC-32 of a chunk's type and data; crc32 takes a 32-bit length, so large data goes in steps.
std::uint32_t ChunkCrc(const std::uint8_t* cursor, std::size_t remaining) {
    // Yields the CRC's starting value, which is also the result for no bytes at all.
    uLong crc = crc32(0L, Z_NULL, 0);
    while (remaining > 0) {
        // A range of 2.5 GiB is taken as 1 GiB, 1 GiB and 0.5 GiB.
        const uInt step = remaining > 0x40000000u ? 0x40000000u : static_cast<uInt>(remaining);
        crc = crc32(crc, cursor, step);
        cursor += step;
        remaining -= step;
    }
    return static_cast<std::uint32_t>(crc);
}

}  // namespace

// PNG stores integers with the highest byte first: 1024 becomes 0, 0, 4, 0.
void AppendBigEndian32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value >> 24));
    bytes.push_back(static_cast<std::uint8_t>(value >> 16));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    bytes.push_back(static_cast<std::uint8_t>(value));
}

// `type` must have four characters, which is not checked here. `data` must not point into `bytes`,
// because appending may move that buffer.
void AppendPngChunk(std::vector<std::uint8_t>& bytes, std::string_view type, std::span<const std::uint8_t> data) {
    if (data.size() > 0xFFFFFFFFull) throw std::runtime_error("PNG chunk is too large");
    AppendBigEndian32(bytes, static_cast<std::uint32_t>(data.size()));
    // The checksum covers type and data but not the length, so its start is noted after the length
    // is written.
    const std::size_t typeStart = bytes.size();
    bytes.insert(bytes.end(), type.begin(), type.end());
    bytes.insert(bytes.end(), data.begin(), data.end());
    AppendBigEndian32(bytes, ChunkCrc(bytes.data() + typeStart, bytes.size() - typeStart));
}

std::vector<std::uint8_t> EncodePng(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba8) {
    const std::uint64_t rowBytes = static_cast<std::uint64_t>(width) * 4;
    // Each row takes one extra byte for its filter: a 2 by 2 image has rows of 8 bytes and a
    // filtered size of 18.
    const std::uint64_t filteredSize = static_cast<std::uint64_t>(height) * (rowBytes + 1);
    // The upper limit keeps the size within zlib's uLong, which has only 32 bits on Windows.
    if (width == 0 || height == 0 || rowBytes * height != rgba8.size() || filteredSize >= (1ull << 32)) {
        throw std::runtime_error("PNG encoder received invalid RGBA8 data");
    }
    // Written whole below, so left uninitialised; the large buffers of a map are filled once each,
    // so they take large pages (a 16 MiB map then faults 8 times instead of 4,096).
    const auto filtered = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(filteredSize));
    tavro_platform::AdviseLargePages(filtered.get(), static_cast<std::size_t>(filteredSize));
    for (std::uint64_t y = 0; y < height; ++y) {
        std::uint8_t* row = filtered.get() + y * (rowBytes + 1);
        // Filter type 0 means the row is stored unchanged.
        row[0] = 0;
        std::memcpy(row + 1, rgba8.data() + y * rowBytes, static_cast<std::size_t>(rowBytes));
    }

    std::vector<std::uint8_t> png{137, 80, 78, 71, 13, 10, 26, 10};
    std::vector<std::uint8_t> header;
    AppendBigEndian32(header, width);
    AppendBigEndian32(header, height);
    // 8 bits per channel, colour type 6 for RGBA, standard compression and filtering, no
    // interlacing.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    AppendPngChunk(png, "IHDR", header);

    // The stream is compressed straight into its IDAT chunk: no second buffer, no copy of it.
    uLongf compressedSize = compressBound(static_cast<uLong>(filteredSize));
    // Room for the length and type (8), the worst-case data, the checksum (4) and the whole IEND
    // chunk (12). Nothing appended later makes the vector grow, so it stays in the memory advised
    // below.
    png.reserve(png.size() + 8 + compressedSize + 4 + 12);
    tavro_platform::AdviseLargePages(png.data(), png.capacity());
    AppendBigEndian32(png, 0);  // the length, once known
    const std::size_t typeStart = png.size();
    png.insert(png.end(), {'I', 'D', 'A', 'T'});
    const std::size_t dataStart = png.size();
    // zlib needs the worst-case space up front; the vector is cut to the real size after
    // compression.
    png.resize(dataStart + compressedSize);
    // `compressedSize` goes in as the available space and comes back as the bytes written. Level 1
    // favours speed over file size.
    if (compress2(png.data() + dataStart, &compressedSize, filtered.get(), static_cast<uLong>(filteredSize), 1) !=
        Z_OK) {
        throw std::runtime_error("zlib failed while encoding PNG");
    }
    if (compressedSize > 0xFFFFFFFFull) throw std::runtime_error("PNG chunk is too large");
    png.resize(dataStart + compressedSize);
    // The placeholder sits in the four bytes before the type. A stream of 70,000 bytes is written
    // there as 0, 1, 17, 112.
    std::uint8_t* length = png.data() + typeStart - 4;
    length[0] = static_cast<std::uint8_t>(compressedSize >> 24);
    length[1] = static_cast<std::uint8_t>(compressedSize >> 16);
    length[2] = static_cast<std::uint8_t>(compressedSize >> 8);
    length[3] = static_cast<std::uint8_t>(compressedSize);
    // Must follow the resize, or the unused tail of the buffer would be included in the checksum.
    AppendBigEndian32(png, ChunkCrc(png.data() + typeStart, png.size() - typeStart));
    AppendPngChunk(png, "IEND", {});
    return png;
}

void WritePng(const std::filesystem::path& file, std::uint32_t width, std::uint32_t height,
              std::span<const std::uint8_t> rgba8) {
    // Encoding comes first, so invalid pixels throw before any folder is created.
    const std::vector<std::uint8_t> png = EncodePng(width, height, rgba8);
    std::error_code error;
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), error);
        // The error code is tested, not the return value, which is also false when the folder
        // already exists.
        if (error) throw std::runtime_error("unable to create texture dump directory: " + error.message());
    }
    tavro_platform::ReplacementFailure failure;
    // Only a view of the encoded bytes, so `png` has to live until the replacement returns.
    const std::string_view bytes(reinterpret_cast<const char*>(png.data()), png.size());
    if (tavro_platform::ReplaceFileContents(file, {bytes}, &failure)) return;
    throw std::runtime_error(tavro_platform::DescribeReplacementFailure("texture dump", failure));
}

}  // namespace PngDetail

void WriteRaziziTexturePng(const std::filesystem::path& file, std::uint32_t width, std::uint32_t height,
                           std::span<const std::uint8_t> rgba8) {
    PngDetail::WritePng(file, width, height, rgba8);
}

}  // namespace Tavro::Renderer
