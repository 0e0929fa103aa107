#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

namespace Tavro::Renderer {

// Writes an RGBA8 image, row 0 first, as a PNG through its own "<file>.tmp.<n>" and a rename. Throws
// std::runtime_error with a complete message.
void WriteRaziziTexturePng(const std::filesystem::path& file, std::uint32_t width, std::uint32_t height,
                           std::span<const std::uint8_t> rgba8);

namespace PngDetail {

void AppendBigEndian32(std::vector<std::uint8_t>& bytes, std::uint32_t value);
// Length, type, data and the CRC-32 of type and data.
void AppendPngChunk(std::vector<std::uint8_t>& bytes, std::string_view type, std::span<const std::uint8_t> data);
// The whole file in memory: signature, IHDR, one IDAT of unfiltered rows, IEND.
std::vector<std::uint8_t> EncodePng(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba8);
void WritePng(const std::filesystem::path& file, std::uint32_t width, std::uint32_t height,
              std::span<const std::uint8_t> rgba8);

}  // namespace PngDetail

}  // namespace Tavro::Renderer
