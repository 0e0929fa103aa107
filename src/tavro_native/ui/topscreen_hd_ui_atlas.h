#pragma once

// The high-resolution interface atlas that replaces the top-screen pack's native atlas texture.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace TavroNativeGame {

struct TopScreenHdUiAtlas {
    std::shared_ptr<const std::vector<std::uint8_t>> pixels;  // RGBA8, width * height * 4 bytes
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The largest side the interface texture provider accepts.
inline constexpr std::uint32_t kTopScreenHdUiAtlasMaxSide = 16384;

// Decodes the file as RGBA8 and requires a whole multiple of the native atlas with the same aspect.
// Throws "cannot decode the TopScreen HD UI atlas <path>" when the file does not decode or is larger
// than the provider accepts (checked from the header, before any pixel is decoded), and "the TopScreen
// HD UI atlas is not a multiple of the native atlas size" for any other size.
TopScreenHdUiAtlas LoadTopScreenHdUiAtlas(const std::filesystem::path& file, std::uint16_t nativeWidth,
                                          std::uint16_t nativeHeight);

}  // namespace TavroNativeGame
