/*
 * Computes how many bytes a texture's encoded base level takes and hashes exactly that prefix, so
 * bytes stored after it do not affect the result.
 */
#include "fast/pica/pica_texture_base_level_hash.h"

#include <algorithm>

#include "tavro_native/pica/decode/tavro_pica_texture_levels.h"
#include "tavro_native/pica/tavro_pica_content_hash.h"

namespace Fast {
namespace {

// Sides of 4, 8 and 9 give 8, 8 and 16; the 64-bit type keeps the + 7 from wrapping near the
// 32-bit limit.
std::uint64_t TileAligned(std::uint32_t side) { return (std::max<std::uint64_t>(side, 8) + 7) / 8 * 8; }

}  // namespace

std::optional<std::uint64_t> PicaTextureBaseLevelByteSize(std::uint8_t format, std::uint32_t width,
                                                          std::uint32_t height) {
    if (format >= TavroNativeGame::kNibblesPerPixel.size() || width == 0 || height == 0) return std::nullopt;
    // Halving is exact because the aligned area is a multiple of 64: 8 by 8 at one nibble is 32
    // bytes.
    return TileAligned(width) * TileAligned(height) * TavroNativeGame::kNibblesPerPixel[format] / 2;
}

std::optional<std::uint64_t> ResolveNativeTextureBaseLevelContentHash(const Renderer3ds::PicaTextureView& view) {
    if (!view.copy_references.empty()) return std::nullopt;
    if (view.content_hash_available) return view.content_hash;
    const std::optional<std::uint64_t> size = PicaTextureBaseLevelByteSize(view.format, view.width, view.height);
    if (!size || view.bytes.size() < *size) return std::nullopt;
    return TavroNativeGame::TavroPicaContentHash(view.bytes.first(*size));
}

}  // namespace Fast
