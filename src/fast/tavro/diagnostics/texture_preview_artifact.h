#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace Fast::Tavro {

// The texture as an uncompressed 32-bit BMP file, rows top first, pixels as B, G, R, A. Empty when a
// size is 0, when rgba8 does not hold exactly width x height x 4 bytes, or when the file would not
// fit the format's 32-bit size fields.
std::vector<std::uint8_t> EncodeTexturePreviewBmp(std::uint16_t width, std::uint16_t height,
                                                  std::span<const std::uint8_t> rgba8);

// Encodes and writes the file, creating its missing folders; true when written, else false with why in
// *error (empty for sizes that cannot be encoded). The bytes go to a temporary beside the file first, so
// a failed write leaves no partial preview behind.
bool WriteTexturePreviewBmp(const std::filesystem::path& path, std::uint16_t width, std::uint16_t height,
                            std::span<const std::uint8_t> rgba8, std::string* error = nullptr);

// Writes a decoded texture as "<16 hex digits of key>_<width>x<height>.bmp" into the folder named by
// "TAVRO_TEXTURE_PREVIEW_DIRECTORY" (read on every call) unless that file exists; nothing without the
// variable or for key 0. A file that cannot be written is said on standard error, naming it and the reason.
void ExportTexturePreviewArtifact(std::uint64_t key, std::uint16_t width, std::uint16_t height,
                                  std::span<const std::uint8_t> rgba8);

}  // namespace Fast::Tavro
