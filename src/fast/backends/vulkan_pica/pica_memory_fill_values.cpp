/*
 * Converts a guest memory fill into the clear values that leave a colour or depth target in the
 * matching state. The fill value is first widened to a 32-bit pattern word, whose bit fields are
 * then unpacked by the target's format.
 */
#include "fast/backends/vulkan_pica/pica_memory_fill_values.h"

namespace Fast::Renderer3ds {
namespace {

// Dividing by the largest field value maps all ones to exactly 1.0; a 5-bit 16 becomes 16/31,
// about 0.516. `bits` must stay below 32 for the shift.
float Field(std::uint32_t word, unsigned shift, unsigned bits) {
    const std::uint32_t max = (1u << bits) - 1u;
    return static_cast<float>((word >> shift) & max) / static_cast<float>(max);
}

}  // namespace

std::uint32_t PicaMemoryFillPatternWord(std::uint32_t value, std::uint16_t control) {
    const std::uint32_t b0 = value & 0xFFu;
    const std::uint32_t b1 = (value >> 8) & 0xFFu;
    const std::uint32_t b2 = (value >> 16) & 0xFFu;
    // The 32-bit flag wins when both width flags are set.
    if ((control & kPicaMemoryFillWidth32) != 0) return value;
    // 0x00332211 becomes 0x11332211 here; as a 16-bit fill it becomes 0x22112211.
    if ((control & kPicaMemoryFillWidth24) != 0) return b0 | (b1 << 8) | (b2 << 16) | (b0 << 24);
    return b0 | (b1 << 8) | (b0 << 16) | (b1 << 24);
}

std::array<float, 4> PicaMemoryFillColorClear(std::uint32_t word, std::uint8_t colorFormat) {
    switch (colorFormat) {
    case 1:  // RGB8
        return {Field(word, 16, 8), Field(word, 8, 8), Field(word, 0, 8), 1.0f};
    case 2:  // RGB565
        return {Field(word, 11, 5), Field(word, 5, 6), Field(word, 0, 5), 1.0f};
    case 3:  // RGB5A1
        return {Field(word, 11, 5), Field(word, 6, 5), Field(word, 1, 5), Field(word, 0, 1)};
    case 4:  // RGBA4
        return {Field(word, 12, 4), Field(word, 8, 4), Field(word, 4, 4), Field(word, 0, 4)};
    default:  // RGBA8
        return {Field(word, 24, 8), Field(word, 16, 8), Field(word, 8, 8), Field(word, 0, 8)};
    }
}

PicaMemoryFillDepthClear PicaMemoryFillDepthValues(std::uint32_t word, std::uint8_t depthFormat) {
    if (depthFormat == 0) return {Field(word, 0, 16), 0, false};
    if (depthFormat == 2) return {Field(word, 0, 24), 0, false};
    // The stencil is the top byte: 0x80FFFFFF gives depth 1.0 and stencil 0x80.
    return {Field(word, 0, 24), static_cast<std::uint8_t>(word >> 24), true};
}

}  // namespace Fast::Renderer3ds
