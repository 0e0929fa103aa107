/*
 * Runs single-precision VFP words and offers the same arithmetic as plain functions. The F32
 * functions for sums and products try a fast path and turn to the shared Float routines when it
 * declines; the VfpBinary32 functions wrap the arithmetic for callers that hold an FPSCR word and
 * want the outcome in 64 bits. ExecuteVfpScalar passes register moves and double-precision words
 * on to their own executors, runs the rest and stores result and flags. AccumulateFlags and
 * SetCompareFlags also serve the double-precision executor.
 */
#include "tavro_native/guest/a32/vfp_single.h"

#include "tavro_native/guest/a32/step_results.h"
#include "tavro_native/guest/a32/vfp_double.h"
#include "tavro_native/guest/a32/vfp_single_fast_path.h"
#include "tavro_native/guest/a32/vfp_transport.h"

namespace tavro::recomp::a32 {

namespace {

using fast_path::FastAdd;
using fast_path::FastMul;
using fast_path::kSign;

std::uint32_t Low(const FloatResult& r) {
    return static_cast<std::uint32_t>(r.value);
}

// The product rounded, then summed with the (optionally negated) accumulator: two roundings.
FloatResult MultiplyAdd(std::uint32_t acc, std::uint32_t a, std::uint32_t b, bool negateAcc, bool negateProduct,
                        const Control& c) {
    FloatResult product;
    // False means that the fast path did not take these operands and product must come from
    // FloatMul.
    if (!FastMul(a, b, c.roundingMode, &product)) {
        product = FloatMul(a, b, c, kBinary32);
    }
    const std::uint32_t x = negateAcc ? acc ^ kSign : acc;
    // The sign is flipped on the rounded product, so negation has no influence on how the product
    // was rounded.
    const std::uint32_t y = negateProduct ? Low(product) ^ kSign : Low(product);
    FloatResult sum;
    if (!FastAdd(x, y, c.roundingMode, &sum)) {
        sum = FloatAdd(x, y, false, c, kBinary32);
    }
    // Flags raised by the product must survive even when the sum itself is exact.
    sum.flags |= product.flags;
    return sum;
}

// An s number is the four-bit field with the extra bit below it: field 2 with bit 22 set gives s5.
// SingleN and SingleM do the same with bits 7 and 5.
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
    // The fast path subtracts by adding b with its sign flipped; FloatAdd gets b as it is and is
    // told to subtract.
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
    // The four variants differ only in the two signs. With acc 10, a 2 and b 3, F32Mla gives 16,
    // F32Mls 4, F32Nmla -16 and F32Nmls -4.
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

// The VfpBinary32 functions touch no GuestState: the caller has to store the value and add the
// flags from the returned 64 bits. They also do not test fpscr against kFpscrUnsupportedMask, as
// ExecuteVfpScalar does.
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
    // Negated after rounding, as in ExecuteVfpScalar. Negating an operand first could give another
    // result when rounding toward plus or minus infinity.
    r.value ^= kSign;
    return PackResult32(r);
}
std::uint64_t VfpBinary32SquareRoot(std::uint32_t a, std::uint32_t fpscr) {
    return PackResult32(F32Sqrt(a, ControlFromFpscr(fpscr)));
}
std::uint64_t VfpBinary32FromSigned(std::uint32_t value, std::uint32_t fpscr) {
    // FloatFromInteger takes magnitude and sign apart: 0xFFFFFFFB becomes 5 with negative set, and
    // 0x80000000 remains 2^31.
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
    // Needs no fpscr, since a compare does not round.
    return PackResult32(F32Compare(a, b, signalQuietNaN));
}

void AccumulateFlags(GuestState& state, std::uint8_t flags) {
    // The exception flags are cumulative: they are only ever set here, and the mask keeps other
    // FPSCR bits out of reach.
    state.fpscr |= flags & kFlagMask;
}

void SetCompareFlags(GuestState& state, const FloatResult& compare) {
    // The top four bits, N Z C V, are replaced and the rest is kept: FPSCR 0x80000010 with compare
    // value 0x60000000 becomes 0x60000010.
    state.fpscr = (state.fpscr & 0x0FFFFFFFu) | (static_cast<std::uint32_t>(compare.value) & 0xF0000000u);
    // Invalid is the one exception a compare may add.
    AccumulateFlags(state, compare.flags & kFlagInvalid);
}

ExecutionResult ExecuteVfpScalar(std::uint32_t raw, std::uint32_t pc, GuestState& state) {
    // A register move is a transfer wherever it was classed: no arithmetic, no FPSCR checks.
    if (IsVfpRegisterMove(raw)) {
        return ExecuteRegisterMove(raw, pc, state);
    }
    // The double-precision operations are the coprocessor 11 words and, of the coprocessor 10
    // words, only VCVT.F64.F32: the single-precision words skip their decoder.
    const bool doubleCandidate = (raw & 0xF00u) == 0xB00u || (raw & 0x0FBF0FD0u) == 0x0EB70AC0u;
    // A candidate that the double-precision check refuses goes on below, matches no
    // single-precision case and ends as not accepted.
    if (doubleCandidate && VfpBinary64Supported(raw)) {
        return ExecuteVfpBinary64(raw, pc, state);
    }
    // Condition 15 and the FPSCR modes in the mask are refused before any operand is used;
    // register moves have already left above.
    if ((raw >> 28) == 15 || (state.fpscr & kFpscrUnsupportedMask) != 0) {
        return VfpNotAccepted(raw, pc, state);
    }
    const Control c = ControlFromFpscr(state.fpscr);
    const unsigned d = SingleD(raw);
    // The destination is read as well, because it is the accumulator of the multiply-add forms and
    // the first operand of a compare.
    const std::uint32_t sd = state.vfp[d];
    const std::uint32_t sn = state.vfp[SingleN(raw)];
    const std::uint32_t sm = state.vfp[SingleM(raw)];
    FloatResult r;
    // The mask drops bits 22, 7 and 5, which are part of the register numbers. Bit 6 stays and
    // picks between pairs such as add and subtract.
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
        // One-operand words use the n field and bit 7 as opcode, so sn means nothing for them.
        switch (raw & 0x0FBF0FD0u) {
        case 0x0EB00AC0u:
            // Absolute value and negation change only the sign bit, without any rounding, even for
            // a NaN.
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
            // Bit 7 makes quiet NaNs raise invalid too. The return skips the store below, since sd
            // is an operand here and must keep its value.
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
        // The integer result is stored as its bit pattern in the s register, like a float.
        case 0x0EBC0AC0u:
            r = F32ToInteger(sm, false, c);
            break;
        case 0x0EBD0AC0u:
            r = F32ToInteger(sm, true, c);
            break;
        default:
            // Nothing has been stored yet, so apart from r15 the state is as before the word.
            return VfpNotAccepted(raw, pc, state);
        }
        break;
    }
    // Stored only after all operands were read, so d may be the same register as a source.
    state.vfp[d] = Low(r);
    AccumulateFlags(state, r.flags);
    return ContinueAfter(pc, state);
}

}  // namespace tavro::recomp::a32
