#include "tavro_native/texturepack/razizi_texture_png.h"

#include <zlib.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace Tavro::Renderer {
namespace PngDetail {

void AppendBigEndian32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value >> 24));
    bytes.push_back(static_cast<std::uint8_t>(value >> 16));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    bytes.push_back(static_cast<std::uint8_t>(value));
}

void AppendPngChunk(std::vector<std::uint8_t>& bytes, std::string_view type, std::span<const std::uint8_t> data) {
    if (data.size() > 0xFFFFFFFFull) throw std::runtime_error("PNG chunk is too large");
    AppendBigEndian32(bytes, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeStart = bytes.size();
    bytes.insert(bytes.end(), type.begin(), type.end());
    bytes.insert(bytes.end(), data.begin(), data.end());
    // crc32 takes a 32-bit length; the chunk was bounded above.
    uLong crc = crc32(0L, Z_NULL, 0);
    const std::uint8_t* cursor = bytes.data() + typeStart;
    std::size_t remaining = bytes.size() - typeStart;
    while (remaining > 0) {
        const uInt step = remaining > 0x40000000u ? 0x40000000u : static_cast<uInt>(remaining);
        crc = crc32(crc, cursor, step);
        cursor += step;
        remaining -= step;
    }
    AppendBigEndian32(bytes, static_cast<std::uint32_t>(crc));
}

std::vector<std::uint8_t> EncodePng(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba8) {
    const std::uint64_t rowBytes = static_cast<std::uint64_t>(width) * 4;
    const std::uint64_t filteredSize = static_cast<std::uint64_t>(height) * (rowBytes + 1);
    if (width == 0 || height == 0 || rowBytes * height != rgba8.size() || filteredSize >= (1ull << 32)) {
        throw std::runtime_error("PNG encoder received invalid RGBA8 data");
    }
    std::vector<std::uint8_t> filtered;
    filtered.reserve(static_cast<std::size_t>(filteredSize));
    for (std::uint32_t y = 0; y < height; ++y) {
        filtered.push_back(0);
        const auto row = rgba8.subspan(static_cast<std::size_t>(y * rowBytes), static_cast<std::size_t>(rowBytes));
        filtered.insert(filtered.end(), row.begin(), row.end());
    }
    uLongf compressedSize = compressBound(static_cast<uLong>(filtered.size()));
    std::vector<std::uint8_t> compressed(compressedSize);
    if (compress2(compressed.data(), &compressedSize, filtered.data(), static_cast<uLong>(filtered.size()), 1) != Z_OK) {
        throw std::runtime_error("zlib failed while encoding PNG");
    }
    compressed.resize(compressedSize);

    std::vector<std::uint8_t> png{137, 80, 78, 71, 13, 10, 26, 10};
    std::vector<std::uint8_t> header;
    AppendBigEndian32(header, width);
    AppendBigEndian32(header, height);
    header.insert(header.end(), {8, 6, 0, 0, 0});
    AppendPngChunk(png, "IHDR", header);
    AppendPngChunk(png, "IDAT", compressed);
    AppendPngChunk(png, "IEND", {});
    return png;
}

void WritePng(const std::filesystem::path& file, std::uint32_t width, std::uint32_t height,
              std::span<const std::uint8_t> rgba8) {
    const std::vector<std::uint8_t> png = EncodePng(width, height, rgba8);
    std::error_code error;
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), error);
        if (error) throw std::runtime_error("unable to create texture dump directory: " + error.message());
    }
    std::filesystem::path temporary = file;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (out) out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        if (out) out.close();
        if (!out) {
            out.close();
            std::filesystem::remove(temporary, error);
            throw std::runtime_error("unable to write texture dump " + file.string());
        }
    }
    std::filesystem::rename(temporary, file, error);
    if (error) {
        std::error_code ignored;
        const bool published = std::filesystem::exists(file, ignored);
        std::filesystem::remove(temporary, ignored);
        if (!published) throw std::runtime_error("unable to publish texture dump: " + error.message());
    }
}

}  // namespace PngDetail

void WriteRaziziTexturePng(const std::filesystem::path& file, std::uint32_t width, std::uint32_t height,
                           std::span<const std::uint8_t> rgba8) {
    PngDetail::WritePng(file, width, height, rgba8);
}

}  // namespace Tavro::Renderer
