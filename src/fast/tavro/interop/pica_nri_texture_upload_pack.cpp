/*
 * Checks the source size and the whole layout before copying row by row, so a refused call writes
 * nothing.
 */
#include "fast/tavro/interop/pica_nri_texture_upload_pack.h"

#include <cstring>
#include <limits>

namespace Fast::Tavro {

bool PackPicaNriTextureUpload(std::span<const std::uint8_t> rows, std::uint32_t width, std::uint32_t height,
                              std::uint32_t bytes_per_texel, const PicaNriTextureUploadLayout& layout,
                              std::span<std::uint8_t> staging) {
    if (width == 0 || height == 0 || bytes_per_texel == 0) return false;
    const std::uint64_t rowBytes = std::uint64_t{width} * bytes_per_texel;
    if (rowBytes > std::numeric_limits<std::uint64_t>::max() / height) return false;
    if (layout.row_pitch < rowBytes || rows.size() != rowBytes * height) return false;
    const std::uint64_t length = staging.size();
    // Establishes offset <= end <= staging size, which keeps the subtraction below from wrapping.
    if (layout.offset > length || layout.offset > layout.end || layout.end > length) return false;
    // The pitch is 32-bit and height 32-bit: the product fits in 64 bits.
    if (layout.size > layout.end - layout.offset || layout.size < std::uint64_t{height} * layout.row_pitch) {
        return false;
    }
    // Source rows are tight while staging rows are a pitch apart: with 12-byte rows and a pitch of
    // 256, row 2 is read at 24 and written at offset + 512.
    for (std::uint32_t row = 0; row < height; ++row) {
        std::memcpy(staging.data() + layout.offset + std::uint64_t{row} * layout.row_pitch,
                    rows.data() + std::uint64_t{row} * rowBytes, rowBytes);
    }
    return true;
}

}  // namespace Fast::Tavro
