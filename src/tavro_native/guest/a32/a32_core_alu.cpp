/*
 * Executes one A32 instruction that works on registers: data processing, multiplies, byte reversal
 * and extension, packing, saturation, wide moves, barriers and hints. ExecuteCoreAlu tests the
 * encodings in order and passes the remaining conditional ones to three Try functions, which
 * either complete the instruction or return false with the guest state untouched. Results go
 * through Finish or FinishLong, which write the register and choose between stepping on and
 * branching. An encoding that nothing claims ends in CoreNotAccepted.
 */
#include <bit>
#include <cstdint>

#include "tavro_native/guest/a32/a32_core_ops.h"
#include "tavro_native/guest/a32/cpsr_flags.h"
#include "tavro_native/guest/a32/data_processing.h"
#include "tavro_native/guest/a32/shifter_operand.h"
#include "tavro_native/guest/a32/step_results.h"

namespace tavro::recomp::a32::internal {

namespace {

// The instruction word with its address, which the helpers need for reads of r15 and for stepping
// on.
struct Fields {
    std::uint32_t raw;
    std::uint32_t pc;
    // `count` must stay below 32, as a 32-bit shift of 1u is undefined. Bits(12, 4) of 0xE1A03002
    // gives 3.
    unsigned Bits(unsigned low, unsigned count) const { return (raw >> low) & ((1u << count) - 1u); }
    bool Bit(unsigned index) const { return ((raw >> index) & 1u) != 0; }
};

// Writes a result register; r15 as destination is a branch.
ExecutionResult Finish(const Fields& f, GuestState& state, unsigned rd, std::uint32_t value) {
    // Returning here matters: stepping on after a write to r15 would replace the branch target
    // with the next address.
    if (rd == 15) {
        return BranchTo(value, state);
    }
    state.r[rd] = value;
    return ContinueAfter(f.pc, state);
}

ExecutionResult FinishLong(const Fields& f, GuestState& state, unsigned rdLo, unsigned rdHi,
                           std::uint64_t value) {
    // The low half is written first, so if both numbers name the same register the high half
    // remains. When either is r15, the branch goes to the half that landed there.
    state.r[rdLo] = static_cast<std::uint32_t>(value);
    state.r[rdHi] = static_cast<std::uint32_t>(value >> 32);
    if (rdLo == 15 || rdHi == 15) {
        return BranchTo(state.r[15], state);
    }
    return ContinueAfter(f.pc, state);
}

// Picks the upper or lower 16 bits and sign-extends them: 0x8000FFFF gives -32768 for the top and
// -1 for the bottom.
std::int32_t Half(std::uint32_t value, bool top) {
    return static_cast<std::int16_t>(top ? value >> 16 : value);
}

// Sets `saturated` when it clamps but does not clear it, so one flag can gather the outcome of
// several chained calls. The caller has to start it at false.
std::int32_t SaturateSigned(std::int64_t value, bool* saturated) {
    if (value > INT32_MAX) {
        *saturated = true;
        return INT32_MAX;
    }
    if (value < INT32_MIN) {
        *saturated = true;
        return INT32_MIN;
    }
    return static_cast<std::int32_t>(value);
}

// Rotates right. Zero is split off because value << 32 is undefined, and `amount` has to be below
// 32.
std::uint32_t Rotate(std::uint32_t value, unsigned amount) {
    return amount == 0 ? value : (value >> amount) | (value << (32 - amount));
}

// In the multiply encodings the destination sits in bits 16-19 and the accumulator in bits 12-15,
// the reverse of the other functions here. All operands are read before anything is written, so a
// destination may also be a source.
bool TryMultiply(const Fields& f, GuestState& state, ExecutionResult* out) {
    const std::uint32_t raw = f.raw;
    const unsigned rd = f.Bits(16, 4);
    const unsigned rn = f.Bits(12, 4);
    const std::uint32_t rsv = ReadOperandRegister(state, f.Bits(8, 4), f.pc);
    const std::uint32_t rmv = ReadOperandRegister(state, f.Bits(0, 4), f.pc);
    const std::uint32_t rnv = ReadOperandRegister(state, rn, f.pc);
    const bool setFlags = f.Bit(20);
    if ((raw & 0x0FC000F0u) == 0x00000090u) {
        // MUL (bit 21 clear) and MLA (bit 21 set)
        std::uint32_t value = rmv * rsv;
        if (f.Bit(21)) {
            value += rnv;
        }
        // N and Z alone are updated; carry and overflow keep their old values.
        if (setFlags) {
            state.cpsr = WithNZ(state.cpsr, value);
        }
        *out = Finish(f, state, rd, value);
        return true;
    }
    // MLS: the product is subtracted from the accumulator, modulo 2^32.
    if ((raw & 0x0FF000F0u) == 0x00600090u) {
        *out = Finish(f, state, rd, rnv - rmv * rsv);
        return true;
    }
    // UMULL, UMLAL, SMULL and SMLAL. Bit 22 selects signed operands, which are widened before
    // multiplying so that the upper half is right: 0xFFFFFFFF times 2 gives a high word of 1
    // unsigned and 0xFFFFFFFF signed. The accumulator has its high word in `rd` and its low word
    // in `rn`.
    if ((raw & 0x0F8000F0u) == 0x00800090u) {
        std::uint64_t value = f.Bit(22)
            ? static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(rmv)) *
                                         static_cast<std::int32_t>(rsv))
            : static_cast<std::uint64_t>(rmv) * rsv;
        if (f.Bit(21)) {
            value += (static_cast<std::uint64_t>(state.r[rd]) << 32) | state.r[rn];
        }
        // N comes from bit 63 and Z needs all 64 bits to be zero, so WithNZ, used above on a
        // 32-bit value, does not serve here.
        if (setFlags) {
            state.cpsr &= ~(kCpsrN | kCpsrZ);
            state.cpsr |= ((value >> 63) != 0 ? kCpsrN : 0u) | (value == 0 ? kCpsrZ : 0u);
        }
        *out = FinishLong(f, state, rn, rd, value);
        return true;
    }
    // UMAAL adds two separate 32-bit values to the product. The sum can't overflow: (2^32-1)^2 +
    // 2*(2^32-1) is exactly 2^64-1.
    if ((raw & 0x0FF000F0u) == 0x00400090u) {
        const std::uint64_t value = static_cast<std::uint64_t>(rmv) * rsv + state.r[rd] + state.r[rn];
        *out = FinishLong(f, state, rn, rd, value);
        return true;
    }
    // Shared by the three halfword forms below; bit 5 picks the half of the first operand and bit
    // 6 that of the second. It has no effect when none of them matches.
    const std::int64_t product = static_cast<std::int64_t>(Half(rmv, f.Bit(5))) * Half(rsv, f.Bit(6));
    if ((raw & 0x0FF00090u) == 0x01000080u) {
        const std::int64_t sum = product + static_cast<std::int32_t>(rnv);
        // A sum outside the signed 32-bit range sets Q, yet the result still wraps and is not
        // clamped. Q is sticky: it is set here and not cleared when the sum fits.
        if (sum != static_cast<std::int32_t>(sum)) {
            state.cpsr |= kCpsrQ;
        }
        *out = Finish(f, state, rd, static_cast<std::uint32_t>(sum));
        return true;
    }
    if ((raw & 0x0FF00090u) == 0x01400080u) {
        const std::uint64_t acc = (static_cast<std::uint64_t>(state.r[rd]) << 32) | state.r[rn];
        *out = FinishLong(f, state, rn, rd, acc + static_cast<std::uint64_t>(product));
        return true;
    }
    if ((raw & 0x0FF00090u) == 0x01600080u) {
        *out = Finish(f, state, rd, static_cast<std::uint32_t>(product));
        return true;
    }
    if ((raw & 0x0FF000D0u) == 0x07400010u || (raw & 0x0FF000D0u) == 0x07400050u) {
        // SMLALD / SMLSLD: Rn in bits 0-3, Rm in bits 8-11 (optionally half-swapped)
        const std::uint32_t m = f.Bit(5) ? Rotate(rsv, 16) : rsv;
        const std::int64_t low = static_cast<std::int64_t>(Half(rmv, false)) * Half(m, false);
        const std::int64_t high = static_cast<std::int64_t>(Half(rmv, true)) * Half(m, true);
        // Computed in 64 bits because two products of -32768 by -32768 add up to 2^31, one more
        // than a signed 32-bit value can hold.
        const std::int64_t delta = f.Bit(6) ? low - high : low + high;
        const std::uint64_t acc = (static_cast<std::uint64_t>(state.r[rd]) << 32) | state.r[rn];
        *out = FinishLong(f, state, rn, rd, acc + static_cast<std::uint64_t>(delta));
        return true;
    }
    return false;
}

