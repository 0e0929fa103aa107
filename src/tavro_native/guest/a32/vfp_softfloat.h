#pragma once

// Bit-exact IEEE 754 arithmetic on integers for the guest's VFP unit, in one implementation for
// both binary formats. No host floating-point instruction is used, so results and flags do not
// depend on the host.

#include <cstdint>

namespace tavro::recomp::a32 {

__extension__ typedef unsigned __int128 UInt128;

struct Format {
    int precision;  // significand bits including the hidden bit
    int minExponent;
    int maxExponent;
    int bias;
    std::uint64_t signMask;
    std::uint64_t fractionMask;
    std::uint64_t infinity;
    std::uint64_t largestFinite;
};

inline constexpr Format kBinary32{24, -126, 127, 127, 0x80000000u, 0x7fffffu, 0x7f800000u, 0x7f7fffffu};
inline constexpr Format kBinary64{53,
                                  -1022,
                                  1023,
                                  1023,
                                  0x8000000000000000ull,
                                  0xfffffffffffffull,
                                  0x7ff0000000000000ull,
                                  0x7fefffffffffffffull};

// Cumulative exception flags, in their FPSCR bit positions.
inline constexpr std::uint8_t kFlagInvalid = 0x01;
inline constexpr std::uint8_t kFlagDivideByZero = 0x02;
inline constexpr std::uint8_t kFlagOverflow = 0x04;
inline constexpr std::uint8_t kFlagUnderflow = 0x08;
inline constexpr std::uint8_t kFlagInexact = 0x10;
inline constexpr std::uint8_t kFlagInputDenormal = 0x80;
inline constexpr std::uint8_t kFlagMask = 0x9F;

inline constexpr std::uint8_t kRoundNearest = 0;
inline constexpr std::uint8_t kRoundPlusInfinity = 1;
inline constexpr std::uint8_t kRoundMinusInfinity = 2;
inline constexpr std::uint8_t kRoundZero = 3;

struct Control {
    std::uint8_t roundingMode = kRoundNearest;
    bool defaultNaN = false;
    bool flushToZero = false;
};

// Rounding mode from bits 22-23, flush to zero bit 24, default NaN bit 25.
inline Control ControlFromFpscr(std::uint32_t fpscr) {
    return {static_cast<std::uint8_t>((fpscr >> 22) & 3u), ((fpscr >> 25) & 1u) != 0, ((fpscr >> 24) & 1u) != 0};
}

// FPSCR bits that make a data-processing word unsupported: trap enables, the input-denormal trap,
// vector length and stride.
inline constexpr std::uint32_t kFpscrUnsupportedMask = 0x379F00;

struct FloatResult {
    std::uint64_t value = 0;  // comparisons: N Z C V in bits 28-31
    std::uint8_t flags = 0;
};

struct ScaledQuotient {
    std::uint64_t quotient = 0;
    UInt128 remainder = 0;
    UInt128 divisor = 0;  // the denominator as scaled for the division
    bool overflow = false;
};

// numerator * 2^shift / denominator (a negative shift scales the denominator up); overflow when the
// quotient needs more than 64 bits or a scaled operand more than 128.
ScaledQuotient ScaledDivision(UInt128 numerator, UInt128 denominator, int shift);

// The number nearest to numerator / denominator * 2^exponent with the given sign, rounded once in the
// control's mode, with overflow, underflow and flush to zero.
FloatResult RoundFinite(UInt128 numerator, UInt128 denominator, int exponent, bool negative, const Control& control,
                        const Format& format);

// a + b; with negateB the second operand's sign is flipped after its flush to zero, for the arithmetic
// only: a NaN operand is chosen and returned with its own sign.
FloatResult FloatAdd(std::uint64_t a, std::uint64_t b, bool negateB, const Control& control, const Format& format);
FloatResult FloatMul(std::uint64_t a, std::uint64_t b, const Control& control, const Format& format);
FloatResult FloatDiv(std::uint64_t a, std::uint64_t b, const Control& control, const Format& format);
FloatResult FloatSqrt(std::uint64_t a, const Control& control, const Format& format);
// Toward zero, saturating, to a 32-bit integer.
FloatResult FloatToInteger(std::uint64_t a, bool isSigned, const Control& control, const Format& format);
FloatResult FloatFromInteger(std::uint32_t magnitude, bool negative, const Control& control, const Format& format);
FloatResult FloatConvert(std::uint64_t a, const Control& control, const Format& from, const Format& to);
// Flush to zero does not apply; IOC for unordered operands when signalQuietNaN or either is signalling.
FloatResult FloatCompare(std::uint64_t a, std::uint64_t b, bool signalQuietNaN, const Format& format);

// The 64-bit result-and-flags value of the public operations: result in bits 0-31, flags above.
inline std::uint64_t PackResult32(const FloatResult& r) {
    return (static_cast<std::uint64_t>(r.flags & kFlagMask) << 32) | (r.value & 0xFFFFFFFFu);
}

}  // namespace tavro::recomp::a32
