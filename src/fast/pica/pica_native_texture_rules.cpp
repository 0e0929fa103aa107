/*
 * Holds the stateless rules for native textures: encoded and decoded sizes, mip level counts,
 * filter and wrap codes, the upload budget and the text of a material failure. Sizes are computed
 * in 64 bits from 32-bit sides, and unusable input yields an empty optional, 0 or false instead of
 * an exception.
 */
#include "fast/pica/pica_native_texture_rules.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "tavro_native/pica/decode/tavro_pica_texture_levels.h"

namespace Fast {
namespace {

// Rounds up to whole 8-pixel tiles with a minimum of one: 1 gives 8, 9 gives 16. Widening first
// keeps sides near 2^32 from wrapping.
std::uint64_t TileAligned(std::uint32_t side) { return (std::max<std::uint64_t>(side, 8) + 7) / 8 * 8; }

}  // namespace

std::optional<std::uint64_t> NativePicaEncodedMipSize(std::uint8_t format, std::uint32_t width, std::uint32_t height) {
    if (format >= TavroNativeGame::kNibblesPerPixel.size() || width == 0 || height == 0) return std::nullopt;
    // Tiles make the width even, so halving first is exact; sides near 2^32 do not fit 64 bits.
    std::uint64_t bytes = 0;
    // A nibble is half a byte, hence the halved width. At 1 nibble per pixel, 10 x 8 becomes 16 x
    // 8 and takes 8 * 1 * 8 = 64 bytes.
    if (__builtin_mul_overflow(TileAligned(width) / 2 * TavroNativeGame::kNibblesPerPixel[format], TileAligned(height),
                               &bytes)) {
        return std::nullopt;
    }
    return bytes;
}

std::uint32_t NativePicaMipLevelCount(const Renderer3ds::PicaTextureView& view) {
    std::uint32_t width = view.width;
    std::uint32_t height = view.height;
    if (width == 0 || height == 0) return 0;
    std::uint32_t levels = 1;
    if (width >= 9 && height >= 9) {
        for (;;) {
            ++levels;
            // A 64 x 64 texture counts 2, 3, 4 as its side goes 64, 32, 16, and stops there with 4
            // levels. The shorter side decides when to stop.
            if (width <= 17 || height <= 17) break;
            width /= 2;
            height /= 2;
        }
    }
    return std::min<std::uint32_t>(levels, std::uint32_t{view.max_mip_level} + 1);
}

std::optional<std::uint64_t> NativePicaDecodedMipChainSize(std::uint32_t width, std::uint32_t height,
                                                           std::uint32_t levels) {
    if (width == 0 || height == 0 || levels == 0) return std::nullopt;
    std::uint64_t bytes = 0;
    // Past 32 levels every level is 1 x 1.
    for (std::uint32_t level = 0; level < levels; ++level) {
        // Shifting a 32-bit value by 32 or more is undefined, hence the level test. The minimum of
        // 1 holds the shorter side once it shifts down to 0: 4 x 1 with 3 levels is (4 + 2 + 1) *
        // 4 = 28 bytes.
        const std::uint64_t w = level < 32 ? std::max<std::uint64_t>(1, width >> level) : 1;
        const std::uint64_t h = level < 32 ? std::max<std::uint64_t>(1, height >> level) : 1;
        bytes += w * h * 4;
    }
    return bytes;
}

// The low bit is the linear filter; mipmapped textures add 2 for nearest or 4 for linear mip
// selection, giving 2 to 5. With fewer than two levels linearMip is ignored.
std::uint8_t NativePicaMinFilter(bool linearFilter, bool linearMip, std::uint32_t levels) {
    const std::uint8_t filter = linearFilter ? 1 : 0;
    if (levels < 2) return filter;
    return static_cast<std::uint8_t>(filter + (linearMip ? 4 : 2));
}

// Writes mode only on success and error only on failure; error may be null.
bool DecodeNativePicaWrap(std::uint8_t code, std::uint8_t& mode, std::string* error) {
    const char* message = nullptr;
    switch (code) {
        case 0: mode = 0; return true;
        case 2:
        case 6:
        case 7: mode = 1; return true;
        case 3: mode = 2; return true;
        case 1: message = "native PICA clamp-to-border requires border color state"; break;
        case 4:
        case 5: message = "native PICA asymmetric wrap mode is unsupported"; break;
        default: message = "invalid native PICA texture wrap mode"; break;
    }
    if (error != nullptr) *error = message;
    return false;
}

std::uint64_t NativePicaUploadBudgetRemaining(std::uint64_t uploaded) {
    // The comparison keeps the unsigned subtraction from wrapping once the budget is exceeded.
    return uploaded < kNativePicaUploadBudgetBytes ? kNativePicaUploadBudgetBytes - uploaded : 0;
}

bool NativePicaReplacementFitsBudget(std::uint64_t uploaded, std::uint64_t bytes) {
    const std::uint64_t remaining = NativePicaUploadBudgetRemaining(uploaded);
    // The first upload passes at any size; otherwise a replacement larger than the whole budget
    // could never go through.
    return uploaded == 0 || (remaining > 0 && bytes <= remaining);
}

std::string NativePicaMaterialFailureReport(std::uint64_t textureHash, std::string_view message) {
    // The prefix takes 13 + 16 + 2 characters and a terminator, 32 bytes in all.
    char prefix[40];
    std::snprintf(prefix, sizeof(prefix), "PBR material %016" PRIX64 ": ", textureHash);
    return prefix + std::string(message);
}

}  // namespace Fast