// First matches CLZ and the byte reversals, whose fixed bits fill most of the word, then the
// extension family, which has a rotation and an optional addend.
bool TryMiscellaneous(const Fields& f, GuestState& state, ExecutionResult* out) {
    const std::uint32_t raw = f.raw;
    const unsigned rd = f.Bits(12, 4);
    const unsigned rn = f.Bits(16, 4);
    const std::uint32_t rmv = ReadOperandRegister(state, f.Bits(0, 4), f.pc);
    switch (raw & 0x0FFF0FF0u) {
    // CLZ of zero gives 32, which std::countl_zero guarantees.
    case 0x016F0F10u:
        *out = Finish(f, state, rd, static_cast<std::uint32_t>(std::countl_zero(rmv)));
        return true;
    case 0x06BF0F30u:
        *out = Finish(f, state, rd, __builtin_bswap32(rmv));
        return true;
    // REV16 swaps the bytes inside each halfword: 0x11223344 becomes 0x22114433.
    case 0x06BF0FB0u:
        *out = Finish(f, state, rd, ((rmv & 0x00FF00FFu) << 8) | ((rmv >> 8) & 0x00FF00FFu));
        return true;
    // REVSH swaps the low two bytes and sign-extends: 0x00000080 becomes 0xFFFF8000.
    case 0x06FF0FB0u: {
        const auto swapped = static_cast<std::int16_t>(((rmv & 0xFFu) << 8) | ((rmv >> 8) & 0xFFu));
        *out = Finish(f, state, rd, static_cast<std::uint32_t>(static_cast<std::int32_t>(swapped)));
        return true;
    }
    default:
        break;
    }
    // Bits 10-11 rotate the operand by 0, 8, 16 or 24 before the extension, so any byte can be
    // moved to the bottom.
    const std::uint32_t source = Rotate(rmv, 8 * f.Bits(10, 2));
    // Register number 15 means there is no addend in these encodings, so the value of r15 must not
    // be added.
    const bool accumulate = rn != 15;
    const std::uint32_t rnv = accumulate ? state.r[rn] : 0u;
    std::uint32_t value = 0;
    switch (raw & 0x0FF000F0u) {
    case 0x06800070u:
    case 0x06C00070u: {
        if (accumulate) {
            return false;  // SXTAB16 / UXTAB16
        }
        // Bytes 0 and 2 are extended into two halfwords: 0x00FF0080 gives 0xFFFFFF80 signed and
        // stays 0x00FF0080 unsigned. The mask on the low half keeps its sign bits out of the upper
        // one.
        const bool isSigned = (raw & 0x0FF000F0u) == 0x06800070u;
        const std::uint32_t lo = isSigned ? static_cast<std::uint32_t>(static_cast<std::int8_t>(source)) & 0xFFFFu
                                          : source & 0xFFu;
        const std::uint32_t hi = isSigned ? static_cast<std::uint32_t>(static_cast<std::int8_t>(source >> 16)) & 0xFFFFu
                                          : (source >> 16) & 0xFFu;
        *out = Finish(f, state, rd, lo | (hi << 16));
        return true;
    }
    case 0x06A00070u:
        value = static_cast<std::uint32_t>(static_cast<std::int8_t>(source));
        break;
    case 0x06B00070u:
        value = static_cast<std::uint32_t>(static_cast<std::int16_t>(source));
        break;
    case 0x06E00070u:
        value = source & 0xFFu;
        break;
    case 0x06F00070u:
        value = source & 0xFFFFu;
        break;
    default:
        return false;
    }
    *out = Finish(f, state, rd, rnv + value);
    return true;
}

