#pragma once

// A32 data processing (AND ... MVN with the shifter operand), the bulk of the core arithmetic.
// Inline so that the block executor runs these words without a call; the core arithmetic
// operations use the same code, so both give the same results.

#include <cstdint>

#include "tavro_native/guest/a32/cpsr_flags.h"
#include "tavro_native/guest/a32/shifter_operand.h"
#include "tavro_native/guest/a32/step_results.h"
#include "tavro_native/guest/guest_state.h"

namespace tavro::recomp::a32 {

// Groups 0 and 1 outside the multiply and extra-transfer shapes (bits 7 and 4 both set) and outside
// the tests without S (the miscellaneous space). No other core decoder accepts any of these words,
// so they are told apart first, from their class bits alone. The condition field is not looked at.
inline bool IsDataProcessing(std::uint32_t raw) {
    const unsigned kind = (raw >> 25) & 7u;
    const bool shaped = kind == 1 || (kind == 0 && (raw & 0x90u) != 0x90u);
    const unsigned opcode = (raw >> 21) & 0xFu;
    return shaped && !(opcode >= 8 && opcode <= 11 && ((raw >> 20) & 1u) == 0);
}

// The value of data-processing opcode on rn and the shifter operand; with setFlags also the flags.
// Inline with a constant opcode wherever the opcode is known in advance.
[[gnu::always_inline]] inline std::uint32_t ApplyDataProcessing(unsigned opcode, bool setFlags, std::uint32_t rn,
                                                                const ShifterOperand& operand, GuestState& state) {
    const bool carry = (state.cpsr & kCpsrC) != 0;
    const std::uint32_t b = operand.value;
    if (setFlags && (opcode == 2 || opcode == 3 || opcode == 4 || opcode == 10 || opcode == 11)) {
        std::uint32_t value = 0;
        const std::uint32_t flags = opcode == 4 || opcode == 11 ? ArithmeticFlags<false>(rn, b, &value)
                                    : opcode == 3              ? ArithmeticFlags<true>(b, rn, &value)
                                                               : ArithmeticFlags<true>(rn, b, &value);
        state.cpsr = (state.cpsr & ~kCpsrNZCV) | flags;
        return value;
    }
    // One switch: the logical operations leave sum unused, the arithmetic ones take its value.
    AddResult sum;
    std::uint32_t value = 0;
    bool arithmetic = false;
    switch (opcode) {
    case 0:
    case 8:
        value = rn & b;
        break;
    case 1:
    case 9:
        value = rn ^ b;
        break;
    case 2:
    case 10:
        sum = Difference(rn, b);
        arithmetic = true;
        break;
    case 3:
        sum = Difference(b, rn);
        arithmetic = true;
        break;
    case 4:
    case 11:
        sum = Sum(rn, b);
        arithmetic = true;
        break;
    case 5:
        sum = AddWithCarry(rn, b, carry);
        arithmetic = true;
        break;
    case 6:
        sum = AddWithCarry(rn, ~b, carry);
        arithmetic = true;
        break;
    case 7:
        sum = AddWithCarry(b, ~rn, carry);
        arithmetic = true;
        break;
    case 12:
        value = rn | b;
        break;
    case 13:
        value = b;
        break;
    case 14:
        value = rn & ~b;
        break;
    default:
        value = ~b;
        break;
    }
    if (arithmetic) {
        value = sum.value;
    }
    if (setFlags) {
        if (arithmetic) {
            state.cpsr = WithNZCV(state.cpsr, sum);
        } else {
            state.cpsr = WithNZ(state.cpsr, value);
            if (operand.hasCarry) {
                state.cpsr = (state.cpsr & ~kCpsrC) | (operand.carry ? kCpsrC : 0u);
            }
        }
    }
    return value;
}

// Only the flag-setting logical operations take the shifter's carry-out.
inline bool TakesShifterCarry(unsigned opcode, bool setFlags) {
    constexpr std::uint32_t kLogicalOpcodes = 0xF303;  // AND EOR TST TEQ ORR MOV BIC MVN
    return setFlags && ((kLogicalOpcodes >> opcode) & 1u) != 0;
}

// A word for which IsDataProcessing holds; r15 as destination is a branch. True when execution goes
// on at pc + 4, false after a branch to the value now in r15 (r15 is set either way).
[[gnu::always_inline]] inline bool StepDataProcessing(std::uint32_t raw, std::uint32_t pc, GuestState& state) {
    const unsigned opcode = (raw >> 21) & 0xFu;
    const bool setFlags = ((raw >> 20) & 1u) != 0;
    ShifterOperand operand;
    if (TakesShifterCarry(opcode, setFlags)) {
        operand = DecodeOperand2(raw, pc, state);
    } else {
        operand.value = DecodeOperand2Value(raw, pc, state);
    }
    const std::uint32_t rn = ReadOperandRegister(state, (raw >> 16) & 0xFu, pc);
    const std::uint32_t value = ApplyDataProcessing(opcode, setFlags, rn, operand, state);
    const unsigned rd = (raw >> 12) & 0xFu;
    if (opcode < 8 || opcode > 11) {
        if (rd == 15) {
            state.r[15] = value;
            return false;
        }
        state.r[rd] = value;
    }
    state.r[15] = pc + 4;
    return true;
}

inline ExecutionResult ExecuteDataProcessing(std::uint32_t raw, std::uint32_t pc, GuestState& state) {
    if (StepDataProcessing(raw, pc, state)) {
        return {kExitFellThrough, pc + 4, FallbackReason::kNone, 0};
    }
    return {kExitBranch, state.r[15], FallbackReason::kNone, 0};
}

}  // namespace tavro::recomp::a32
