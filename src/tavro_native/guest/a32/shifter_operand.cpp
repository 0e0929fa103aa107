/*
 * Shifts by an amount known only at run time, settling the amounts that ShiftByImmediate would
 * read differently.
 */
#include "tavro_native/guest/a32/shifter_operand.h"

namespace tavro::recomp::a32 {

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
        // At exactly 32 the last bit shifted out is bit 0; beyond that the carry is 0.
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
        // Amount 0 means ASR #32 there.
        return ShiftByImmediate(value, 2, 0, carryIn);
    default: {
        const unsigned rotate = amount & 31u;
        if (rotate == 0) {
            // Multiples of 32 must stop here: ROR #0 would be taken as RRX.
            return {value, (value >> 31) != 0, true};
        }
        return ShiftByImmediate(value, 3, rotate, carryIn);
    }
    }
}

}  // namespace tavro::recomp::a32
