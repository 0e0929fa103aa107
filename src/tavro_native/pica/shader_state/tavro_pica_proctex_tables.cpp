/*
 * Unpacks single words of the procedural-texture tables into floats, extending the sign of the
 * difference fields.
 */
#include "tavro_native/pica/shader_state/tavro_pica_proctex_tables.h"

namespace TavroNativeGame {

std::pair<float, float> DecodeProcTexValueWord(std::uint32_t word) {
    // The shifts drop bits 24-31 and extend the sign from bit 23: 0x00FFF800 gives the value
    // 2048/4095 and the difference -1/4095.
    const std::int32_t difference = static_cast<std::int32_t>((word >> 12) << 20) >> 20;
    return {static_cast<float>(word & 0xFFFu) / 4095.0f, static_cast<float>(difference) / 4095.0f};
}

std::array<float, 4> DecodeProcTexColorWord(std::uint32_t word) {
    std::array<float, 4> colour{};
    for (unsigned i = 0; i < 4; ++i) colour[i] = static_cast<float>((word >> (8 * i)) & 0xFFu) / 255.0f;
    return colour;
}

std::array<float, 4> DecodeProcTexColorDifferenceWord(std::uint32_t word) {
    std::array<float, 4> difference{};
    for (unsigned i = 0; i < 4; ++i) {
        // Byte 0xFF is -1 and gives -2/255; 0x80 is -128 and gives -256/255, slightly below -1.
        const auto value = static_cast<std::int8_t>((word >> (8 * i)) & 0xFFu);
        // 2s / 255 rounds like 2 x (s / 255): the evaluator on the GPU builds it that way.
        difference[i] = static_cast<float>(2 * value) / 255.0f;
    }
    return difference;
}

}  // namespace TavroNativeGame
