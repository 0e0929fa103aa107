#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "tavro_native/texturepack/razizi_texture_pack_records.h"

namespace Tavro::Renderer {

// The pack hash of a texture: CityHash64 of the native bytes (new flavour), or of an untiled,
// bottom-up copy (legacy flavour). 0 with the reason in `error` (cleared first) on failure.
std::uint64_t ComputeRaziziTextureHash(const RaziziTextureRequest& request, bool newHash,
                                       std::string* error = nullptr);

// "tex1_<w>x<h>_<16 hex digits>_<format>_mip<level>.png", the name dumps are written under.
std::string MakeRaziziTextureFilename(std::uint16_t width, std::uint16_t height, std::uint64_t hash,
                                      std::uint8_t format, std::uint32_t mipLevel);

// The hash of a "tex1_<w>x<h>_<hash>_<format>" name (anything after the format is ignored).
std::optional<std::uint64_t> ParseRaziziTextureFilenameHash(const std::filesystem::path& path);

// Exactly 16 upper-case hexadecimal digits.
std::string Hex16(std::uint64_t value);

}  // namespace Tavro::Renderer
