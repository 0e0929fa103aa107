// Time per decompilation (in microseconds) of a PICA vertex program: a 310-word program like a title's
// skinned-model shader, and a full 4,096-word program with 200 calls into shared code.

#include <benchmark/benchmark.h>

#include <string>

#include <fmt/format.h>

#include "tavro_native/shader/vertex/pica_glsl_generator.h"
#include "tavro_test/pica_random_program.h"
#include "tavro_test/pica_shader_assembler.h"

namespace {

using namespace tavro_test::pica;
namespace glsl = Pica::Shader::Generator::GLSL;

std::string InputName(std::uint32_t n) { return fmt::format("pica_input{}", n); }
std::string OutputName(std::uint32_t n) { return fmt::format("pica_output{}", n); }

void Decompile(benchmark::State& state, const ProgramBuilder& program, std::uint32_t words) {
    const glsl::RegisterNamer input = InputName;
    const glsl::RegisterNamer output = OutputName;
    std::size_t length = 0;
    for (auto _ : state) {
        const std::string text = glsl::DecompileProgram(glsl::ProgramWords(program.program),
                                                        glsl::ProgramWords(program.swizzles), 0, input, output, true);
        length = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    if (length == 0) state.SkipWithError("program was refused");
    state.counters["words"] = words;
    state.counters["text_bytes"] = static_cast<double>(length);
}

// The first random program whose main range and subroutines hold 310 words or more.
ProgramBuilder Program310(std::uint32_t& words) {
    for (int statements = 60;; statements += 2) {
        RandomProgram random = MakeRandomProgram(310, {.statements = statements, .subroutines = 4});
        if (random.word_count >= 310) {
            words = random.word_count;
            return random.builder;
        }
    }
}

void BM_Decompile310Words(benchmark::State& state) {
    std::uint32_t words = 0;
    const ProgramBuilder program = Program310(words);
    Decompile(state, program, words);
}
BENCHMARK(BM_Decompile310Words)->Unit(benchmark::kMicrosecond);

// Main code fills the memory up to three shared subroutines at its end, calling them 200 times.
void BM_Decompile4096WordsWith200Calls(benchmark::State& state) {
    ProgramBuilder program;
    const std::uint32_t all = program.Descriptor({});
    const std::uint32_t xy = program.Descriptor({.mask = "xy", .src1 = "yxwz", .negate2 = true});
    constexpr std::uint32_t kShared = 4096 - 3 * 40;
    for (std::uint32_t s = 0; s < 3; ++s) {
        program.Seek(kShared + 40 * s);
        for (std::uint32_t i = 0; i < 40; ++i) {
            program.Emit(Arith(i % 2 ? Op::Mul : Op::Dp4, Tmp(i % 8), Uni((s * 40 + i) % 96), Tmp((i + 1) % 8),
                               i % 3 ? all : xy, i % 4));
        }
    }
    program.Seek(0);
    std::uint32_t calls = 0;
    while (program.Here() < kShared - 1) {
        const std::uint32_t at = program.Here();
        if (at % 19 == 7 && calls < 200) {
            program.Emit(Flow(Op::Call, kShared + 40 * (calls % 3), 40));
            ++calls;
        } else {
            const bool inverted = at % 2 == 0;  // "madi" reads its uniform as source 3, "mad" as source 2
            program.Emit(MultiplyAdd(inverted, Out(at % 8), In(at % 4), inverted ? Tmp(at % 8) : Uni(at % 90),
                                     inverted ? Uni(at % 90) : Tmp(at % 8), all));
        }
    }
    program.Emit(Flow(Op::End));
    Decompile(state, program, 4096);
    state.counters["calls"] = calls;
}
BENCHMARK(BM_Decompile4096WordsWith200Calls)->Unit(benchmark::kMicrosecond);

}  // namespace
