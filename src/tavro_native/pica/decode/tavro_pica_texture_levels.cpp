/*
 * Works out how many mip levels of a texture count and how many bytes they take. The chain size
 * adds up the level sizes for the counted levels, while textures of type 2 have a single level
 * with a size formula of its own. Unusable input gives zero levels or an empty optional.
 */
#include "tavro_native/pica/decode/tavro_pica_texture_levels.h"

#include <algorithm>

namespace TavroNativeGame {

namespace {

constexpr std::uint8_t kShadow2dType = 2;
constexpr std::uint8_t kMaxStoredLevels = 8;

constexpr std::uint64_t RoundUp(std::uint64_t value, std::uint64_t multiple) {
    return (value + multiple - 1) / multiple * multiple;
}

// Four bytes per pixel, rows padded to 32 bytes and the height to 8: 100 x 50 takes 416 * 56 =
// 23296 bytes.
std::uint64_t Shadow2dByteSize(const TavroPicaTextureState& texture) {
    return RoundUp(4ull * texture.width, 32) * RoundUp(texture.height, 8);
}

}  // namespace

std::uint8_t TavroPicaTextureMipLevelCount(const TavroPicaTextureState& texture) {
    if (texture.width == 0 || texture.height == 0) {
        return 0;
    }
    if (texture.type == kShadow2dType) {
        return 1;
    }
    unsigned levels = 1;
    // A level is added while both sides of the last one are at least 9: 64 x 32 gives 64 x 32, 32
    // x 16 and 16 x 8, so three.
    while ((texture.width >> (levels - 1)) >= 9 && (texture.height >> (levels - 1)) >= 9) {
        ++levels;
    }
    // The register's maximum plus one wraps like the hardware's 8-bit field.
    const auto requested = static_cast<std::uint8_t>(texture.max_mip_level + 1);
    return static_cast<std::uint8_t>(std::min<unsigned>(requested, levels));
}

std::optional<std::uint64_t> TavroPicaTextureMipLevelByteSize(const TavroPicaTextureState& texture,
                                                              std::uint8_t level) {
    if (texture.width == 0 || texture.height == 0 || level >= kMaxStoredLevels) {
        return std::nullopt;
    }
    if (texture.type == kShadow2dType) {
        if (level != 0) {
            return std::nullopt;
        }
        return Shadow2dByteSize(texture);
    }
    if (texture.format >= kNibblesPerPixel.size()) {
        return std::nullopt;
    }
    const std::uint64_t width = RoundUp(std::max(texture.width >> level, 8), 8);
    const std::uint64_t height = RoundUp(std::max(texture.height >> level, 8), 8);
    // Both sides are multiples of 8, so halving nibbles to bytes loses nothing: format 1 at 16 x
    // 16 takes 6 * 256 / 2 = 768.
    return kNibblesPerPixel[texture.format] * width * height / 2;
}

std::optional<std::uint64_t> TavroPicaTextureMipChainByteSize(const TavroPicaTextureState& texture) {
    if (texture.width == 0 || texture.height == 0) {
        return std::nullopt;
    }
    if (texture.type == kShadow2dType) {
        return Shadow2dByteSize(texture);
    }
    // A maximum of 255 wraps to zero levels, which would otherwise come out as a valid size of 0.
    if (texture.max_mip_level == 255 || texture.format >= kNibblesPerPixel.size()) {
        return std::nullopt;
    }
    const std::uint8_t levels = TavroPicaTextureMipLevelCount(texture);
    if (levels > kMaxStoredLevels) {
        return std::nullopt;
    }
    std::uint64_t total = 0;
    for (std::uint8_t level = 0; level < levels; ++level) {
        // The dereference relies on the checks above, which rule out each case where the level
        // size is empty.
        const std::uint64_t size = *TavroPicaTextureMipLevelByteSize(texture, level);
        if (total + size < total) {
            return std::nullopt;
        }
        total += size;
    }
    return total;
}

}  // namespace TavroNativeGame
