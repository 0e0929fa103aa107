#include "fast/pica/pica_texture_base_level_hash.h"

#include "fast/pica/pica_native_texture_rules.h"
#include "tavro_native/pica/tavro_pica_content_hash.h"

namespace Fast {

std::optional<std::uint64_t> PicaTextureBaseLevelByteSize(std::uint8_t format, std::uint32_t width,
                                                          std::uint32_t height) {
    return NativePicaEncodedMipSize(format, width, height);
}

std::optional<std::uint64_t> ResolveNativeTextureBaseLevelContentHash(const Renderer3ds::PicaTextureView& view) {
    if (!view.copy_references.empty()) return std::nullopt;
    if (view.content_hash_available) return view.content_hash;
    const std::optional<std::uint64_t> size = PicaTextureBaseLevelByteSize(view.format, view.width, view.height);
    if (!size || view.bytes.size() < *size) return std::nullopt;
    return TavroNativeGame::TavroPicaContentHash(view.bytes.first(*size));
}

}  // namespace Fast
