/*
 * Runs a shader program word by word on four-component float registers. RunPicaShader sets up a
 * Machine for one run, and Run decodes each word, hands calculations to Arithmetic or
 * MultiplyAddition and deals with control flow itself. Calls, branches and loops are nested Run
 * calls on a range of addresses, and their Flow result tells the outer ones whether to go on.
 * Results go straight into the caller's registers, so a failed run can leave some outputs changed.
 */
#include "tavro_test/pica_shader_interpreter.h"

#include <cmath>

namespace tavro_test::pica {

namespace {

// Extracts count bits starting at bit first: Bits(0xB8000000, 26, 6) gives 0x2E. The count has to
// be below 32.
std::uint32_t Bits(std::uint32_t word, unsigned first, unsigned count) { return (word >> first) & ((1u << count) - 1u); }

// The hardware's multiply: a zero factor gives zero whatever the other factor is (NaN stays NaN).
float Multiply(float a, float b) {
    // NaN is tested first, because the zero test below would otherwise turn NaN times zero into
    // zero.
    if (std::isnan(a) || std::isnan(b)) return a * b;
    // Ordinary float rules make infinity times zero NaN; here it is 0, and a negative zero result
    // also becomes plain zero.
    if (a == 0.0f || b == 0.0f) return 0.0f;
    return a * b;
}

std::array<Vec4, 16> MakeTemporaries() {
    std::array<Vec4, 16> temporaries{};
    for (Vec4& t : temporaries) t = {0.0f, 0.0f, 0.0f, 1.0f};
    return temporaries;
}

// Holds the state of one run. The spans and references borrow the caller's data, and RunPicaShader
// fills the first five fields by position, so their order matters.
struct Machine {
    std::span<const std::uint32_t, 4096> program;
    std::span<const std::uint32_t, 4096> swizzles;
    const ShaderUniforms& uniforms;
    ShaderRegisters& registers;
    // Shared by all nested Run calls, so it limits the total work and not the work of one range.
    std::uint64_t steps_left;

    // The console leaves temporaries undefined at the start; the generated text starts them at
    // (0, 0, 0, 1), and so does this.
    std::array<Vec4, 16> temporary = MakeTemporaries();
    int address[2] = {0, 0};
    // There is one counter for all loops: an inner loop overwrites the outer one's value, and the
    // last value remains after a loop.
    int loop_counter = 0;
    bool condition[2] = {false, false};

    // Returned means the range reached its end, Ended that an end instruction stopped the program,
    // and Failed that the steps ran out or a word could not be run.
    enum class Flow { Returned, Ended, Failed };

    // Registers 0 to 15 are inputs, 16 to 31 temporaries and 32 upwards float uniforms. The
    // address index affects uniforms only.
    Vec4 ReadSource(std::uint32_t reg, std::uint32_t address_index, std::uint32_t descriptor, unsigned source) {
        Vec4 value{};
        if (reg < 0x10) {
            value = registers.input[reg];
        } else if (reg < 0x20) {
            value = temporary[reg - 0x10];
        } else {
            int offset = 0;
            if (address_index == 1) offset = address[0];
            if (address_index == 2) offset = address[1];
            if (address_index == 3) offset = loop_counter;
            // An offset outside the signed byte range counts as none, so 130 reads the uniform
            // named in the instruction.
            if (offset < -128 || offset > 127) offset = 0;
            // The index wraps at 128: uniform 5 with offset -10 becomes 123, which lies past the
            // 96 uniforms and reads as all ones, while uniform 90 with offset 50 becomes 12.
            const std::uint32_t index = static_cast<std::uint32_t>(static_cast<int>(reg - 0x20) + offset) & 0x7F;
            value = index < 96 ? uniforms.f[index] : Vec4{1.0f, 1.0f, 1.0f, 1.0f};
        }
        const unsigned selector_base = source == 1 ? 5 : source == 2 ? 14 : 23;
        const unsigned negate_bit = source == 1 ? 4 : source == 2 ? 13 : 22;
        Vec4 swizzled{};
        for (unsigned c = 0; c < 4; ++c) {
            // The selector for x sits in the highest two bits, hence 3 - c. For source 1, x comes
            // from bits 11 and 12 and w from bits 5 and 6.
            swizzled[c] = value[Bits(descriptor, selector_base + 2 * (3 - c), 2)];
            if (Bits(descriptor, negate_bit, 1)) swizzled[c] = -swizzled[c];
        }
        return swizzled;
    }

    void WriteDest(std::uint32_t dest, std::uint32_t descriptor, const Vec4& value) {
        // Sources are copied before this write, so an instruction may read and write the same
        // register.
        Vec4& target = dest < 0x10 ? registers.output[dest] : temporary[dest - 0x10];
        for (unsigned c = 0; c < 4; ++c) {
            if (Bits(descriptor, 3 - c, 1)) target[c] = value[c];
        }
    }

