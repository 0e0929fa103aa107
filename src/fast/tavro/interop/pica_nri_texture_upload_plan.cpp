/*
 * Turns texture dimensions into an aligned range of a staging buffer, padding the rows first, then
 * the total size and the start, and checking the result against the capacity.
 */
#include "fast/tavro/interop/pica_nri_texture_upload_plan.h"

#include <limits>

namespace Fast::Tavro {
namespace {

// Rounds up to a multiple of `alignment` (non-zero); false on overflow.
bool RoundUp(std::uint64_t value, std::uint64_t alignment, std::uint64_t& out) {
    const std::uint64_t remainder = value % alignment;
    if (remainder == 0) {
        out = value;
        return true;
    }
    const std::uint64_t step = alignment - remainder;
    // Tested before adding, since the sum itself could wrap.
    if (value > std::numeric_limits<std::uint64_t>::max() - step) return false;
    out = value + step;
    return true;
}

}  // namespace

std::optional<PicaNriTextureUploadLayout> PlanPicaNriTextureUpload(std::uint64_t offset, std::uint64_t capacity,
                                                                   std::uint32_t width, std::uint32_t height,
                                                                   std::uint32_t bytes_per_texel,
                                                                   std::uint32_t row_pitch_alignment,
                                                                   std::uint32_t offset_alignment) {
    if (width == 0 || height == 0 || bytes_per_texel == 0 || row_pitch_alignment == 0 || offset_alignment == 0) {
        return std::nullopt;
    }
    constexpr std::uint64_t kU32Max = std::numeric_limits<std::uint32_t>::max();
    // Both factors are 32-bit, so the row never overflows 64 bits.
    const std::uint64_t rowBytes = std::uint64_t{width} * bytes_per_texel;
    std::uint64_t rowPitch = 0;
    // 100 texels of 4 bytes make 400 bytes, which an alignment of 256 raises to a pitch of 512.
    if (!RoundUp(rowBytes, row_pitch_alignment, rowPitch) || rowPitch > kU32Max) return std::nullopt;
    // Height and pitch both fit in 32 bits.
    std::uint64_t size = 0;
    std::uint64_t start = 0;
    // Rounding the size as well keeps the end aligned for a following upload. With an alignment of
    // 4096, ten rows of 512 take 8192 bytes, and offset 100 moves to 4096, ending at 12288.
    if (!RoundUp(std::uint64_t{height} * rowPitch, offset_alignment, size) ||
        !RoundUp(offset, offset_alignment, start)) {
        return std::nullopt;
    }
    // Testing start first keeps capacity - start from wrapping; the last test protects the
    // narrowing to 32 bits.
    if (start > capacity || size > capacity - start || size > kU32Max) return std::nullopt;
    return PicaNriTextureUploadLayout{start, static_cast<std::uint32_t>(rowPitch), static_cast<std::uint32_t>(size),
                                      start + size};
}

}  // namespace Fast::Tavro
