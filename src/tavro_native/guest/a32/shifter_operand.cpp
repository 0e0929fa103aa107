#include "tavro_native/guest/a32/shifter_operand.h"

namespace tavro::recomp::a32 {

ShifterOperand ShiftByImmediate(std::uint32_t value, unsigned type, unsigned amount, bool carryIn) {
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

ShifterOperand ShiftByRegister(std::uint32_t value, unsigned type, unsigned amount, bool carryIn) {
    amount &= 0xFFu;
    if (amount == 0) {
        return {value, carryIn, false};
    }
    switch (type & 3u) {
    case 0:
        if (amount < 32) {
            return ShiftByImmediate(value, 0, amount, carryIn);
        }
        return {0, amount == 32 && (value & 1u) != 0, true};
    case 1:
        if (amount < 32) {
            return ShiftByImmediate(value, 1, amount, carryIn);
        }
        return {0, amount == 32 && (value >> 31) != 0, true};
    case 2:
        if (amount < 32) {
            return ShiftByImmediate(value, 2, amount, carryIn);
        }
        return ShiftByImmediate(value, 2, 0, carryIn);
    default: {
        const unsigned rotate = amount & 31u;
        if (rotate == 0) {
            return {value, (value >> 31) != 0, true};
        }
        return ShiftByImmediate(value, 3, rotate, carryIn);
    }
    }
}

ShifterOperand DecodeOperand2(std::uint32_t raw, std::uint32_t pc, const GuestState& state) {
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

}  // namespace tavro::recomp::a32
