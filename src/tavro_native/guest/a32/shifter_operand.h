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
ShifterOperand ShiftByImmediate(std::uint32_t value, unsigned type, unsigned amount, bool carryIn);

// Shift by a register amount (the low byte of Rs), architecture rules for 32 and more.
ShifterOperand ShiftByRegister(std::uint32_t value, unsigned type, unsigned amount, bool carryIn);

// Addressing mode 1 operand of raw: rotated immediate, register shifted by immediate or by Rs.
ShifterOperand DecodeOperand2(std::uint32_t raw, std::uint32_t pc, const GuestState& state);

}  // namespace tavro::recomp::a32
