#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "tavro_native/texturepack/razizi_image_bounds.h"
#include "tavro_native/texturepack/razizi_texture_pack_records.h"

namespace Tavro::Renderer {

// One replacement file of a pack, and whether its rows are already stored top-down.
struct IndexedTexture {
    std::filesystem::path path;
    bool flipPngFiles = true;

    bool operator==(const IndexedTexture&) const = default;
};

// Reads and decodes one image file (PNG, JPEG, BMP or TGA) into RGBA8. Throws
// std::runtime_error with a complete message; never returns null.
std::shared_ptr<const RaziziTextureReplacement> DecodeReplacement(const IndexedTexture& texture, std::uint64_t hash,
                                                                  std::uint64_t generation);

// The decoding of bytes already read from `source` (named in messages); same limits and messages.
std::shared_ptr<const RaziziTextureReplacement> DecodeReplacementBytes(std::span<const std::uint8_t> bytes,
                                                                       const IndexedTexture& source, std::uint64_t hash,
                                                                       std::uint64_t generation);

// Reverses the row order of a 4-byte-a-pixel image in place; throws when the size does not match.
void FlipRows(std::span<std::uint8_t> pixels, std::uint32_t width, std::uint32_t height);

}  // namespace Tavro::Renderer