bool TryPackSaturate(const Fields& f, GuestState& state, ExecutionResult* out) {
    const std::uint32_t raw = f.raw;
    const unsigned rd = f.Bits(12, 4);
    const std::uint32_t rnv = ReadOperandRegister(state, f.Bits(16, 4), f.pc);
    const std::uint32_t rmv = ReadOperandRegister(state, f.Bits(0, 4), f.pc);
    const unsigned amount = f.Bits(7, 5);
    // PKHTB (bit 6 set) takes its top half from Rn and its bottom from the arithmetically shifted
    // operand; PKHBT takes the halves the other way round, with a left shift. The arithmetic shift
    // goes through ShiftByImmediate because A32 encodes a shift by 32 as amount 0.
    if ((raw & 0x0FF00030u) == 0x06800010u) {
        if (f.Bit(6)) {
            const std::uint32_t shifted = ShiftByImmediate(rmv, 2, amount, false).value;
            *out = Finish(f, state, rd, (rnv & 0xFFFF0000u) | (shifted & 0xFFFFu));
        } else {
            *out = Finish(f, state, rd, (rnv & 0xFFFFu) | ((rmv << amount) & 0xFFFF0000u));
        }
        return true;
    }
    if ((raw & 0x0FA00030u) == 0x06A00010u) {
        // Rn of the saturate forms is bits 0-3
        const std::int64_t operand = f.Bit(6)
            ? static_cast<std::int32_t>(ShiftByImmediate(rmv, 2, amount, false).value)
            : static_cast<std::int32_t>(rmv << amount);
        // Bit 20 belongs to this field, which is why the mask above leaves it open. A field of 7
        // limits SSAT to -128..127 and USAT to 0..127.
        const unsigned satField = f.Bits(16, 5);
        std::int64_t low = 0;
        std::int64_t high = 0;
        if (f.Bit(22)) {
            high = (std::int64_t{1} << satField) - 1;
        } else {
            high = (std::int64_t{1} << satField) - 1;  // bits = satField + 1
            low = -(std::int64_t{1} << satField);
        }
        std::int64_t value = operand;
        // Q is set only when the value is clamped; one that equals a limit leaves it alone.
        if (value > high) {
            value = high;
            state.cpsr |= kCpsrQ;
        } else if (value < low) {
            value = low;
            state.cpsr |= kCpsrQ;
        }
        *out = Finish(f, state, rd, static_cast<std::uint32_t>(value));
        return true;
    }
    const auto m = static_cast<std::int64_t>(static_cast<std::int32_t>(rmv));
    const auto n = static_cast<std::int64_t>(static_cast<std::int32_t>(rnv));
    bool saturated = false;
    std::int32_t qvalue = 0;
    switch (raw & 0x0FF000F0u) {
    case 0x01000050u:
        qvalue = SaturateSigned(m + n, &saturated);
        break;
    case 0x01200050u:
        qvalue = SaturateSigned(m - n, &saturated);
        break;
    case 0x01400050u:
        // The doubling saturates first and may set the flag even if the final sum fits: with n =
        // 0x40000000 and m = -1, 2n clamps to 0x7FFFFFFF and the result is 0x7FFFFFFE with Q set.
        qvalue = SaturateSigned(m + SaturateSigned(2 * n, &saturated), &saturated);
        break;
    case 0x01600050u:
        qvalue = SaturateSigned(m - SaturateSigned(2 * n, &saturated), &saturated);
        break;
    // UQSUB8 subtracts byte by byte with a floor of zero, so 0x10 - 0x20 gives 0 and does not
    // borrow from its neighbour. It returns directly, since it does not affect Q.
    case 0x066000F0u: {
        std::uint32_t value = 0;
        for (unsigned i = 0; i < 32; i += 8) {
            const int a = static_cast<int>((rnv >> i) & 0xFFu);
            const int b = static_cast<int>((rmv >> i) & 0xFFu);
            value |= static_cast<std::uint32_t>(a > b ? a - b : 0) << i;
        }
        *out = Finish(f, state, rd, value);
        return true;
    }
    default:
        return false;
    }
    if (saturated) {
        state.cpsr |= kCpsrQ;
    }
    *out = Finish(f, state, rd, static_cast<std::uint32_t>(qvalue));
    return true;
}

}  // namespace

