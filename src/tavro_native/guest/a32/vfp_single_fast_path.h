#pragma once

// The single-precision shortcut for normal operands whose result is normal: add and multiply rounded
// without the general rounding step, giving exactly the general path's result and flags, or false
// (nothing written) for every other case, which the general path then takes. Inline, so that the
// decoded-block routines run the common arithmetic without a call.

#include <cstdint>
#include <utility>

#include "tavro_native/guest/a32/vfp_softfloat.h"

namespace tavro::recomp::a32::fast_path {

inline constexpr std::uint32_t kSign = 0x80000000u;

// Biased exponent field; 1 to 254 are the normal numbers.
inline unsigned Field(std::uint32_t bits) {
    return (bits >> 23) & 0xFFu;
}

inline bool Normal(std::uint32_t bits) {
    return Field(bits) - 1u < 254u;
}

// The common case of add and multiply without the general rounding step: the exact magnitude
// m * 2^(scale - 150) (so that bit 23 of m has the biased exponent field scale), m below 2^63,
// rounded to 24 bits in the given mode when the result is normal before and after rounding.
[[gnu::always_inline]] inline bool RoundNormal(std::uint64_t m, int scale, bool negative, std::uint8_t mode,
                                               FloatResult* r) {
    const int zeros = __builtin_clzll(m);
    const int field = scale + 40 - zeros;
    if (field < 1) {
        return false;
    }
    // The leading bit moved to bit 62: the 24 bits kept lie above bit 39 whatever m's length, and
    // the addition below cannot carry out of 64 bits.
    constexpr std::uint64_t kBelow = (std::uint64_t{1} << 39) - 1;
    const std::uint64_t aligned = m << (zeros - 1);
    // What carries aligned into the next unit exactly when it rounds up: to nearest half a unit
    // (less one unless the kept part is odd, so that ties go to even), away from zero all but one,
    // toward zero nothing.
    std::uint64_t increment = 0;
    if (mode == kRoundNearest) {
        increment = (kBelow >> 1) + ((aligned >> 39) & 1u);
    } else if ((mode == kRoundPlusInfinity && !negative) || (mode == kRoundMinusInfinity && negative)) {
        increment = kBelow;
    }
    const std::uint64_t significand = (aligned + increment) >> 39;
    // The hidden bit adds one to the exponent field, and a rounding that carries into a 25th bit one
    // more, with a zero fraction: one addition gives the encoding.
    const std::uint64_t bits = (static_cast<std::uint64_t>(field - 1) << 23) + significand;
    if (bits >= 0x7F800000u) {
        return false;
    }
    r->value = (negative ? kSign : 0u) | static_cast<std::uint32_t>(bits);
    r->flags = (aligned & kBelow) != 0 ? kFlagInexact : 0;
    return true;
}

[[gnu::always_inline]] inline bool FastMul(std::uint32_t a, std::uint32_t b, std::uint8_t mode, FloatResult* r) {
    if (!Normal(a) || !Normal(b)) {
        return false;
    }
    // the product of the significands, below 2^48, in units of 2^(fa + fb - 300)
    const std::uint64_t product = static_cast<std::uint64_t>((a & 0x7FFFFFu) | 0x800000u) *
                                  ((b & 0x7FFFFFu) | 0x800000u);
    return RoundNormal(product, static_cast<int>(Field(a) + Field(b)) - 150, ((a ^ b) & kSign) != 0, mode, r);
}

// Exponent differences up to this keep the aligned significands exact in 64 bits.
constexpr unsigned kFastAlignment = 38;

[[gnu::always_inline]] inline bool FastAdd(std::uint32_t a, std::uint32_t b, std::uint8_t mode, FloatResult* r) {
    if (!Normal(a) || !Normal(b)) {
        return false;
    }
    // a the larger magnitude: the sum's sign is a's and the difference never goes below 0
    if ((a & ~kSign) < (b & ~kSign)) {
        std::swap(a, b);
    }
    const unsigned difference = Field(a) - Field(b);
    if (difference > kFastAlignment) {
        return false;
    }
    const std::uint64_t big = static_cast<std::uint64_t>((a & 0x7FFFFFu) | 0x800000u) << difference;
    const std::uint64_t small = (b & 0x7FFFFFu) | 0x800000u;
    const bool negative = (a & kSign) != 0;
    const std::uint64_t magnitude = ((a ^ b) & kSign) == 0 ? big + small : big - small;
    if (magnitude == 0) {
        *r = {mode == kRoundMinusInfinity ? kSign : 0u, 0};
        return true;
    }
    // in units of the smaller operand, 2^(fb - 150)
    return RoundNormal(magnitude, static_cast<int>(Field(b)), negative, mode, r);
}

// The multiply-accumulate forms (the product rounded, then summed with the optionally negated
// accumulator), both steps on the shortcut; their flags together.
[[gnu::always_inline]] inline bool FastMultiplyAdd(std::uint32_t acc, std::uint32_t a, std::uint32_t b, bool negateAcc,
                                                   bool negateProduct, std::uint8_t mode, FloatResult* r) {
    FloatResult product;
    if (!FastMul(a, b, mode, &product)) {
        return false;
    }
    const std::uint32_t x = negateAcc ? acc ^ kSign : acc;
    const std::uint32_t y = static_cast<std::uint32_t>(product.value) ^ (negateProduct ? kSign : 0u);
    if (!FastAdd(x, y, mode, r)) {
        return false;
    }
    r->flags |= product.flags;
    return true;
}

}  // namespace tavro::recomp::a32::fast_path
