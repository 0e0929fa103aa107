#pragma once

// The A32 data-processing shifter operand and the immediate shifts shared by the inline operations
// of the block executor and the core integer operations.

#include <cstdint>

#include "tavro_native/guest/guest_state.h"

namespace tavro::recomp::a32 {

struct ShifterOperand {
    std::uint32_t value = 0;
    bool carry = false;     // carry-out, meaningful only when hasCarry
    bool hasCarry = false;  // false for rotation 0, LSL #0 and a register shift by 0
};

// r15 read as an operand: the instruction's own address + 8.
inline std::uint32_t ReadOperandRegister(const GuestState& state, unsigned index, std::uint32_t pc) {
    return index == 15 ? pc + 8 : state.r[index];
}

// Shift type 0 LSL, 1 LSR, 2 ASR, 3 ROR by a 5-bit immediate (LSR/ASR #0 mean 32, ROR #0 is RRX).
// Inline with the operand decoding below: both sit on the path of nearly every operation.
[[gnu::always_inline]] inline ShifterOperand ShiftByImmediate(std::uint32_t value, unsigned type, unsigned amount, bool carryIn) {
    switch (type & 3u) {
    case 0:
        if (amount == 0) {
            return {value, carryIn, false};
        }
        return {value << amount, ((value >> (32 - amount)) & 1u) != 0, true};
    case 1:
        if (amount == 0) {
            return {0, (value >> 31) != 0, true};
        }
        return {value >> amount, ((value >> (amount - 1)) & 1u) != 0, true};
    case 2:
        if (amount == 0) {
            const bool sign = (value >> 31) != 0;
            return {sign ? 0xFFFFFFFFu : 0u, sign, true};
        }
        return {static_cast<std::uint32_t>(static_cast<std::int32_t>(value) >> amount),
                ((value >> (amount - 1)) & 1u) != 0, true};
    default:
        if (amount == 0) {
            return {(value >> 1) | (carryIn ? 0x80000000u : 0u), (value & 1u) != 0, true};
        }
        return {(value >> amount) | (value << (32 - amount)), ((value >> (amount - 1)) & 1u) != 0, true};
    }
}

// The value of ShiftByImmediate alone (the carry-in is the C bit of cpsr).
[[gnu::always_inline]] inline std::uint32_t ShiftByImmediateValue(std::uint32_t value, unsigned type, unsigned amount,
                                                                  std::uint32_t cpsr) {
    switch (type & 3u) {
    case 0:
        return value << amount;
    case 1:
        return amount == 0 ? 0 : value >> amount;
    case 2:
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(value) >> (amount == 0 ? 31 : amount));
    default:
        if (amount == 0) {
            return (value >> 1) | (((cpsr >> 29) & 1u) << 31);
        }
        return (value >> amount) | (value << (32 - amount));
    }
}

// Shift by a register amount (the low byte of Rs), architecture rules for 32 and more.
ShifterOperand ShiftByRegister(std::uint32_t value, unsigned type, unsigned amount, bool carryIn);

// Addressing mode 1 operand of raw: rotated immediate, register shifted by immediate or by Rs.
[[gnu::always_inline]] inline ShifterOperand DecodeOperand2(std::uint32_t raw, std::uint32_t pc, const GuestState& state) {
    const bool carryIn = (state.cpsr >> 29) & 1u;
    if ((raw >> 25) & 1u) {
        const unsigned rotate = ((raw >> 8) & 0xFu) * 2;
        const std::uint32_t imm = raw & 0xFFu;
        if (rotate == 0) {
            return {imm, carryIn, false};
        }
        const std::uint32_t value = (imm >> rotate) | (imm << (32 - rotate));
        return {value, (value >> 31) != 0, true};
    }
    const std::uint32_t rm = ReadOperandRegister(state, raw & 0xFu, pc);
    const unsigned type = (raw >> 5) & 3u;
    if ((raw >> 4) & 1u) {
        const std::uint32_t rs = ReadOperandRegister(state, (raw >> 8) & 0xFu, pc);
        return ShiftByRegister(rm, type, rs & 0xFFu, carryIn);
    }
    return ShiftByImmediate(rm, type, (raw >> 7) & 0x1Fu, carryIn);
}

// The value of DecodeOperand2 alone, for the operations that take no carry from the shifter: without
// the carry-out the value needs no bookkeeping on the common paths.
[[gnu::always_inline]] inline std::uint32_t DecodeOperand2Value(std::uint32_t raw, std::uint32_t pc,
                                                                const GuestState& state) {
    if ((raw >> 25) & 1u) {
        const unsigned rotate = ((raw >> 8) & 0xFu) * 2;
        const std::uint32_t imm = raw & 0xFFu;
        return rotate == 0 ? imm : (imm >> rotate) | (imm << (32 - rotate));
    }
    const std::uint32_t rm = ReadOperandRegister(state, raw & 0xFu, pc);
    const unsigned type = (raw >> 5) & 3u;
    if ((raw >> 4) & 1u) {
        const std::uint32_t rs = ReadOperandRegister(state, (raw >> 8) & 0xFu, pc);
        return ShiftByRegister(rm, type, rs & 0xFFu, ((state.cpsr >> 29) & 1u) != 0).value;
    }
    return ShiftByImmediateValue(rm, type, (raw >> 7) & 0x1Fu, state.cpsr);
}

}  // namespace tavro::recomp::a32
