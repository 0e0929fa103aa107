/*
 * Computes binary floating-point arithmetic on raw encodings with integer operations, so that
 * results and exception flags depend only on the operands, the Control settings and the Format. An
 * operation unpacks its operands, settles NaNs first, then the infinities and zeros, and computes
 * finite cases exactly in 128 bits. Add, multiply, divide and both conversions that produce a
 * float end in RoundFinite, the one place where their results are rounded, flushed or overflowed;
 * square root rounds its own result, conversion to integer truncates, and compare works on the
 * encodings. No state is kept between calls: flags are returned with the value, including those
 * raised while unpacking.
 */
#include "tavro_native/guest/a32/vfp_softfloat.h"

#include <utility>

namespace tavro::recomp::a32 {

namespace {

// The split decides control flow: kZero also stands for a flushed denormal, while an unflushed
// denormal is kFinite and needs no further special care.
enum class Kind { kZero, kFinite, kInfinity, kQuietNaN, kSignallingNaN };

// value = significand * 2^exponent for finite numbers
struct Unpacked {
    // The defaults describe +0, which is what Unpack returns for a zero field without touching
    // exponent or significand; those two have meaning only for kFinite.
    Kind kind = Kind::kZero;
    bool negative = false;
    int exponent = 0;
    std::uint64_t significand = 0;
};

// Gives 0 for zero, which needs its own test because __builtin_clzll is undefined there. For
// non-zero input, 2^(result - 1) <= value < 2^result.
int BitLength(UInt128 value) {
    const auto high = static_cast<std::uint64_t>(value >> 64);
    if (high != 0) {
        return 128 - __builtin_clzll(high);
    }
    const auto low = static_cast<std::uint64_t>(value);
    return low == 0 ? 0 : 64 - __builtin_clzll(low);
}

// The top fraction bit, which tells a quiet NaN from a signalling one. With 24 bits of precision
// it is bit 22, 0x400000.
std::uint64_t QuietBit(const Format& f) {
    return std::uint64_t{1} << (f.precision - 2);
}

std::uint64_t DefaultNaN(const Format& f) {
    return f.infinity | QuietBit(f);
}

bool IsNaN(const Unpacked& u) {
    return u.kind == Kind::kQuietNaN || u.kind == Kind::kSignallingNaN;
}

// Flags are only ORed in, so one variable can collect them over several operands. The significand
// is an integer, not a fraction: in single precision 1.0 (0x3F800000) has field 127 and unpacks to
// 0x800000 * 2^-23.
Unpacked Unpack(std::uint64_t bits, const Format& f, bool flush, std::uint8_t* flags) {
    Unpacked u;
    u.negative = (bits & f.signMask) != 0;
    const std::uint64_t fraction = bits & f.fractionMask;
    const auto field = static_cast<int>((bits & ~f.signMask) >> (f.precision - 1));
    // The all-ones exponent field, 255 for a bias of 127.
    if (field == 2 * f.bias + 1) {
        u.kind = fraction == 0 ? Kind::kInfinity
                               : ((fraction & QuietBit(f)) != 0 ? Kind::kQuietNaN : Kind::kSignallingNaN);
    } else if (field == 0) {
        if (fraction != 0 && flush) {
            *flags |= kFlagInputDenormal;
            u.negative = false;  // a flushed denormal becomes +0 whatever its sign
        } else if (fraction != 0) {
            // A denormal has no hidden bit and uses the smallest normal exponent, so its
            // significand may be shorter than the precision. The smallest single-precision one is
            // 1 * 2^-149.
            u.kind = Kind::kFinite;
            u.significand = fraction;
            u.exponent = f.minExponent - (f.precision - 1);
        }
    } else {
        u.kind = Kind::kFinite;
        u.significand = fraction | (f.fractionMask + 1);
        u.exponent = field - f.bias - (f.precision - 1);
    }
    return u;
}

std::uint64_t Zero(bool negative, const Format& f) {
    return negative ? f.signMask : 0;
}

std::uint64_t Infinity(bool negative, const Format& f) {
    return f.infinity | Zero(negative, f);
}

// NaN operands in order: the first signalling one, else the first quiet one, made quiet.
FloatResult ProcessNaNs(const std::uint64_t* bits, const Unpacked* values, int count, const Control& c,
                        const Format& f) {
    FloatResult r;
    int chosen = -1;
    for (int i = 0; i < count; ++i) {
        if (values[i].kind == Kind::kSignallingNaN && chosen < 0) {
            chosen = i;
            r.flags = kFlagInvalid;
        }
    }
    for (int i = 0; i < count && chosen < 0; ++i) {
        if (values[i].kind == Kind::kQuietNaN) {
            chosen = i;
        }
    }
    r.value = c.defaultNaN ? DefaultNaN(f) : (bits[chosen] | QuietBit(f));
    return r;
}

FloatResult Invalid(const Format& f) {
    return {DefaultNaN(f), kFlagInvalid};
}

// Decides whether the truncated magnitude grows by one unit. An exact result never does; the
// directed modes look only at the sign, because the value is held as sign and magnitude.
bool RoundsUp(bool odd, UInt128 remainder, UInt128 divisor, bool negative, std::uint8_t mode) {
    if (remainder == 0) {
        return false;
    }
    switch (mode) {
    case kRoundNearest: {
        // Comparing the remainder with what is left of the divisor tests for half without doubling
        // the remainder, which could overflow. With divisor 8, remainder 4 is a tie and goes up
        // only if the kept part is odd.
        const UInt128 rest = divisor - remainder;
        return remainder > rest || (remainder == rest && odd);
    }
    case kRoundPlusInfinity:
        return !negative;
    case kRoundMinusInfinity:
        return negative;
    default:
        return false;
    }
}

FloatResult Overflow(bool negative, const Control& c, const Format& f) {
    // A directed mode that rounds toward zero for this sign stops at the largest finite number;
    // the others go to infinity. Toward plus infinity, a negative overflow gives the negative
    // largest finite number.
    const bool toLargest = c.roundingMode == kRoundZero || (c.roundingMode == kRoundMinusInfinity && !negative) ||
                           (c.roundingMode == kRoundPlusInfinity && negative);
    return {(toLargest ? f.largestFinite : f.infinity) | Zero(negative, f),
            static_cast<std::uint8_t>(kFlagOverflow | kFlagInexact)};
}

}  // namespace

// Computes numerator * 2^shift / denominator with the exact remainder, for a non-zero denominator.
// The remainder is relative to the returned divisor, which includes any left shift of the
// denominator, so rounding must use that one and not the argument. When overflow is set the other
// results are not filled in.
ScaledQuotient ScaledDivision(UInt128 numerator, UInt128 denominator, int shift) {
    ScaledQuotient q;
    UInt128 n = numerator;
    UInt128 d = denominator;
    if (shift >= 0) {
        // Checked before shifting, since bits pushed out of 128 would be lost silently. A negative
        // shift scales the denominator instead, which keeps the low numerator bits for the
        // remainder.
        if (BitLength(n) + shift > 128) {
            q.overflow = true;
            return q;
        }
        n <<= shift;
    } else {
        if (BitLength(d) - shift > 128) {
            q.overflow = true;
            return q;
        }
        d <<= -shift;
    }
    // Additions, multiplications and conversions divide by a power of two: a shift and a mask
    // instead of a 128-bit division.
    const bool powerOfTwo = d != 0 && (d & (d - 1)) == 0;
    const UInt128 quotient = powerOfTwo ? n >> (BitLength(d) - 1) : n / d;
    if ((quotient >> 64) != 0) {
        q.overflow = true;
        return q;
    }
    q.quotient = static_cast<std::uint64_t>(quotient);
    q.remainder = powerOfTwo ? n & (d - 1) : n % d;
    q.divisor = d;
    return q;
}

// Rounds numerator / denominator * 2^exponent into the format. The denominator must be non-zero,
// and the numerator must be exact, because inexactness is judged only from the division's
// remainder.
FloatResult RoundFinite(UInt128 numerator, UInt128 denominator, int exponent, bool negative, const Control& c,
                        const Format& f) {
    if (numerator == 0) {
        return {Zero(negative, f), 0};
    }
    // e with 2^e <= numerator / denominator < 2^(e + 1)
    int e = BitLength(numerator) - BitLength(denominator);
    const bool atLeast = e >= 0 ? (denominator << e) <= numerator : (numerator << -e) >= denominator;
    if (!atLeast) {
        --e;
    }
    int binaryExponent = e + exponent;
    // Judged before rounding, so a value just below the smallest normal is flushed even if
    // rounding would have reached it. The result is +0 for either sign, with underflow but not
    // inexact.
    if (binaryExponent < f.minExponent && c.flushToZero) {
        return {0, kFlagUnderflow};
    }
    if (binaryExponent > f.maxExponent) {
        return Overflow(negative, c, f);
    }
    const std::uint64_t hidden = f.fractionMask + 1;
    if (binaryExponent < f.minExponent) {
        FloatResult r;
        std::uint64_t units = 0;
        if (binaryExponent < f.minExponent - f.precision - 1) {
            // far below half the smallest denormal: only a directed rounding away from zero lifts it
            const bool away = (c.roundingMode == kRoundPlusInfinity && !negative) ||
                              (c.roundingMode == kRoundMinusInfinity && negative);
            units = away ? 1 : 0;
        } else {
            // Scaled so that the quotient counts units of the smallest denormal; that count is
            // directly the encoding's fraction.
            const ScaledQuotient q =
                ScaledDivision(numerator, denominator, exponent - (f.minExponent - (f.precision - 1)));
            units = q.quotient;
            // An exactly representable denormal raises no flag, not even underflow.
            if (q.remainder == 0) {
                return {Zero(negative, f) | units, 0};
            }
            units += RoundsUp((units & 1u) != 0, q.remainder, q.divisor, negative, c.roundingMode) ? 1 : 0;
        }
        // Units that round up to hidden need no special encoding: the carry lands in the exponent
        // field as 1 with a zero fraction, the smallest normal. In that case only inexact is
        // reported.
        r.value = Zero(negative, f) | units;
        r.flags = units == hidden ? kFlagInexact : static_cast<std::uint8_t>(kFlagUnderflow | kFlagInexact);
        return r;
    }
    // This shift puts the quotient in [hidden, 2 * hidden), exactly precision bits with the hidden
    // bit set.
    const ScaledQuotient q = ScaledDivision(numerator, denominator, exponent + (f.precision - 1) - binaryExponent);
    std::uint64_t significand = q.quotient;
    if (RoundsUp((significand & 1u) != 0, q.remainder, q.divisor, negative, c.roundingMode)) {
        ++significand;
        // Rounding all ones carries out: in single precision 0xFFFFFF becomes 0x1000000, which is
        // halved to 0x800000 with the exponent one higher. From the largest exponent that step
        // overflows, so the range is tested a second time.
        if (significand == 2 * hidden) {
            significand = hidden;
            if (++binaryExponent > f.maxExponent) {
                return Overflow(negative, c, f);
            }
        }
    }
    FloatResult r;
    r.value = Zero(negative, f) | (static_cast<std::uint64_t>(binaryExponent + f.bias) << (f.precision - 1)) |
              (significand & f.fractionMask);
    r.flags = q.remainder != 0 ? kFlagInexact : 0;
    return r;
}

// Subtraction is addition with negateB set. The order matters: NaNs are settled on the untouched
// operands, and only then is b's sign flipped.
FloatResult FloatAdd(std::uint64_t a, std::uint64_t b, bool negateB, const Control& c, const Format& f) {
    std::uint8_t flags = 0;
    Unpacked x = Unpack(a, f, c.flushToZero, &flags);
    Unpacked y = Unpack(b, f, c.flushToZero, &flags);
    FloatResult r;
    if (IsNaN(x) || IsNaN(y)) {
        // NaN operands as given: a subtraction's NaN keeps its sign, the negation is the arithmetic's.
        const std::uint64_t bits[2] = {a, b};
        const Unpacked values[2] = {x, y};
        r = ProcessNaNs(bits, values, 2, c, f);
        r.flags |= flags;
        return r;
    }
    // Both forms of b change together, because the unpacked sign drives the arithmetic while the
    // raw bits are returned as they are when a is zero.
    if (negateB) {
        y.negative = !y.negative;
        b ^= f.signMask;
    }
    if (x.kind == Kind::kInfinity || y.kind == Kind::kInfinity) {
        if (x.kind == Kind::kInfinity && y.kind == Kind::kInfinity && x.negative != y.negative) {
            r = Invalid(f);
        } else {
            r.value = Infinity(x.kind == Kind::kInfinity ? x.negative : y.negative, f);
        }
    } else if (x.kind == Kind::kZero && y.kind == Kind::kZero) {
        // Zeros of opposite sign sum to +0, except toward minus infinity, where they give -0;
        // zeros of the same sign keep it.
        const bool negative = x.negative == y.negative ? x.negative : c.roundingMode == kRoundMinusInfinity;
        r.value = Zero(negative, f);
    } else if (x.kind == Kind::kZero) {
        r.value = b;
    } else if (y.kind == Kind::kZero) {
        r.value = a;
    } else {
        // After the swap x has the larger exponent. Signs travel with the operands, and b's
        // negation is already in its sign, so the order no longer matters to the subtraction.
        if (x.exponent < y.exponent) {
            std::swap(x, y);
        }
        const int difference = x.exponent - y.exponent;
        UInt128 big = x.significand;
        UInt128 small = y.significand;
        int exponent = y.exponent;
        // A 53-bit significand moved by up to 64 places takes 117 bits, so the sum is still exact
        // in 128.
        if (difference <= 64) {
            big <<= difference;
        } else {
            // three guard bits and a sticky bit stand for what lies below
            big <<= 3;
            // Beyond 64 places the smaller operand is far less than one guard unit, so a 1 in the
            // lowest guard position is enough to make the result inexact and push it to the
            // correct side. The larger operand is necessarily normal here, with its full
            // precision.
            small = 1;
            exponent = x.exponent - 3;
        }
        bool negative = x.negative;
        UInt128 magnitude = 0;
        if (x.negative == y.negative) {
            magnitude = big + small;
        } else if (big >= small) {
            // Only equal exponents can leave small above big; the result then takes y's sign.
            magnitude = big - small;
        } else {
            magnitude = small - big;
            negative = y.negative;
        }
        // Exact cancellation, such as 1.0 - 1.0, gets its sign from the rounding mode and not from
        // the operands; RoundFinite would use the sign it was passed.
        if (magnitude == 0) {
            r.value = Zero(c.roundingMode == kRoundMinusInfinity, f);
        } else {
            r = RoundFinite(magnitude, 1, exponent, negative, c, f);
        }
    }
    r.flags |= flags;
    return r;
}

FloatResult FloatMul(std::uint64_t a, std::uint64_t b, const Control& c, const Format& f) {
    std::uint8_t flags = 0;
    const Unpacked x = Unpack(a, f, c.flushToZero, &flags);
    const Unpacked y = Unpack(b, f, c.flushToZero, &flags);
    // Taken from the unpacked signs, so a flushed denormal counts as positive: -1.0 times a
    // flushed negative denormal gives -0.
    const bool negative = x.negative != y.negative;
    FloatResult r;
    if (IsNaN(x) || IsNaN(y)) {
        const std::uint64_t bits[2] = {a, b};
        const Unpacked values[2] = {x, y};
        r = ProcessNaNs(bits, values, 2, c, f);
    } else if ((x.kind == Kind::kInfinity && y.kind == Kind::kZero) ||
               (x.kind == Kind::kZero && y.kind == Kind::kInfinity)) {
        r = Invalid(f);
    } else if (x.kind == Kind::kInfinity || y.kind == Kind::kInfinity) {
        r.value = Infinity(negative, f);
    } else if (x.kind == Kind::kZero || y.kind == Kind::kZero) {
        r.value = Zero(negative, f);
    } else {
        // The product has at most twice the precision in bits, 106 for a 53-bit format, so it is
        // exact before the single rounding.
        r = RoundFinite(static_cast<UInt128>(x.significand) * y.significand, 1, x.exponent + y.exponent, negative, c,
                        f);
    }
    r.flags |= flags;
    return r;
}

FloatResult FloatDiv(std::uint64_t a, std::uint64_t b, const Control& c, const Format& f) {
    std::uint8_t flags = 0;
    const Unpacked x = Unpack(a, f, c.flushToZero, &flags);
    const Unpacked y = Unpack(b, f, c.flushToZero, &flags);
    const bool negative = x.negative != y.negative;
    FloatResult r;
    if (IsNaN(x) || IsNaN(y)) {
        const std::uint64_t bits[2] = {a, b};
        const Unpacked values[2] = {x, y};
        r = ProcessNaNs(bits, values, 2, c, f);
    } else if ((x.kind == Kind::kInfinity && y.kind == Kind::kInfinity) ||
               (x.kind == Kind::kZero && y.kind == Kind::kZero)) {
        r = Invalid(f);
    } else if (x.kind == Kind::kInfinity) {
        r.value = Infinity(negative, f);
    } else if (y.kind == Kind::kInfinity || x.kind == Kind::kZero) {
        r.value = Zero(negative, f);
    } else if (y.kind == Kind::kZero) {
        r.value = Infinity(negative, f);
        r.flags = kFlagDivideByZero;
    } else {
        r = RoundFinite(x.significand, y.significand, x.exponent - y.exponent, negative, c, f);
    }
    r.flags |= flags;
    return r;
}

FloatResult FloatSqrt(std::uint64_t a, const Control& c, const Format& f) {
    std::uint8_t flags = 0;
    const Unpacked x = Unpack(a, f, c.flushToZero, &flags);
    FloatResult r;
    if (IsNaN(x)) {
        r = ProcessNaNs(&a, &x, 1, c, f);
    } else if (x.kind == Kind::kZero) {
        r.value = flags != 0 ? 0 : a;  // a flushed denormal gives +0
    } else if (x.negative) {
        r = Invalid(f);
    } else if (x.kind == Kind::kInfinity) {
        r.value = a;
    } else {
        // Scale the significand to 2p-1 or 2p bits with an even exponent; the root then has p bits.
        const int length = BitLength(x.significand);
        // In single precision 2.0 is 0x800000 * 2^-22: shift is 24, n is 2^47 and the exponent
        // -46, which halves to -23. The root 0xB504F3 then encodes as 0x3FB504F3. An odd exponent
        // gives up one place of shift so that halving stays exact.
        int shift = 2 * f.precision - length;
        if (((x.exponent - shift) & 1) != 0) {
            --shift;
        }
        const UInt128 n = static_cast<UInt128>(x.significand) << shift;
        UInt128 root = 0;
        UInt128 remainder = n;
        // Finds the root one binary digit at a time, starting from the largest power of four not
        // above n. At the end n = root * root + remainder, with remainder at most 2 * root.
        UInt128 bit = UInt128{1} << 126;
        while (bit > n) {
            bit >>= 2;
        }
        while (bit != 0) {
            if (remainder >= root + bit) {
                remainder -= root + bit;
                root = (root >> 1) + bit;
            } else {
                root >>= 1;
            }
            bit >>= 2;
        }
        std::uint64_t significand = static_cast<std::uint64_t>(root);
        int exponent = (x.exponent - shift) / 2;
        if (remainder != 0) {
            r.flags = kFlagInexact;
            // The root is above its halfway point when n > (root + 1/2)^2, which for integers
            // means remainder > root; a tie cannot occur. The root is positive, so the two modes
            // not named here both truncate.
            if ((c.roundingMode == kRoundNearest && remainder > root) || c.roundingMode == kRoundPlusInfinity) {
                ++significand;
                if (significand == (f.fractionMask + 1) << 1) {
                    significand >>= 1;
                    ++exponent;
                }
            }
        }
        // Halving the exponent keeps the result well inside the normal range, even for a denormal
        // input, so no overflow or underflow check is needed.
        const int binaryExponent = exponent + f.precision - 1;
        r.value = (static_cast<std::uint64_t>(binaryExponent + f.bias) << (f.precision - 1)) |
                  (significand & f.fractionMask);
    }
    r.flags |= flags;
    return r;
}

// The fraction is dropped whatever the rounding mode; the Control argument matters only for
// flushing. 2.75 gives 2 and -2.75 gives -2, both inexact. Out-of-range values saturate and report
// invalid alone, and a NaN gives 0.
FloatResult FloatToInteger(std::uint64_t a, bool isSigned, const Control& c, const Format& f) {
    std::uint8_t flags = 0;
    const Unpacked x = Unpack(a, f, c.flushToZero, &flags);
    FloatResult r;
    if (IsNaN(x)) {
        return {0, kFlagInvalid};
    }
    if (x.kind == Kind::kInfinity) {
        r.value = isSigned ? (x.negative ? 0x80000000u : 0x7FFFFFFFu) : (x.negative ? 0u : 0xFFFFFFFFu);
        r.flags = kFlagInvalid;
        return r;
    }
    if (x.kind == Kind::kZero) {
        return {0, flags};
    }
    UInt128 magnitude = 0;
    bool inexact = false;
    if (x.exponent >= 0) {
        // A non-zero significand with an exponent above 40 exceeds every 32-bit limit, so 2^100
        // stands in for it and the shift stays within 128 bits.
        magnitude = x.exponent > 40 ? UInt128{1} << 100 : static_cast<UInt128>(x.significand) << x.exponent;
    } else if (-x.exponent >= 64) {
        inexact = true;
    } else {
        magnitude = x.significand >> -x.exponent;
        inexact = (x.significand & ((std::uint64_t{1} << -x.exponent) - 1)) != 0;
    }
    if (isSigned) {
        // The negative range reaches one further, so -2147483648.0 converts without a flag while
        // +2147483648.0 saturates.
        const UInt128 limit = x.negative ? 0x80000000u : 0x7FFFFFFFu;
        if (magnitude > limit) {
            return {x.negative ? 0x80000000u : 0x7FFFFFFFu, kFlagInvalid};
        }
        const auto low = static_cast<std::uint32_t>(magnitude);
        r.value = x.negative ? static_cast<std::uint32_t>(0u - low) : low;
    } else if (x.negative) {
        // Judged after truncation: for an unsigned result -0.5 gives 0 with inexact, while -1.0
        // gives 0 with invalid.
        if (magnitude != 0) {
            return {0, kFlagInvalid};
        }
        r.value = 0;
    } else if (magnitude > 0xFFFFFFFFu) {
        return {0xFFFFFFFFu, kFlagInvalid};
    } else {
        r.value = static_cast<std::uint32_t>(magnitude);
    }
    // Nothing from unpacking is lost by assigning: an input-denormal flag comes only with a zero
    // kind, which has already returned.
    r.flags = inexact ? kFlagInexact : 0;
    return r;
}

// Takes sign and magnitude, so a signed caller must negate first: -1 is passed as 1 with negative
// set. In a 24-bit format 0x1000001 is a tie and rounds to nearest as 0x1000000, inexact.
FloatResult FloatFromInteger(std::uint32_t magnitude, bool negative, const Control& c, const Format& f) {
    return RoundFinite(magnitude, 1, 0, negative, c, f);
}

// Flushing can apply twice: to a denormal input in the source format, and in RoundFinite to a
// result too small for the target.
FloatResult FloatConvert(std::uint64_t a, const Control& c, const Format& from, const Format& to) {
    std::uint8_t flags = 0;
    const Unpacked x = Unpack(a, from, c.flushToZero, &flags);
    FloatResult r;
    switch (x.kind) {
    case Kind::kQuietNaN:
    case Kind::kSignallingNaN: {
        r.flags = x.kind == Kind::kSignallingNaN ? kFlagInvalid : 0;
        const std::uint64_t fraction = a & from.fractionMask;
        const int shift = to.precision - from.precision;
        // The payload stays aligned at the top of the fraction, so narrowing drops its low bits.
        // Setting the quiet bit below keeps the result a NaN even if all the moved bits are zero.
        const std::uint64_t moved = shift >= 0 ? fraction << shift : fraction >> -shift;
        r.value = c.defaultNaN ? DefaultNaN(to) : (Zero(x.negative, to) | to.infinity | QuietBit(to) | moved);
        break;
    }
    case Kind::kInfinity:
        r.value = Infinity(x.negative, to);
        break;
    case Kind::kZero:
        r.value = Zero(x.negative, to);
        break;
    default:
        r = RoundFinite(x.significand, 1, x.exponent, x.negative, c, to);
        break;
    }
    r.flags |= flags;
    return r;
}

// The value returned is the condition nibble N Z C V in bits 31 to 28: less 8, equal 6, greater 2,
// unordered 3. A quiet NaN raises invalid only when signalQuietNaN is set, a signalling one in
// either case.
FloatResult FloatCompare(std::uint64_t a, std::uint64_t b, bool signalQuietNaN, const Format& f) {
    std::uint8_t ignored = 0;
    // Unpacked without flushing, so denormals compare by their own value and ignored stays 0.
    const Unpacked x = Unpack(a, f, false, &ignored);
    const Unpacked y = Unpack(b, f, false, &ignored);
    if (IsNaN(x) || IsNaN(y)) {
        const bool signal =
            signalQuietNaN || x.kind == Kind::kSignallingNaN || y.kind == Kind::kSignallingNaN;
        return {0x30000000u, signal ? kFlagInvalid : std::uint8_t{0}};
    }
    const std::uint64_t ma = a & ~f.signMask;
    const std::uint64_t mb = b & ~f.signMask;
    // +0 and -0 have different encodings but compare equal.
    if (ma == 0 && mb == 0) {
        return {0x60000000u, 0};
    }
    // sign-magnitude order
    const auto key = [](std::uint64_t magnitude, bool negative) {
        return negative ? -static_cast<__int128>(magnitude) : static_cast<__int128>(magnitude);
    };
    const __int128 ka = key(ma, x.negative);
    const __int128 kb = key(mb, y.negative);
    if (ka == kb) {
        return {0x60000000u, 0};
    }
    return {ka < kb ? 0x80000000u : 0x20000000u, 0};
}

}  // namespace tavro::recomp::a32
