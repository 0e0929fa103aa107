#pragma once

// A small assembler for PICA200 vertex-shader programs, written from the instruction encoding: test
// fixtures put words at chosen offsets and get operand descriptors by value.

#include <array>
#include <cstdint>
#include <string_view>

namespace tavro_test::pica {

inline constexpr std::uint32_t kWordCount = 4096;

// Register numbers: sources reach inputs, temporaries and float uniforms; destinations outputs and
// temporaries.
constexpr std::uint32_t In(std::uint32_t n) { return n; }
constexpr std::uint32_t Tmp(std::uint32_t n) { return 0x10 + n; }
constexpr std::uint32_t Uni(std::uint32_t n) { return 0x20 + n; }
constexpr std::uint32_t Out(std::uint32_t n) { return n; }

enum class Op : std::uint32_t {
    Add = 0x00, Dp3 = 0x01, Dp4 = 0x02, Dph = 0x03, Dst = 0x04, Ex2 = 0x05, Lg2 = 0x06, Lit = 0x07,
    Mul = 0x08, Sge = 0x09, Slt = 0x0A, Flr = 0x0B, Max = 0x0C, Min = 0x0D, Rcp = 0x0E, Rsq = 0x0F,
    Mova = 0x12, Mov = 0x13, Dphi = 0x18, Dsti = 0x19, Sgei = 0x1A, Slti = 0x1B,
    Break = 0x20, Nop = 0x21, End = 0x22, Breakc = 0x23, Call = 0x24, Callc = 0x25, Callu = 0x26,
    Ifu = 0x27, Ifc = 0x28, Loop = 0x29, Emit = 0x2A, Setemit = 0x2B, Jmpc = 0x2C, Jmpu = 0x2D,
    Cmp = 0x2E, Madi = 0x30, Mad = 0x38,
};

// True for the opcodes whose first source is the 5-bit field (0x18-0x1B).
constexpr bool IsInverted(Op op) {
    const auto code = static_cast<std::uint32_t>(op);
    return code >= 0x18 && code <= 0x1B;
}

// An operand descriptor: destination mask letters ("xyzw", "x", ""), per-source selector letters
// for result components x, y, z, w, and negation.
struct Operands {
    std::string_view mask = "xyzw";
    std::string_view src1 = "xyzw";
    std::string_view src2 = "xyzw";
    std::string_view src3 = "xyzw";
    bool negate1 = false;
    bool negate2 = false;
    bool negate3 = false;

    std::uint32_t Encode() const;
};

// Flow-control condition on the conditional code: combination 0 or, 1 and, 2 x only, 3 y only.
struct Condition {
    bool ref_x = true;
    bool ref_y = true;
    std::uint32_t combination = 2;
};

// Instruction words. `address` is the address-register index (0 none, 1 x, 2 y, 3 loop counter).
std::uint32_t Arith(Op op, std::uint32_t dest, std::uint32_t src1, std::uint32_t src2, std::uint32_t descriptor,
                    std::uint32_t address = 0);
std::uint32_t Compare(std::uint32_t op_x, std::uint32_t op_y, std::uint32_t src1, std::uint32_t src2,
                      std::uint32_t descriptor, std::uint32_t address = 0);
// "mad" when `inverted` is false, "madi" otherwise; the address register applies to source 2 of
// "mad" and source 3 of "madi".
std::uint32_t MultiplyAdd(bool inverted, std::uint32_t dest, std::uint32_t src1, std::uint32_t src2,
                          std::uint32_t src3, std::uint32_t descriptor, std::uint32_t address = 0);
std::uint32_t Flow(Op op, std::uint32_t dest_offset = 0, std::uint32_t count = 0);
std::uint32_t FlowOnCondition(Op op, Condition condition, std::uint32_t dest_offset, std::uint32_t count);
std::uint32_t FlowOnBool(Op op, std::uint32_t bool_uniform, std::uint32_t dest_offset, std::uint32_t count);
std::uint32_t LoopOn(std::uint32_t int_uniform, std::uint32_t last_offset);
std::uint32_t RawOpcode(std::uint32_t opcode);

// Program memory, operand-descriptor memory and a cursor.
class ProgramBuilder {
public:
    // Writes at the cursor and advances it; returns the offset written.
    std::uint32_t Emit(std::uint32_t word);
    void Put(std::uint32_t offset, std::uint32_t word) { program[offset] = word; }
    void Seek(std::uint32_t offset) { cursor_ = offset; }
    std::uint32_t Here() const { return cursor_; }
    // The index of the descriptor (an existing equal one, or a new one); "mad" reaches indices 0-31.
    std::uint32_t Descriptor(const Operands& operands);

    std::array<std::uint32_t, kWordCount> program{};
    std::array<std::uint32_t, kWordCount> swizzles{};

private:
    std::uint32_t cursor_ = 0;
    std::uint32_t descriptor_count_ = 0;
};

}  // namespace tavro_test::pica
