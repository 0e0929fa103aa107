/*
 * Turns raw register bit fields into floats, as pure functions without shared state. The
 * half-float decoders assemble the binary32 bit pattern directly, the 20-bit one scales an integer
 * mantissa with ldexp, and the fixed-point ones divide by their positive full scale. Bits above a
 * field are masked off, so callers may pass a shifted word as it is.
 */
#include "tavro_native/pica/shader_state/pica_register_fields.h"

#include <bit>
#include <cmath>
#include <limits>

namespace Fast::Tavro {

float DecodePicaFloat20(std::uint32_t bits) {
    const bool negative = (bits >> 19) & 1u;
    const std::uint32_t exponent = (bits >> 12) & 0x7Fu;
    const std::uint32_t mantissa = bits & 0xFFFu;
    float magnitude = 0.0f;
    if (exponent == 0) {
        // Exponent 1 has the same scale (1 - 63 - 12 = -74), so values run on without a gap from
        // 4095 x 2^-74 to 4096 x 2^-74.
        magnitude = std::ldexp(static_cast<float>(mantissa), -74);
    } else if (exponent == 127) {
        magnitude = mantissa == 0 ? std::numeric_limits<float>::infinity()
                                  : std::numeric_limits<float>::quiet_NaN();
    } else {
        // 4096 is the implicit leading one above the 12 mantissa bits. 0x3F800 has exponent 63 and
        // mantissa 2048, giving 6144 x 2^-12 = 1.5.
        magnitude = std::ldexp(static_cast<float>(4096u + mantissa), static_cast<int>(exponent) - 63 - 12);
    }
    return negative ? -magnitude : magnitude;
}

float DecodePicaBinary16(std::uint16_t bits) {
    const std::uint32_t sign = static_cast<std::uint32_t>(bits & 0x8000u) << 16;
    const std::uint32_t exponent = (bits >> 10) & 0x1Fu;
    const std::uint32_t mantissa = bits & 0x3FFu;
    if (exponent == 0) {
        const float magnitude = std::ldexp(static_cast<float>(mantissa), -24);
        return sign != 0 ? -magnitude : magnitude;
    }
    if (exponent == 31) {
        // Infinity, or a quiet NaN that keeps the payload.
        const std::uint32_t quiet = mantissa != 0 ? 0x00400000u : 0u;
        return std::bit_cast<float>(sign | 0x7F800000u | quiet | (mantissa << 13));
    }
    // 112 is the difference of the exponent biases, 127 - 15: 0x3C00 has exponent 15, which
    // becomes 127 and yields 1.0.
    return std::bit_cast<float>(sign | ((exponent + 112u) << 23) | (mantissa << 13));
}

float DecodePicaProcTexFloat16(std::uint16_t bits) {
    const std::uint32_t sign = static_cast<std::uint32_t>(bits & 0x8000u) << 16;
    if ((bits & 0x7FFFu) == 0) return std::bit_cast<float>(sign);
    const std::uint32_t exponent = (bits >> 10) & 0x1Fu;
    const std::uint32_t mantissa = bits & 0x3FFu;
    if (exponent == 31) return std::bit_cast<float>(sign | 0x7F800000u | (mantissa << 13));
    // Exponent 0 comes through here as well, so 0x0001 becomes 2^-15 x (1 + 1/1024), not 2^-24.
    return std::bit_cast<float>(sign | ((exponent + 112u) << 23) | (mantissa << 13));
}

float DecodePicaSigned13(std::uint32_t bits) {
    // Moving field bit 12 up to bit 31 lets the arithmetic shift back extend the sign: 0x1FFF
    // gives -1. The lowest value, -4096, divides to about -2.0, so the result is not confined to
    // -1 to 1.
    const std::int32_t value = static_cast<std::int32_t>((bits & 0x1FFFu) << 19) >> 19;
    return static_cast<float>(value) / 2047.0f;
}

float DecodePicaUnorm8(std::uint32_t bits) {
    return static_cast<float>(bits & 0xFFu) / 255.0f;
}

}  // namespace Fast::Tavro
