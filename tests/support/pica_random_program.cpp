/*
 * Builds a random shader program with matching uniforms from a seed, and separately random input
 * registers. Make fills the uniforms, writes the subroutines, then the main code at word 0. Block
 * chooses the statements, and branches, loops and jumps call Block again one level deeper. All of
 * them write through one builder and draw from one random engine, so adding or moving a single
 * draw changes everything generated after it. Control moves only forward except in loops, whose
 * counts are bounded.
 */
#include "tavro_test/pica_random_program.h"

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace tavro_test::pica {

namespace {

// Subroutines start here and the main code starts at word 0, so the main code has to stay below
// 2048 words or it overwrites them.
constexpr std::uint32_t kSubroutineArea = 2048;
// Uniforms 16-19 hold address values, some outside -128..127; uniform 20 holds infinities and zeros.
constexpr std::uint32_t kAddressUniform = 16;
constexpr std::uint32_t kSpecialUniform = 20;

class Generator {
public:
    Generator(std::uint32_t seed, const RandomProgramOptions& options) : rng_(seed), options_(options) {}

    RandomProgram Make() {
        RandomProgram out;
        FillUniforms(out.uniforms);
        // This pointer leads into the local result and is valid only while Make runs. A second
        // Make would also start with the first one's subroutine ranges and descriptor count, so
        // use one Generator per program.
        builder_ = &out.builder;
        builder_->Seek(kSubroutineArea);
        for (int i = 0; i < options_.subroutines; ++i) {
            const std::uint32_t begin = builder_->Here();
            // The range is recorded only after its body is complete. A body can therefore call
            // earlier subroutines but never itself or a later one, which rules out recursion. No
            // return instruction is needed, because a call carries the word count and stops at the
            // end of the range.
            Block(options_.statements / 4, 1);
            subroutines_.push_back({begin, builder_->Here() - begin});
        }
        // Counts the words emitted in both areas, not the highest address used: 40 subroutine
        // words and 100 main words give 140, although the subroutines lie at 2048 and up.
        out.word_count = builder_->Here() - kSubroutineArea;
        builder_->Seek(0);
        Block(options_.statements, 0);
        builder_->Emit(Flow(Op::End));
        out.word_count += builder_->Here();
        out.entry_point = 0;
        return out;
    }

private:
    struct Range {
        std::uint32_t begin;
        std::uint32_t count;
    };

    // Gives 0 to below - 1, so below must be at least 1.
    int Pick(int below) { return std::uniform_int_distribution<int>(0, below - 1)(rng_); }
    bool Chance(int percent) { return Pick(100) < percent; }

    // Gives -4.0 to 4.0 in steps of 0.25, values that a float holds exactly: a pick of 0 gives
    // -4.0 and 32 gives 4.0.
    float Quarter() { return static_cast<float>(Pick(33) - 16) * 0.25f; }

    void FillUniforms(ShaderUniforms& uniforms) {
        for (auto& vector : uniforms.f) {
            for (float& value : vector) value = Quarter();
        }
        for (std::uint32_t n = kAddressUniform; n < kAddressUniform + 4; ++n) {
            for (float& value : uniforms.f[n]) {
                // The large values are 130 to 149 or -130 to -149, which the interpreter treats as
                // offset 0 when they are used as an address. The others run from -100 to 99.
                value = Chance(15) ? static_cast<float>(Pick(2) ? 130 + Pick(20) : -130 - Pick(20))
                                   : static_cast<float>(Pick(200) - 100);
            }
        }
        const float inf = std::numeric_limits<float>::infinity();
        uniforms.f[kSpecialUniform] = {inf, 0.0f, -inf, 0.0f};
        for (auto& integer : uniforms.i) {
            // These are a loop's repeat count less one, its first counter value and its step. {3,
            // 7, 3} is the largest: four passes with counters 7, 10, 13 and 16.
            integer = {static_cast<std::uint8_t>(Pick(4)), static_cast<std::uint8_t>(Pick(8)),
                       static_cast<std::uint8_t>(Pick(4)), 0};
        }
        for (bool& flag : uniforms.b) flag = Chance(50);
    }

    std::string Letters(int count) {
        std::string letters;
        for (int i = 0; i < count; ++i) letters += "xyzw"[Pick(4)];
        return letters;
    }

    // A random descriptor's index; `mask` replaces the random destination mask when given.
    std::uint32_t RandomDescriptor(const char* mask = nullptr) {
        // Long programs share descriptors once the table has a good mix ("mad" reaches 32 of them).
        if ((mask == nullptr && descriptors_ >= 28) || descriptors_ >= 120) return Pick(28);
        std::string random_mask;
        // Each component stays with a 70 percent chance, so the mask can be empty and the
        // instruction then writes no register component.
        for (char c : std::string("xyzw")) {
            if (Chance(70)) random_mask += c;
        }
        const std::string src1 = Letters(4), src2 = Letters(4), src3 = Letters(4);
        Operands operands;
        operands.mask = mask != nullptr ? std::string_view(mask) : std::string_view(random_mask);
        operands.src1 = src1;
        operands.src2 = src2;
        operands.src3 = src3;
        operands.negate1 = Chance(20);
        operands.negate2 = Chance(20);
        operands.negate3 = Chance(20);
        const std::uint32_t index = builder_->Descriptor(operands);
        // The builder returns an old index for a descriptor it already holds, so the maximum
        // leaves the count alone in that case and grows by one for a new entry.
        descriptors_ = std::max(descriptors_, index + 1);
        return index;
    }

    // Keeps the index below what the instruction's field can hold. With limit 32 and index 40, a
    // new index is drawn from the first 32 entries. RandomDescriptor has run by then, so
    // descriptors_ is at least 1.
    std::uint32_t Descriptor(std::uint32_t limit) {
        const std::uint32_t index = RandomDescriptor();
        return index < limit ? index : static_cast<std::uint32_t>(Pick(static_cast<int>(std::min(limit, descriptors_))));
    }

    std::uint32_t Dest() { return Chance(40) ? Out(Pick(4)) : Tmp(Pick(8)); }
    // Short gives registers that fit a five-bit field, while Wide can also give uniforms, which
    // need seven bits. An instruction has room for just one wide source.
    std::uint32_t Short() { return Chance(40) ? In(Pick(4)) : Tmp(Pick(8)); }
    std::uint32_t Wide() {
        if (Chance(40)) return Uni(Chance(15) ? kSpecialUniform : Pick(24));
        return Short();
    }

    void Arithmetic() {
        std::vector<Op> ops = {Op::Add, Op::Dp3, Op::Dp4, Op::Dph, Op::Dphi, Op::Mul, Op::Sge, Op::Slt,
                               Op::Sgei, Op::Slti, Op::Flr, Op::Max, Op::Min, Op::Mov, Op::Mad, Op::Madi};
        if (options_.approximate_ops) ops.insert(ops.end(), {Op::Rcp, Op::Rsq, Op::Ex2, Op::Lg2});
        const Op op = ops[Pick(static_cast<int>(ops.size()))];
        // Address index 0 means no offset, so about 22 percent of the instructions are really
        // indexed.
        const std::uint32_t address = Chance(30) ? Pick(4) : 0;
        if (op == Op::Mad || op == Op::Madi) {
            const bool inverted = op == Op::Madi;
            // The inverted form has its wide field in the third source instead of the second. Both
            // forms have a five-bit descriptor field, hence the limit of 32.
            builder_->Emit(MultiplyAdd(inverted, Dest(), Short(), inverted ? Short() : Wide(),
                                       inverted ? Wide() : Short(), Descriptor(32), address));
        } else if (IsInverted(op)) {
            builder_->Emit(Arith(op, Dest(), Short(), Wide(), Descriptor(128), address));
        } else {
            builder_->Emit(Arith(op, Dest(), Wide(), Short(), Descriptor(128), address));
        }
    }

    void AddressLoad() {
        const char* mask = Chance(50) ? "xy" : Chance(50) ? "x" : "y";
        // Mova loads the address registers and has no destination register, so that field stays 0.
        // The mask selects which of the two address registers change.
        builder_->Emit(Arith(Op::Mova, 0, Uni(kAddressUniform + Pick(4)), 0, RandomDescriptor(mask)));
    }

    void CompareAndBranch(int depth) {
        builder_->Emit(Compare(Pick(6), Pick(6), Wide(), Short(), Descriptor(128)));
        const bool on_bool = Chance(25);
        // Reserves the branch word, since its target and count are known only once both blocks are
        // written. With the branch at 10 and a three-word first block, dest is 14.
        const std::uint32_t at = builder_->Emit(0);
        // Branches sometimes end the program, at any depth: callers then test the result.
        const bool then_ends = Chance(8);
        const bool else_ends = Chance(8);
        Block(3, depth + 1);
        if (then_ends) builder_->Emit(Flow(Op::End));
        const std::uint32_t dest = builder_->Here();
        // An else block that must end the program is emitted even when the 60 percent draw fails.
        // Without an else block the count is 0.
        if (Chance(60) || else_ends) {
            Block(3, depth + 1);
            if (else_ends) builder_->Emit(Flow(Op::End));
        }
        const std::uint32_t count = builder_->Here() - dest;
        const Condition condition{Chance(50), Chance(50), static_cast<std::uint32_t>(Pick(4))};
        builder_->Put(at, on_bool ? FlowOnBool(Op::Ifu, Pick(16), dest, count)
                                  : FlowOnCondition(Op::Ifc, condition, dest, count));
    }

    void Loop(int depth) {
        const std::uint32_t at = builder_->Emit(0);
        Block(3, depth + 1);
        // LoopOn takes the address of the last body word, so an empty body would make the loop
        // point at itself.
        if (builder_->Here() == at + 1) Arithmetic();
        builder_->Put(at, LoopOn(Pick(4), builder_->Here() - 1));
    }

    void CallSubroutine() {
        // Needs at least one recorded subroutine, which Block checks before calling.
        const Range range = subroutines_[Pick(static_cast<int>(subroutines_.size()))];
        switch (Pick(3)) {
        case 0:
            builder_->Emit(Flow(Op::Call, range.begin, range.count));
            break;
        case 1:
            builder_->Emit(FlowOnCondition(Op::Callc, {Chance(50), Chance(50), static_cast<std::uint32_t>(Pick(4))},
                                           range.begin, range.count));
            break;
        default:
            builder_->Emit(FlowOnBool(Op::Callu, Pick(16), range.begin, range.count));
            break;
        }
    }

    void ForwardJump(int depth) {
        const std::uint32_t at = builder_->Emit(0);
        Block(2, depth + 1);
        const std::uint32_t dest = builder_->Here();
        // The target is the first word after the skipped block. For Jmpu the low count bit selects
        // the sense: 0 jumps when the uniform is true, 1 when it is false.
        builder_->Put(at, Chance(50) ? FlowOnCondition(Op::Jmpc, {Chance(50), Chance(50),
                                                                  static_cast<std::uint32_t>(Pick(4))}, dest, 0)
                                     : FlowOnBool(Op::Jmpu, Pick(16), dest, Pick(2)));
    }

    // The shares are 60 percent arithmetic, 10 address loads, 10 branches, 7 loops, 8 calls and 5
    // jumps. At depth 3 only arithmetic remains, which ends the recursion. Calls without a
    // subroutine fall through to jumps, and jumps that are switched off become arithmetic.
    void Block(int statements, int depth) {
        for (int i = 0; i < statements; ++i) {
            const int kind = Pick(100);
            if (kind < 60 || depth >= 3) {
                Arithmetic();
            } else if (kind < 70) {
                AddressLoad();
            } else if (kind < 80) {
                CompareAndBranch(depth);
            } else if (kind < 87) {
                Loop(depth);
            } else if (kind < 95 && !subroutines_.empty()) {
                CallSubroutine();
            } else if (options_.jumps) {
                ForwardJump(depth);
            } else {
                Arithmetic();
            }
        }
    }

    std::mt19937 rng_;
    RandomProgramOptions options_;
    ProgramBuilder* builder_ = nullptr;
    std::vector<Range> subroutines_;
    std::uint32_t descriptors_ = 0;
};

}  // namespace

RandomProgram MakeRandomProgram(std::uint32_t seed, const RandomProgramOptions& options) {
    return Generator(seed, options).Make();
}

ShaderRegisters RandomInputs(std::uint32_t seed, std::uint32_t index) {
    // The unsigned sum wraps without harm and gives each index its own sequence: seed 1 and index
    // 2 start the engine at 7921.
    std::mt19937 rng(seed * 7919u + index);
    ShaderRegisters registers;
    for (std::uint32_t n = 0; n < 4; ++n) {
        for (float& value : registers.input[n]) {
            value = static_cast<float>(std::uniform_int_distribution<int>(-16, 16)(rng)) * 0.25f;
        }
    }
    return registers;
}

}  // namespace tavro_test::pica
