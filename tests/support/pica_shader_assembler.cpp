/*
 * Encodes shader instructions and operand descriptors as 32-bit words and stores them in a
 * program. The encoders join the results of Field, which throws on a value too large for its
 * place, so a bad operand cannot spill into a neighbouring field. ProgramBuilder writes at a
 * moving cursor and hands back addresses, which lets callers reserve a branch word and fill it in
 * later.
 */
#include "tavro_test/pica_shader_assembler.h"

#include <stdexcept>
#include <string>

namespace tavro_test::pica {

namespace {

std::uint32_t SelectorBits(std::string_view letters) {
    if (letters.size() != 4) throw std::invalid_argument("PICA selector needs four letters");
    std::uint32_t bits = 0;
    for (char letter : letters) {
        const auto at = std::string_view("xyzw").find(letter);
        if (at == std::string_view::npos) throw std::invalid_argument("PICA selector letter is not x, y, z or w");
        // Each letter adds two bits, so "xyzw" becomes 00 01 10 11, or 27, and "wwww" becomes 255.
        bits = (bits << 2) | static_cast<std::uint32_t>(at);
    }
    return bits;  // x in the top two bits
}

std::uint32_t Field(std::uint32_t value, unsigned first, unsigned count) {
    // A five-bit field accepts 31 and throws on 32. The count has to stay below 32 for the shift
    // to be valid.
    if (value >= (1u << count)) throw std::invalid_argument("PICA field value out of range");
    return value << first;
}

}  // namespace

std::uint32_t Operands::Encode() const {
    std::uint32_t mask_bits = 0;
    for (char letter : mask) {
        const auto at = std::string_view("xyzw").find(letter);
        if (at == std::string_view::npos) throw std::invalid_argument("PICA mask letter is not x, y, z or w");
        // x is bit 3 and w is bit 0, so "xz" gives 8 | 2 = 10. Order and repeats make no
        // difference, and an empty mask gives 0.
        mask_bits |= 8u >> at;
    }
    return mask_bits | (negate1 ? 1u << 4 : 0) | SelectorBits(src1) << 5 | (negate2 ? 1u << 13 : 0) |
           SelectorBits(src2) << 14 | (negate3 ? 1u << 22 : 0) | SelectorBits(src3) << 23;
}

std::uint32_t Arith(Op op, std::uint32_t dest, std::uint32_t src1, std::uint32_t src2, std::uint32_t descriptor,
                    std::uint32_t address) {
    // Only one source has seven bits, and the inverted opcodes give that room to src2. A uniform
    // register in the five-bit source throws.
    const std::uint32_t sources = IsInverted(op) ? Field(src1, 14, 5) | Field(src2, 7, 7)
                                                 : Field(src1, 12, 7) | Field(src2, 7, 5);
    return Field(static_cast<std::uint32_t>(op), 26, 6) | Field(dest, 21, 5) | Field(address, 19, 2) | sources |
           Field(descriptor, 0, 7);
}

std::uint32_t Compare(std::uint32_t op_x, std::uint32_t op_y, std::uint32_t src1, std::uint32_t src2,
                      std::uint32_t descriptor, std::uint32_t address) {
    // The x operator covers bits 24 to 26 and so shares the lowest opcode bit. Operators 4 and 5
    // turn opcode 0x2E into 0x2F, and the interpreter runs both as compares.
    return Field(static_cast<std::uint32_t>(Op::Cmp), 26, 6) | Field(op_x, 24, 3) | Field(op_y, 21, 3) |
           Field(address, 19, 2) | Field(src1, 12, 7) | Field(src2, 7, 5) | Field(descriptor, 0, 7);
}

std::uint32_t MultiplyAdd(bool inverted, std::uint32_t dest, std::uint32_t src1, std::uint32_t src2,
                          std::uint32_t src3, std::uint32_t descriptor, std::uint32_t address) {
    // This format keeps only the top three opcode bits, which frees space for a third source but
    // leaves five bits for the descriptor.
    const std::uint32_t opcode = static_cast<std::uint32_t>(inverted ? Op::Madi : Op::Mad) >> 3;
    const std::uint32_t sources = inverted ? Field(src2, 12, 5) | Field(src3, 5, 7)
                                           : Field(src2, 10, 7) | Field(src3, 5, 5);
    return Field(opcode, 29, 3) | Field(dest, 24, 5) | Field(address, 22, 2) | Field(src1, 17, 5) | sources |
           Field(descriptor, 0, 5);
}

std::uint32_t Flow(Op op, std::uint32_t dest_offset, std::uint32_t count) {
    // The count has eight bits, so a called or else block can hold at most 255 words. Bits 22 to
    // 25 stay clear for the condition, bool or loop number added by the callers.
    return Field(static_cast<std::uint32_t>(op), 26, 6) | Field(dest_offset, 10, 12) | Field(count, 0, 8);
}

std::uint32_t FlowOnCondition(Op op, Condition condition, std::uint32_t dest_offset, std::uint32_t count) {
    return Flow(op, dest_offset, count) | Field(condition.ref_x ? 1 : 0, 25, 1) |
           Field(condition.ref_y ? 1 : 0, 24, 1) | Field(condition.combination, 22, 2);
}

std::uint32_t FlowOnBool(Op op, std::uint32_t bool_uniform, std::uint32_t dest_offset, std::uint32_t count) {
    return Flow(op, dest_offset, count) | Field(bool_uniform, 22, 4);
}

// last_offset is the address of the last word in the body, not the one after it.
std::uint32_t LoopOn(std::uint32_t int_uniform, std::uint32_t last_offset) {
    return Flow(Op::Loop, last_offset, 0) | Field(int_uniform, 22, 2);
}

std::uint32_t RawOpcode(std::uint32_t opcode) { return Field(opcode, 26, 6); }

std::uint32_t ProgramBuilder::Emit(std::uint32_t word) {
    // Throws before writing, so a full program stays unchanged.
    if (cursor_ >= kWordCount) throw std::out_of_range("PICA program is full");
    program[cursor_] = word;
    return cursor_++;
}

std::uint32_t ProgramBuilder::Descriptor(const Operands& operands) {
    const std::uint32_t word = operands.Encode();
    // Equal descriptors share one entry, which saves space in a table limited to 128 by the
    // seven-bit field.
    for (std::uint32_t i = 0; i < descriptor_count_; ++i) {
        if (swizzles[i] == word) return i;
    }
    if (descriptor_count_ >= 128) throw std::out_of_range("PICA descriptor table is full");
    swizzles[descriptor_count_] = word;
    return descriptor_count_++;
}

}  // namespace tavro_test::pica
