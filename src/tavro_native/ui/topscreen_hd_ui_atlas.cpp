/*
 * Turns an image file into a shared, immutable RGBA8 buffer. Loading runs in a fixed order of
 * header check, full decode, size-ratio check and copy, and each failure throws, so a returned
 * atlas has pixels that match its width and height.
 */
#include "tavro_native/ui/topscreen_hd_ui_atlas.h"

#include <memory>
#include <stdexcept>
#include <string>

#include <stb_image.h>

namespace TavroNativeGame {

namespace {

[[noreturn]] void ThrowUndecodable(const std::filesystem::path& file) {
    throw std::runtime_error("cannot decode the TopScreen HD UI atlas " + file.string());
}

bool IsWholeMultiple(std::uint64_t w, std::uint64_t h, std::uint64_t nw, std::uint64_t nh) {
    if (w == 0 || h == 0 || nw == 0 || nh == 0) return false;
    // Width divisibility plus equal cross products also makes the height a whole multiple. With a
    // 256x128 native atlas, 1024x512 passes (1024 * 128 == 512 * 256), while 1024x256 fails on
    // aspect.
    return w % nw == 0 && w * nh == h * nw;
}

struct StbImageFree {
    void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

}  // namespace

TopScreenHdUiAtlas LoadTopScreenHdUiAtlas(const std::filesystem::path& file, std::uint16_t nativeWidth,
                                          std::uint16_t nativeHeight) {
    const std::string path = file.string();
    // The header alone first: a file that claims a huge image must not make the decoder allocate it.
    int w = 0;
    int h = 0;
    int channels = 0;
    if (stbi_info(path.c_str(), &w, &h, &channels) == 0 || w <= 0 || h <= 0 ||
        static_cast<std::uint32_t>(w) > kTopScreenHdUiAtlasMaxSide ||
        static_cast<std::uint32_t>(h) > kTopScreenHdUiAtlasMaxSide) {
        ThrowUndecodable(file);
    }
    // The final 4 forces four bytes a pixel whatever the file stores; channels still receives the
    // file's own count. The unique_ptr frees the buffer on the throwing paths too.
    std::unique_ptr<stbi_uc, StbImageFree> decoded(stbi_load(path.c_str(), &w, &h, &channels, 4));
    // The decoder writes w and h again, so the limits are tested on the values that size the copy
    // below.
    if (!decoded || w <= 0 || h <= 0 || static_cast<std::uint32_t>(w) > kTopScreenHdUiAtlasMaxSide ||
        static_cast<std::uint32_t>(h) > kTopScreenHdUiAtlasMaxSide) {
        ThrowUndecodable(file);
    }
    if (!IsWholeMultiple(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h), nativeWidth, nativeHeight)) {
        throw std::runtime_error("the TopScreen HD UI atlas is not a multiple of the native atlas size");
    }
    const std::uint64_t bytes = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) * 4;
    TopScreenHdUiAtlas atlas;
    atlas.pixels = std::make_shared<const std::vector<std::uint8_t>>(decoded.get(), decoded.get() + bytes);
    atlas.width = static_cast<std::uint32_t>(w);
    atlas.height = static_cast<std::uint32_t>(h);
    return atlas;
}

}  // namespace TavroNativeGame
