/*
 * Converts the PICA's packed 24-bit floats to host floats and computes a nonzero content hash for
 * lighting tables.
 */
#include "tavro_native/pica/tavro_pica_draw_packet.h"

#include <bit>

#include "tavro_native/pica/tavro_pica_content_hash.h"

namespace TavroNativeGame {

float Float24ToFloat(std::uint32_t value) {
    const std::uint32_t sign = (value >> 23) & 1u;
    // Handled apart so that zero keeps its sign instead of becoming a small number.
    if ((value & 0x7FFFFFu) == 0) {
        return std::bit_cast<float>(sign << 31);
    }
    const std::uint32_t exponent = (value >> 16) & 0x7Fu;
    const std::uint32_t mantissa = value & 0xFFFFu;
    // No denormals: exponent 0 with a mantissa is an ordinary number.
    const std::uint32_t field = exponent == 127 ? 255u : exponent + 64u;
    return std::bit_cast<float>((sign << 31) | (field << 23) | (mantissa << 7));
}

std::array<float, 4> DecodePackedFloat24(const std::array<std::uint32_t, 4>& words) {
    const std::uint32_t w1 = words[0];
    const std::uint32_t w2 = words[1];
    const std::uint32_t w3 = words[2];
    // The last word written holds x, the first holds w; words[3] is not read.
    const std::uint32_t x = w3 & 0xFFFFFFu;
    const std::uint32_t y = (w3 >> 24) | ((w2 & 0xFFFFu) << 8);
    const std::uint32_t z = (w2 >> 16) | ((w1 & 0xFFu) << 16);
    const std::uint32_t w = w1 >> 8;
    return {Float24ToFloat(x), Float24ToFloat(y), Float24ToFloat(z), Float24ToFloat(w)};
}

std::uint64_t ComputeTavroPicaLightingLutContentHash(const TavroPicaLightingLutState& state) {
    const std::uint64_t hash = TavroPicaContentHashWords(state.words);
    return hash == 0 ? 1 : hash;
}

}  // namespace TavroNativeGame