    // With a NaN operand, operators 0 and 2 to 5 are false and 1 is true. The two remaining
    // three-bit values, 6 and 7, are true for any operands.
    static bool Compare(std::uint32_t op, float a, float b) {
        switch (op) {
        case 0: return a == b;
        case 1: return a != b;
        case 2: return a < b;
        case 3: return a <= b;
        case 4: return a > b;
        case 5: return a >= b;
        default: return true;
        }
    }

    bool TestCondition(std::uint32_t word) const {
        // Each flag is compared with its reference bit. With flags true and false and both
        // references 1, x holds and y does not, so combination 0 passes and 1 fails.
        const bool x = condition[0] == (Bits(word, 25, 1) != 0);
        const bool y = condition[1] == (Bits(word, 24, 1) != 0);
        switch (Bits(word, 22, 2)) {
        case 0: return x || y;
        case 1: return x && y;
        case 2: return x;
        default: return y;
        }
    }

    bool Arithmetic(std::uint32_t word, std::uint32_t opcode) {
        // In these opcodes the seven-bit field and the address offset belong to the second source
        // instead of the first.
        const bool inverted = opcode >= 0x18 && opcode <= 0x1B;
        const std::uint32_t descriptor = swizzles[Bits(word, 0, 7)];
        const std::uint32_t address_index = Bits(word, 19, 2);
        const Vec4 a = ReadSource(inverted ? Bits(word, 14, 5) : Bits(word, 12, 7), inverted ? 0 : address_index,
                                  descriptor, 1);
        const Vec4 b = ReadSource(inverted ? Bits(word, 7, 7) : Bits(word, 7, 5), inverted ? address_index : 0,
                                  descriptor, 2);
        const std::uint32_t dest = Bits(word, 21, 5);
        Vec4 result{};
        const auto each = [&](auto f) {
            for (unsigned c = 0; c < 4; ++c) result[c] = f(a[c], b[c]);
        };
        const auto splat = [&](float v) { result = {v, v, v, v}; };
        switch (opcode) {
        case 0x00: each([](float x, float y) { return x + y; }); break;
        case 0x01: splat(Multiply(a[0], b[0]) + Multiply(a[1], b[1]) + Multiply(a[2], b[2])); break;
        case 0x02: splat(Multiply(a[0], b[0]) + Multiply(a[1], b[1]) + Multiply(a[2], b[2]) + Multiply(a[3], b[3])); break;
        case 0x03:
        // The w of the first source is taken as 1, so b[3] is added without a multiply.
        case 0x18: splat(Multiply(a[0], b[0]) + Multiply(a[1], b[1]) + Multiply(a[2], b[2]) + b[3]); break;
        case 0x05: splat(std::exp2(a[0])); break;
        case 0x06: splat(std::log2(a[0])); break;
        case 0x08: each(Multiply); break;
        case 0x09:
        case 0x1A: each([](float x, float y) { return x >= y ? 1.0f : 0.0f; }); break;
        case 0x0A:
        case 0x1B: each([](float x, float y) { return x < y ? 1.0f : 0.0f; }); break;
        case 0x0B: each([](float x, float) { return std::floor(x); }); break;
        // The order of operands matters for NaN: every comparison with it is false, so the second
        // value is returned. max(NaN, 2) is 2, but max(2, NaN) is NaN; min works alike.
        case 0x0C: each([](float x, float y) { return x > y ? x : y; }); break;
        case 0x0D: each([](float x, float y) { return x < y ? x : y; }); break;
        case 0x0E: splat(1.0f / a[0]); break;
        case 0x0F: splat(1.0f / std::sqrt(a[0])); break;
        case 0x12:
            for (unsigned c = 0; c < 2; ++c) {
                // Rounds toward zero, so -2.7 becomes -2. The range is checked later, when
                // ReadSource uses the value.
                if (Bits(descriptor, 3 - c, 1)) address[c] = static_cast<int>(std::trunc(a[c]));
            }
            return true;
        case 0x13: result = a; break;
        case 0x2E:
        case 0x2F:
            // Operators from 4 up set bit 26, which is also the lowest opcode bit, so both case
            // labels are needed.
            condition[0] = Compare(Bits(word, 24, 3), a[0], b[0]);
            condition[1] = Compare(Bits(word, 21, 3), a[1], b[1]);
            return true;
        default:
            return false;
        }
        WriteDest(dest, descriptor, result);
        return true;
    }