// The condition field is compared with 15 only, to split off the unconditional encodings; the
// flags are not tested against it here.
ExecutionResult ExecuteCoreAlu(std::uint32_t raw, std::uint32_t pc, GuestState& state, MemoryBus& /*bus*/) {
    const Fields f{raw, pc};
    const unsigned condition = raw >> 28;
    if (condition != 15 && IsDataProcessing(raw)) {
        return ExecuteDataProcessing(raw, pc, state);
    }
    // CLREX drops the exclusive reservation, so a later store-exclusive reports failure until a
    // new load-exclusive.
    if (raw == 0xF57FF01Fu) {
        state.exclusive_address = 0;
        state.exclusive_token = 0;
        state.exclusive_size = 0;
        state.exclusive_valid = 0;
        return ContinueAfter(pc, state);
    }
    // DSB, DMB and ISB with any of their 16 options, 0xF57FF040 to 0xF57FF06F, just step on.
    if (raw >= 0xF57FF040u && raw < 0xF57FF040u + 48) {
        return ContinueAfter(pc, state);
    }
    // Hints. Values with 0xF in bits 4-7 are DBG and are left out of this match.
    if (condition != 15 && (raw & 0x0FFFFF00u) == 0x0320F000u && f.Bits(4, 4) != 0xF) {
        const unsigned hint = raw & 0xFFu;
        if (hint == 2 || hint == 3) {
            // WFE and WFI leave the run loop. r15 is moved on beforehand, so resuming does not
            // meet the same wait again.
            state.r[15] = pc + 4;
            return {kExitWait, pc + 4, FallbackReason::kNone, raw};
        }
        return ContinueAfter(pc, state);
    }
    if (condition == 15) {
        return CoreNotAccepted(raw, pc);
    }
    ExecutionResult result;
    // `result` is filled in only by the function that returns true, and the ones that decline
    // change nothing, so they can be tried one after another.
    if (TryMultiply(f, state, &result) || TryMiscellaneous(f, state, &result) ||
        TryPackSaturate(f, state, &result)) {
        return result;
    }
    if ((raw & 0x0FB00000u) == 0x03000000u) {
        const unsigned rd = f.Bits(12, 4);
        const std::uint32_t imm = (f.Bits(16, 4) << 12) | f.Bits(0, 12);
        // MOVT replaces the top half and keeps the bottom, while MOVW clears the top. MOVW 0x5678
        // followed by MOVT 0x1234 leaves 0x12345678; the other order would lose the 0x1234.
        const std::uint32_t value = f.Bit(22) ? (state.r[rd] & 0xFFFFu) | (imm << 16) : imm;
        return Finish(f, state, rd, value);
    }
    return CoreNotAccepted(raw, pc);
}

}  // namespace tavro::recomp::a32::internal
