#include "tavro_native/guest/a32/vfp_single.h"

#include <utility>

#include "tavro_native/guest/a32/step_results.h"
#include "tavro_native/guest/a32/vfp_double.h"

namespace tavro::recomp::a32 {

namespace {

constexpr std::uint32_t kSign = 0x80000000u;

std::uint32_t Low(const FloatResult& r) {
    return static_cast<std::uint32_t>(r.value);
}

// Biased exponent field; 1 to 254 are the normal numbers.
unsigned Field(std::uint32_t bits) {
    return (bits >> 23) & 0xFFu;
}

bool Normal(std::uint32_t bits) {
    return Field(bits) - 1u < 254u;
}

// The common case of add and multiply without the general rounding step: the exact magnitude m,
// whose leading bit has the biased exponent field, rounded to 24 bits in the given mode when the
// result is normal before and after rounding. Gives false (nothing written) for everything else,
// which the general path then takes; where it gives true, result and flags are the general path's.
[[gnu::always_inline]] inline bool RoundNormal(std::uint64_t m, int field, bool negative, std::uint8_t mode,
                                               FloatResult* r) {
    if (field < 1) {
        return false;
    }
    const int length = 64 - __builtin_clzll(m);
    std::uint64_t significand = 0;
    bool inexact = false;
    if (length <= 24) {
        significand = m << (24 - length);
    } else {
        // Rounding adds to m what carries it into the next unit exactly when it rounds up: to
        // nearest half a unit (less one unless the kept part is odd, so that ties go to even), away
        // from zero all but one, toward zero nothing.
        const int shift = length - 24;
        const std::uint64_t below = (std::uint64_t{1} << shift) - 1;
        std::uint64_t increment = 0;
        if (mode == kRoundNearest) {
            increment = (below >> 1) + ((m >> shift) & 1u);
        } else if ((mode == kRoundPlusInfinity && !negative) || (mode == kRoundMinusInfinity && negative)) {
            increment = below;
        }
        inexact = (m & below) != 0;
        significand = (m + increment) >> shift;
    }
    // The hidden bit adds one to the exponent field, and a rounding that carries into a 25th bit one
    // more, with a zero fraction: one addition gives the encoding.
    const std::uint64_t bits = (static_cast<std::uint64_t>(field - 1) << 23) + significand;
    if (bits >= 0x7F800000u) {
        return false;
    }
    r->value = (negative ? kSign : 0u) | static_cast<std::uint32_t>(bits);
    r->flags = inexact ? kFlagInexact : 0;
    return true;
}

[[gnu::always_inline]] inline bool FastMul(std::uint32_t a, std::uint32_t b, std::uint8_t mode, FloatResult* r) {
    if (!Normal(a) || !Normal(b)) {
        return false;
    }
    const std::uint64_t product = static_cast<std::uint64_t>((a & 0x7FFFFFu) | 0x800000u) *
                                  ((b & 0x7FFFFFu) | 0x800000u);
    // product * 2^(fa + fb - 300) with product in [2^46, 2^48)
    const int length = 64 - __builtin_clzll(product);
    const int field = static_cast<int>(Field(a) + Field(b)) - 126 - (48 - length);
    return RoundNormal(product, field, ((a ^ b) & kSign) != 0, mode, r);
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
    // magnitude * 2^(fb - 150): the unit of the smaller operand
    const int length = 64 - __builtin_clzll(magnitude);
    return RoundNormal(magnitude, static_cast<int>(Field(b)) + length - 24, negative, mode, r);
}

// The product rounded, then summed with the (optionally negated) accumulator: two roundings.
FloatResult MultiplyAdd(std::uint32_t acc, std::uint32_t a, std::uint32_t b, bool negateAcc, bool negateProduct,
                        const Control& c) {
    FloatResult product;
    if (!FastMul(a, b, c.roundingMode, &product)) {
        product = FloatMul(a, b, c, kBinary32);
    }
    const std::uint32_t x = negateAcc ? acc ^ kSign : acc;
    const std::uint32_t y = negateProduct ? Low(product) ^ kSign : Low(product);
    FloatResult sum;
    if (!FastAdd(x, y, c.roundingMode, &sum)) {
        sum = FloatAdd(x, y, false, c, kBinary32);
    }
    sum.flags |= product.flags;
    return sum;
}

unsigned SingleD(std::uint32_t raw) {
    return (((raw >> 12) & 0xFu) << 1) | ((raw >> 22) & 1u);
}
unsigned SingleN(std::uint32_t raw) {
    return (((raw >> 16) & 0xFu) << 1) | ((raw >> 7) & 1u);
}
unsigned SingleM(std::uint32_t raw) {
    return ((raw & 0xFu) << 1) | ((raw >> 5) & 1u);
}

}  // namespace

FloatResult F32Add(std::uint32_t a, std::uint32_t b, const Control& c) {
    FloatResult r;
    return FastAdd(a, b, c.roundingMode, &r) ? r : FloatAdd(a, b, false, c, kBinary32);
}
FloatResult F32Sub(std::uint32_t a, std::uint32_t b, const Control& c) {
    FloatResult r;
    return FastAdd(a, b ^ kSign, c.roundingMode, &r) ? r : FloatAdd(a, b, true, c, kBinary32);
}
FloatResult F32Mul(std::uint32_t a, std::uint32_t b, const Control& c) {
    FloatResult r;
    return FastMul(a, b, c.roundingMode, &r) ? r : FloatMul(a, b, c, kBinary32);
}
FloatResult F32Div(std::uint32_t a, std::uint32_t b, const Control& c) {
    return FloatDiv(a, b, c, kBinary32);
}
FloatResult F32Sqrt(std::uint32_t a, const Control& c) {
    return FloatSqrt(a, c, kBinary32);
}
FloatResult F32Mla(std::uint32_t acc, std::uint32_t a, std::uint32_t b, const Control& c) {
    return MultiplyAdd(acc, a, b, false, false, c);
}
FloatResult F32Mls(std::uint32_t acc, std::uint32_t a, std::uint32_t b, const Control& c) {
    return MultiplyAdd(acc, a, b, false, true, c);
}
FloatResult F32Nmla(std::uint32_t acc, std::uint32_t a, std::uint32_t b, const Control& c) {
    return MultiplyAdd(acc, a, b, true, true, c);
}
FloatResult F32Nmls(std::uint32_t acc, std::uint32_t a, std::uint32_t b, const Control& c) {
    return MultiplyAdd(acc, a, b, true, false, c);
}
FloatResult F32Compare(std::uint32_t a, std::uint32_t b, bool signalQuietNaN) {
    return FloatCompare(a, b, signalQuietNaN, kBinary32);
}
FloatResult F32ToInteger(std::uint32_t value, bool isSigned, const Control& c) {
    return FloatToInteger(value, isSigned, c, kBinary32);
}

std::uint64_t VfpBinary32Add(std::uint32_t a, std::uint32_t b, std::uint32_t fpscr) {
    return PackResult32(F32Add(a, b, ControlFromFpscr(fpscr)));
}
std::uint64_t VfpBinary32Subtract(std::uint32_t a, std::uint32_t b, std::uint32_t fpscr) {
    return PackResult32(F32Sub(a, b, ControlFromFpscr(fpscr)));
}
std::uint64_t VfpBinary32Multiply(std::uint32_t a, std::uint32_t b, std::uint32_t fpscr) {
    return PackResult32(F32Mul(a, b, ControlFromFpscr(fpscr)));
}
std::uint64_t VfpBinary32Divide(std::uint32_t a, std::uint32_t b, std::uint32_t fpscr) {
    return PackResult32(F32Div(a, b, ControlFromFpscr(fpscr)));
}
std::uint64_t VfpBinary32MultiplyAccumulate(std::uint32_t acc, std::uint32_t a, std::uint32_t b, std::uint32_t fpscr) {
    return PackResult32(F32Mla(acc, a, b, ControlFromFpscr(fpscr)));
}
std::uint64_t VfpBinary32MultiplySubtract(std::uint32_t acc, std::uint32_t a, std::uint32_t b, std::uint32_t fpscr) {
    return PackResult32(F32Mls(acc, a, b, ControlFromFpscr(fpscr)));
}
std::uint64_t VfpBinary32NegativeMultiplyAccumulate(std::uint32_t acc, std::uint32_t a, std::uint32_t b,
                                                    std::uint32_t fpscr) {
    return PackResult32(F32Nmla(acc, a, b, ControlFromFpscr(fpscr)));
}
std::uint64_t VfpBinary32NegativeMultiplySubtract(std::uint32_t acc, std::uint32_t a, std::uint32_t b,
                                                  std::uint32_t fpscr) {
    return PackResult32(F32Nmls(acc, a, b, ControlFromFpscr(fpscr)));
}
std::uint64_t VfpBinary32NegativeMultiply(std::uint32_t a, std::uint32_t b, std::uint32_t fpscr) {
    FloatResult r = F32Mul(a, b, ControlFromFpscr(fpscr));
    r.value ^= kSign;
    return PackResult32(r);
}
std::uint64_t VfpBinary32SquareRoot(std::uint32_t a, std::uint32_t fpscr) {
    return PackResult32(F32Sqrt(a, ControlFromFpscr(fpscr)));
}
std::uint64_t VfpBinary32FromSigned(std::uint32_t value, std::uint32_t fpscr) {
    const bool negative = (value & kSign) != 0;
    return PackResult32(FloatFromInteger(negative ? 0u - value : value, negative, ControlFromFpscr(fpscr), kBinary32));
}
std::uint64_t VfpBinary32FromUnsigned(std::uint32_t value, std::uint32_t fpscr) {
    return PackResult32(FloatFromInteger(value, false, ControlFromFpscr(fpscr), kBinary32));
}
std::uint64_t VfpBinary32ToSigned(std::uint32_t a, std::uint32_t fpscr) {
    return PackResult32(F32ToInteger(a, true, ControlFromFpscr(fpscr)));
}
std::uint64_t VfpBinary32ToUnsigned(std::uint32_t a, std::uint32_t fpscr) {
    return PackResult32(F32ToInteger(a, false, ControlFromFpscr(fpscr)));
}
std::uint64_t VfpBinary32Compare(std::uint32_t a, std::uint32_t b, bool signalQuietNaN) {
    return PackResult32(F32Compare(a, b, signalQuietNaN));
}

void AccumulateFlags(GuestState& state, std::uint8_t flags) {
    state.fpscr |= flags & kFlagMask;
}

void SetCompareFlags(GuestState& state, const FloatResult& compare) {
    state.fpscr = (state.fpscr & 0x0FFFFFFFu) | (static_cast<std::uint32_t>(compare.value) & 0xF0000000u);
    AccumulateFlags(state, compare.flags & kFlagInvalid);
}

ExecutionResult ExecuteVfpScalar(std::uint32_t raw, std::uint32_t pc, GuestState& state) {
    // The double-precision operations are the coprocessor 11 words and, of the coprocessor 10
    // words, only VCVT.F64.F32: the single-precision words skip their decoder.
    const bool doubleCandidate = (raw & 0xF00u) == 0xB00u || (raw & 0x0FBF0FD0u) == 0x0EB70AC0u;
    if (doubleCandidate && VfpBinary64Supported(raw)) {
        return ExecuteVfpBinary64(raw, pc, state);
    }
    if ((raw >> 28) == 15 || (state.fpscr & kFpscrUnsupportedMask) != 0) {
        return VfpNotAccepted(raw, pc, state);
    }
    const Control c = ControlFromFpscr(state.fpscr);
    const unsigned d = SingleD(raw);
    const std::uint32_t sd = state.vfp[d];
    const std::uint32_t sn = state.vfp[SingleN(raw)];
    const std::uint32_t sm = state.vfp[SingleM(raw)];
    FloatResult r;
    switch (raw & 0x0FB00F50u) {
    case 0x0E000A00u:
        r = F32Mla(sd, sn, sm, c);
        break;
    case 0x0E000A40u:
        r = F32Mls(sd, sn, sm, c);
        break;
    case 0x0E100A00u:
        r = F32Nmls(sd, sn, sm, c);
        break;
    case 0x0E100A40u:
        r = F32Nmla(sd, sn, sm, c);
        break;
    case 0x0E200A00u:
        r = F32Mul(sn, sm, c);
        break;
    case 0x0E200A40u:
        r = F32Mul(sn, sm, c);
        r.value ^= kSign;
        break;
    case 0x0E300A00u:
        r = F32Add(sn, sm, c);
        break;
    case 0x0E300A40u:
        r = F32Sub(sn, sm, c);
        break;
    case 0x0E800A00u:
        r = F32Div(sn, sm, c);
        break;
    default:
        switch (raw & 0x0FBF0FD0u) {
        case 0x0EB00AC0u:
            r.value = sm & ~kSign;
            break;
        case 0x0EB10A40u:
            r.value = sm ^ kSign;
            break;
        case 0x0EB10AC0u:
            r = F32Sqrt(sm, c);
            break;
        case 0x0EB40A40u:
        case 0x0EB40AC0u:
            SetCompareFlags(state, F32Compare(sd, sm, (raw & 0x80u) != 0));
            return ContinueAfter(pc, state);
        case 0x0EB80A40u:
            r = FloatFromInteger(sm, false, c, kBinary32);
            break;
        case 0x0EB80AC0u: {
            const bool negative = (sm & kSign) != 0;
            r = FloatFromInteger(negative ? 0u - sm : sm, negative, c, kBinary32);
            break;
        }
        case 0x0EBC0AC0u:
            r = F32ToInteger(sm, false, c);
            break;
        case 0x0EBD0AC0u:
            r = F32ToInteger(sm, true, c);
            break;
        default:
            return VfpNotAccepted(raw, pc, state);
        }
        break;
    }
    state.vfp[d] = Low(r);
    AccumulateFlags(state, r.flags);
    return ContinueAfter(pc, state);
}

}  // namespace tavro::recomp::a32
