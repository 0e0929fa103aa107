/*
 * Decodes and runs double-precision VFP data-processing words, with the arithmetic done by the
 * shared Float routines on raw bit patterns. VfpBinary64Supported decides which words are taken,
 * and ExecuteVfpBinary64 asks it first and then switches over the same masks. The two lists must
 * change together, because the executor's last default runs whatever the check let through.
 * Results go to a register pair or, for conversions to 32 bits, to one s register, and then the
 * flags are added to FPSCR.
 */
#include "tavro_native/guest/a32/vfp_double.h"

#include "tavro_native/guest/a32/step_results.h"
#include "tavro_native/guest/a32/vfp_single.h"

namespace tavro::recomp::a32 {

namespace {

constexpr std::uint64_t kSign64 = 0x8000000000000000ull;
// The extra register bits of the d, n and m fields. On a double register they would select d16 and
// up, outside the d0-d15 held here, so such words are refused.
constexpr std::uint32_t kBitD = 1u << 22;
constexpr std::uint32_t kBitN = 1u << 7;
constexpr std::uint32_t kBitM = 1u << 5;

bool Clear(std::uint32_t raw, std::uint32_t bits) {
    return (raw & bits) == 0;
}

std::uint64_t ReadDouble(const GuestState& state, unsigned index) {
    return (static_cast<std::uint64_t>(state.vfp[2 * index + 1]) << 32) | state.vfp[2 * index];
}

void WriteDouble(GuestState& state, unsigned index, std::uint64_t value) {
    state.vfp[2 * index] = static_cast<std::uint32_t>(value);
    state.vfp[2 * index + 1] = static_cast<std::uint32_t>(value >> 32);
}

}  // namespace

FloatResult F64Mul(std::uint64_t a, std::uint64_t b, const Control& c) {
    return FloatMul(a, b, c, kBinary64);
}
FloatResult F64Add(std::uint64_t a, std::uint64_t b, const Control& c) {
    return FloatAdd(a, b, false, c, kBinary64);
}
FloatResult F64Sqrt(std::uint64_t a, const Control& c) {
    return FloatSqrt(a, c, kBinary64);
}
FloatResult F64FromSigned(std::uint32_t value, const Control& c) {
    // The magnitude is taken in unsigned arithmetic, so 0x80000000 stays 0x80000000, which is the
    // right 2^31.
    const bool negative = (value >> 31) != 0;
    return FloatFromInteger(negative ? 0u - value : value, negative, c, kBinary64);
}
FloatResult F64FromF32(std::uint32_t value, const Control& c) {
    return FloatConvert(value, c, kBinary32, kBinary64);
}
FloatResult F32FromF64(std::uint64_t value, const Control& c) {
    return FloatConvert(value, c, kBinary64, kBinary32);
}
FloatResult F64ToInteger(std::uint64_t value, bool isSigned, const Control& c) {
    return FloatToInteger(value, isSigned, c, kBinary64);
}
FloatResult F64Compare(std::uint64_t a, std::uint64_t b, bool signalQuietNaN) {
    return FloatCompare(a, b, signalQuietNaN, kBinary64);
}

bool VfpBinary64Supported(std::uint32_t raw) {
    if ((raw >> 28) == 15) {
        return false;
    }
    // This mask leaves out the register fields and the bits D, N and M, so that Clear can test
    // those bits by themselves.
    switch (raw & 0x0FB00F50u) {
    case 0x0E000B00u:
    case 0x0E000B40u:
    case 0x0E200B00u:
    case 0x0E300B00u:
    case 0x0E300B40u:
    case 0x0E800B00u:
        return Clear(raw, kBitD | kBitN | kBitM);
    default:
        break;
    }
    // For one-operand words the n field and bit 7 belong to the opcode, so this mask keeps them.
    switch (raw & 0x0FBF0FD0u) {
    case 0x0EB10B40u:
    case 0x0EB10BC0u:
    case 0x0EB40B40u:
    case 0x0EB40BC0u:
        return Clear(raw, kBitD | kBitM);
    case 0x0EB50B40u:
    case 0x0EB50BC0u:
        // A compare with zero has no second register, so its m field must be 0.
        return Clear(raw, kBitD | kBitM) && (raw & 0xFu) == 0;
    case 0x0EB70AC0u:
    case 0x0EB80B40u:
    case 0x0EB80BC0u:
        // The source is an s register, where bit M is the low bit of its number and may be set.
        return Clear(raw, kBitD);
    case 0x0EB70BC0u:
    case 0x0EBC0BC0u:
    case 0x0EBD0BC0u:
        // The destination is an s register, so bit D may be set here.
        return Clear(raw, kBitM);
    default:
        return false;
    }
}

ExecutionResult ExecuteVfpBinary64(std::uint32_t raw, std::uint32_t pc, GuestState& state) {
    if (!VfpBinary64Supported(raw) || (state.fpscr & kFpscrUnsupportedMask) != 0) {
        return VfpNotAccepted(raw, pc, state);
    }
    const Control c = ControlFromFpscr(state.fpscr);
    const unsigned d = (raw >> 12) & 0xFu;
    const unsigned n = (raw >> 16) & 0xFu;
    const unsigned m = raw & 0xFu;
    // The extra bit is the lowest one of an s number: field 3 with bit 22 set gives s7.
    const unsigned singleD = (d << 1) | ((raw >> 22) & 1u);
    const unsigned singleM = (m << 1) | ((raw >> 5) & 1u);
    // All operands are read before anything is written, so the destination may also be a source.
    const std::uint64_t dd = ReadDouble(state, d);
    const std::uint64_t dn = ReadDouble(state, n);
    const std::uint64_t dm = ReadDouble(state, m);
    FloatResult r;
    bool toSingle = false;
    switch (raw & 0x0FB00F50u) {
    case 0x0E000B00u:
    case 0x0E000B40u: {
        const FloatResult product = F64Mul(dn, dm, c);
        const bool subtract = (raw & 0x40u) != 0;
        // The product is already rounded here and the sum rounds again. Subtracting flips the
        // product's sign, and the flags of both steps are kept.
        r = F64Add(dd, subtract ? product.value ^ kSign64 : product.value, c);
        r.flags |= product.flags;
        break;
    }
    case 0x0E200B00u:
        r = F64Mul(dn, dm, c);
        break;
    case 0x0E300B00u:
        r = F64Add(dn, dm, c);
        break;
    case 0x0E300B40u:
        r = FloatAdd(dn, dm, true, c, kBinary64);
        break;
    case 0x0E800B00u:
        r = FloatDiv(dn, dm, c, kBinary64);
        break;
    default:
        switch (raw & 0x0FBF0FD0u) {
        case 0x0EB10B40u:
            r.value = dm ^ kSign64;
            break;
        case 0x0EB10BC0u:
            r = F64Sqrt(dm, c);
            break;
        case 0x0EB40B40u:
        case 0x0EB40BC0u:
        case 0x0EB50B40u:
        case 0x0EB50BC0u: {
            // Compares with zero have the larger opcodes in this group. Bit 7 asks for an invalid
            // flag on quiet NaNs too.
            const bool withZero = (raw & 0x0FBF0FD0u) >= 0x0EB50B40u;
            SetCompareFlags(state, F64Compare(dd, withZero ? 0 : dm, (raw & 0x80u) != 0));
            return ContinueAfter(pc, state);
        }
        case 0x0EB70AC0u:
            r = F64FromF32(state.vfp[singleM], c);
            break;
        case 0x0EB80B40u:
            r = FloatFromInteger(state.vfp[singleM], false, c, kBinary64);
            break;
        case 0x0EB80BC0u:
            r = F64FromSigned(state.vfp[singleM], c);
            break;
        case 0x0EB70BC0u:
            r = F32FromF64(dm, c);
            toSingle = true;
            break;
        case 0x0EBC0BC0u:
            r = F64ToInteger(dm, false, c);
            toSingle = true;
            break;
        // Only 0x0EBD0BC0, the conversion to a signed integer, is left at this point.
        default:
            r = F64ToInteger(dm, true, c);
            toSingle = true;
            break;
        }
        break;
    }
    if (toSingle) {
        // The other half of the register pair keeps its value.
        state.vfp[singleD] = static_cast<std::uint32_t>(r.value);
    } else {
        WriteDouble(state, d, r.value);
    }
    AccumulateFlags(state, r.flags);
    return ContinueAfter(pc, state);
}

}  // namespace tavro::recomp::a32
