#pragma once

// Views of PICA200 shader instruction words and operand-descriptor words, and the opcode table.

#include <cstdint>
#include <string_view>

namespace nihstro {

inline constexpr std::uint32_t Bits(std::uint32_t word, unsigned first, unsigned count) {
    return (word >> first) & ((1u << count) - 1u);
}

// Operand-descriptor word: destination mask, source negation and per-component selectors.
struct SwizzlePattern {
    std::uint32_t hex = 0;

    enum class Selector : std::uint32_t { x = 0, y = 1, z = 2, w = 3 };

    // Component 0 (x) is bit 3 of the mask, component 3 (w) bit 0.
    constexpr bool DestComponentEnabled(unsigned component) const {
        return Bits(hex, 3 - component, 1) != 0;
    }
    constexpr bool negate_src1() const { return Bits(hex, 4, 1) != 0; }
    constexpr bool negate_src2() const { return Bits(hex, 13, 1) != 0; }
    constexpr bool negate_src3() const { return Bits(hex, 22, 1) != 0; }

    // Selector of result component `component` (0 x .. 3 w) of source 1, 2 or 3.
    constexpr Selector GetSelector(unsigned source, unsigned component) const {
        const unsigned base = source == 1 ? 5 : source == 2 ? 14 : 23;
        return static_cast<Selector>(Bits(hex, base + 2 * (3 - component), 2));
    }
};

// A 7-bit source register number (a 5-bit field reaches inputs and temporaries only).
struct SourceRegister {
    enum class RegisterType { Input, Temporary, FloatUniform };

    std::uint32_t value = 0;

    constexpr RegisterType GetRegisterType() const {
        return value < 0x10 ? RegisterType::Input : value < 0x20 ? RegisterType::Temporary : RegisterType::FloatUniform;
    }
    constexpr std::uint32_t GetIndex() const { return value < 0x10 ? value : value < 0x20 ? value - 0x10 : value - 0x20; }
};

// A 5-bit destination register number.
struct DestRegister {
    enum class RegisterType { Output, Temporary };

    std::uint32_t value = 0;

    constexpr RegisterType GetRegisterType() const {
        return value < 0x10 ? RegisterType::Output : RegisterType::Temporary;
    }
    constexpr std::uint32_t GetIndex() const { return value < 0x10 ? value : value - 0x10; }
};

struct OpCode {
    enum class Id : std::uint32_t {
        ADD = 0x00, DP3 = 0x01, DP4 = 0x02, DPH = 0x03, DST = 0x04, EX2 = 0x05, LG2 = 0x06, LIT = 0x07,
        MUL = 0x08, SGE = 0x09, SLT = 0x0A, FLR = 0x0B, MAX = 0x0C, MIN = 0x0D, RCP = 0x0E, RSQ = 0x0F,
        MOVA = 0x12, MOV = 0x13,
        DPHI = 0x18, DSTI = 0x19, SGEI = 0x1A, SLTI = 0x1B,
        BREAK = 0x20, NOP = 0x21, END = 0x22, BREAKC = 0x23, CALL = 0x24, CALLC = 0x25, CALLU = 0x26,
        IFU = 0x27, IFC = 0x28, LOOP = 0x29, EMIT = 0x2A, SETEMIT = 0x2B, JMPC = 0x2C, JMPU = 0x2D,
        CMP = 0x2E, CMP2 = 0x2F,
        MADI = 0x30, MAD = 0x38,
    };

    enum class Type {
        Arithmetic,          // source 1 7 bits, source 2 5 bits
        ArithmeticInverted,  // source 1 5 bits, source 2 7 bits
        MultiplyAdd,         // "mad": source 2 7 bits, source 3 5 bits
        MultiplyAddInverted, // "madi": source 2 5 bits, source 3 7 bits
        FlowControl,         // flow control and the rest of 0x20-0x2D
        Undefined,
    };

    struct Info {
        Type type;
        std::string_view name;
    };

    // Every 6-bit opcode has an entry; undefined ones are named "UNK".
    static const Info& GetInfo(std::uint32_t opcode);
};

// One 32-bit program word; the accessors read the fields of each instruction form.
struct Instruction {
    std::uint32_t hex = 0;

    enum class FlowControlType : std::uint32_t { Or = 0, And = 1, JustX = 2, JustY = 3 };

    constexpr std::uint32_t opcode() const { return Bits(hex, 26, 6); }

    struct Common {
        struct CompareOpType {
            enum Op : std::uint32_t {
                Equal = 0, NotEqual = 1, LessThan = 2, LessEqual = 3, GreaterThan = 4, GreaterEqual = 5,
                Unk6 = 6, Unk7 = 7,
            };
        };

        std::uint32_t hex = 0;

        constexpr std::uint32_t operand_desc_id() const { return Bits(hex, 0, 7); }
        constexpr SourceRegister src1() const { return {Bits(hex, 12, 7)}; }
        constexpr SourceRegister src2() const { return {Bits(hex, 7, 5)}; }
        constexpr SourceRegister src1i() const { return {Bits(hex, 14, 5)}; }
        constexpr SourceRegister src2i() const { return {Bits(hex, 7, 7)}; }
        // 0 none, 1 address register x, 2 y, 3 the loop counter.
        constexpr std::uint32_t address_register_index() const { return Bits(hex, 19, 2); }
        constexpr DestRegister dest() const { return {Bits(hex, 21, 5)}; }
        constexpr CompareOpType::Op compare_op_x() const { return static_cast<CompareOpType::Op>(Bits(hex, 24, 3)); }
        constexpr CompareOpType::Op compare_op_y() const { return static_cast<CompareOpType::Op>(Bits(hex, 21, 3)); }
    };

    struct MultiplyAdd {
        std::uint32_t hex = 0;

        constexpr std::uint32_t operand_desc_id() const { return Bits(hex, 0, 5); }
        constexpr SourceRegister src3() const { return {Bits(hex, 5, 5)}; }
        constexpr SourceRegister src2() const { return {Bits(hex, 10, 7)}; }
        constexpr SourceRegister src3i() const { return {Bits(hex, 5, 7)}; }
        constexpr SourceRegister src2i() const { return {Bits(hex, 12, 5)}; }
        constexpr SourceRegister src1() const { return {Bits(hex, 17, 5)}; }
        constexpr std::uint32_t address_register_index() const { return Bits(hex, 22, 2); }
        constexpr DestRegister dest() const { return {Bits(hex, 24, 5)}; }
    };

    struct FlowControl {
        std::uint32_t hex = 0;

        constexpr std::uint32_t num_instructions() const { return Bits(hex, 0, 8); }
        constexpr std::uint32_t dest_offset() const { return Bits(hex, 10, 12); }
        constexpr FlowControlType op() const { return static_cast<FlowControlType>(Bits(hex, 22, 2)); }
        constexpr bool refy() const { return Bits(hex, 24, 1) != 0; }
        constexpr bool refx() const { return Bits(hex, 25, 1) != 0; }
        constexpr std::uint32_t bool_uniform_id() const { return Bits(hex, 22, 4); }
        constexpr std::uint32_t int_uniform_id() const { return Bits(hex, 22, 2); }
    };

    constexpr Common common() const { return {hex}; }
    constexpr MultiplyAdd mad() const { return {hex}; }
    constexpr FlowControl flow_control() const { return {hex}; }
};

}  // namespace nihstro