    void MultiplyAddition(std::uint32_t word) {
        // Opcodes 0x30 to 0x37 have 6 in the top three bits and are inverted; 0x38 to 0x3F have 7.
        const bool inverted = Bits(word, 29, 3) == 6;
        const std::uint32_t descriptor = swizzles[Bits(word, 0, 5)];
        const std::uint32_t address_index = Bits(word, 22, 2);
        const Vec4 a = ReadSource(Bits(word, 17, 5), 0, descriptor, 1);
        const Vec4 b = ReadSource(inverted ? Bits(word, 12, 5) : Bits(word, 10, 7), inverted ? 0 : address_index,
                                  descriptor, 2);
        const Vec4 c = ReadSource(inverted ? Bits(word, 5, 7) : Bits(word, 5, 5), inverted ? address_index : 0,
                                  descriptor, 3);
        Vec4 result{};
        // Because of Multiply, infinity times zero plus c gives c.
        for (unsigned k = 0; k < 4; ++k) result[k] = Multiply(a[k], b[k]) + c[k];
        WriteDest(Bits(word, 24, 5), descriptor, result);
    }

    // Runs [begin, end) the way the hardware's call stack does: leaving at `end` returns to the caller.
    Flow Run(std::uint32_t begin, std::uint32_t end) {
        std::uint32_t pc = begin;
        // Only landing exactly on end finishes the range, and an empty range returns at once
        // without using a step.
        while (pc != end) {
            // The address test comes first and protects the read below, since dest + count can
            // reach 4350. When the steps run out, Failed passes up through all levels, so the
            // wrapped counter is not used again.
            if (pc >= 4096 || steps_left-- == 0) return Flow::Failed;
            const std::uint32_t word = program[pc];
            const std::uint32_t opcode = Bits(word, 26, 6);
            const std::uint32_t dest = Bits(word, 10, 12);
            const std::uint32_t count = Bits(word, 0, 8);
            const bool bool_uniform = uniforms.b[Bits(word, 22, 4)];
            Flow flow = Flow::Returned;
            std::uint32_t next = pc + 1;
            if (opcode >= 0x30) {
                MultiplyAddition(word);
            } else if (opcode < 0x20 || opcode >= 0x2E) {
                if (!Arithmetic(word, opcode)) return Flow::Failed;
            } else {
                switch (opcode) {
                case 0x21: case 0x2A: case 0x2B: break;
                case 0x22: return Flow::Ended;
                // The nested Run acts as the call stack: next is still pc + 1, so execution goes
                // on after the call.
                case 0x24: flow = Run(dest, dest + count); break;
                case 0x25: if (TestCondition(word)) flow = Run(dest, dest + count); break;
                case 0x26: if (bool_uniform) flow = Run(dest, dest + count); break;
                case 0x27:
                case 0x28: {
                    const bool taken = opcode == 0x28 ? TestCondition(word) : bool_uniform;
                    // The first block lies between this word and dest, the else block in the count
                    // words from dest. With pc 10, dest 14 and count 2, they are 11 to 13 and 14
                    // to 15, and both paths continue at 16.
                    flow = taken ? Run(pc + 1, dest) : count != 0 ? Run(dest, dest + count) : Flow::Returned;
                    next = dest + count;
                    break;
                }
                case 0x29: {
                    const auto& integer = uniforms.i[Bits(word, 22, 2)];
                    loop_counter = integer[1];
                    // The count is inclusive, so the body runs at least once. {2, 5, 3} gives
                    // three passes with counters 5, 8 and 11 and leaves 14 behind.
                    for (unsigned iteration = 0; iteration <= integer[0] && flow == Flow::Returned; ++iteration) {
                        // dest names the last body word, so the range ends one word later.
                        flow = Run(pc + 1, dest + 1);
                        loop_counter += integer[2];
                    }
                    next = dest + 1;
                    break;
                }
                case 0x2C: if (TestCondition(word)) next = dest; break;
                // The low count bit is the value on which the jump is not taken.
                case 0x2D: if (bool_uniform != ((count & 1) != 0)) next = dest; break;
                default: return Flow::Failed;
                }
            }
            if (flow != Flow::Returned) return flow;
            pc = next;
        }
        return Flow::Returned;
    }
};

}  // namespace

bool RunPicaShader(std::span<const std::uint32_t, 4096> program, std::span<const std::uint32_t, 4096> swizzles,
                   std::uint32_t entry_point, const ShaderUniforms& uniforms, ShaderRegisters& registers,
                   std::uint64_t step_limit) {
    Machine machine{program, swizzles, uniforms, registers, step_limit};
    // True only when an end instruction was reached. Running off the end at word 4096 gives
    // Returned and so counts as failure.
    return machine.Run(entry_point, 4096) == Machine::Flow::Ended;
}

}  // namespace tavro_test::pica
