// Decompiled random programs run on the GPU and agree with the reference interpreter.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "pica_vertex_fixtures.h"
#include "tavro_test/gpu_shader_runner.h"
#include "tavro_test/pica_random_program.h"

namespace {

using namespace tavro_test::pica;
using namespace pica_vertex_test;
using tavro_test::GpuBufferBinding;

// The workgroup has this many invocations, so a single dispatched group runs each vertex once.
constexpr std::uint32_t kVertices = 16;
constexpr std::uint32_t kRegisters = 4;  // inputs read and outputs compared

std::string ComputeShader(const std::string& text) {
    // Doubled braces are the fmt escape for single ones. Both blocks must match the bytes that
    // UniformBinding and RunAndCompare lay out.
    std::string source = fmt::format(R"(#version 450
layout(local_size_x = {}) in;
layout(std140, set = 0, binding = 0) uniform PicaVertexUniforms {{
    uint b;
    int flip_viewport;
    uvec4 i[4];
    vec4 f[96];
}} uniforms;
layout(std430, set = 0, binding = 1) buffer Registers {{
    vec4 inputs[{}];
    vec4 outputs[{}];
    uint ended[{}];
}} io;
)",
                                     kVertices, kVertices * kRegisters, kVertices * kRegisters, kVertices);
    // All sixteen are declared because the program may name any of them. Just the first kRegisters
    // are loaded from and stored to the buffer; the others start at zero.
    for (std::uint32_t n = 0; n < 16; ++n) {
        source += fmt::format("vec4 pica_input{0} = vec4(0.0);\nvec4 pica_output{0} = vec4(0.0);\n", n);
    }
    source += text;
    source += "void main() {\n    uint v = gl_LocalInvocationID.x;\n";
    for (std::uint32_t n = 0; n < kRegisters; ++n) {
        // Registers are stored vertex by vertex: register 1 of vertex 2 is element 2 * 4 + 1 = 9.
        source += fmt::format("    pica_input{0} = io.inputs[v * {1}u + {0}u];\n", n, kRegisters);
    }
    source += "    io.ended[v] = exec_shader() ? 1u : 0u;\n";
    for (std::uint32_t n = 0; n < kRegisters; ++n) {
        source += fmt::format("    io.outputs[v * {1}u + {0}u] = pica_output{0};\n", n, kRegisters);
    }
    source += "}\n";
    return source;
}

GpuBufferBinding UniformBinding(const ShaderUniforms& uniforms) {
    // In std140 the mask is at byte 0, flip_viewport at 4, the integers at 16 and the floats at
    // 80, so the size is 16 + 4 * 16 + 96 * 16 = 1616. The vector starts zeroed, which leaves
    // flip_viewport at 0.
    GpuBufferBinding binding{GpuBufferBinding::Kind::Uniform, std::vector<std::uint8_t>(1616)};
    std::uint32_t mask = 0;
    for (std::uint32_t n = 0; n < 16; ++n) mask |= uniforms.b[n] ? 1u << n : 0u;
    std::memcpy(binding.bytes.data(), &mask, 4);
    for (std::uint32_t n = 0; n < 4; ++n) {
        const std::uint32_t integer[4] = {uniforms.i[n][0], uniforms.i[n][1], uniforms.i[n][2], uniforms.i[n][3]};
        std::memcpy(binding.bytes.data() + 16 + 16 * n, integer, 16);
    }
    std::memcpy(binding.bytes.data() + 80, uniforms.f.data(), 96 * 16);
    return binding;
}

bool Agrees(float gpu, float cpu) {
    if (std::isnan(cpu) || std::isnan(gpu)) return std::isnan(cpu) && std::isnan(gpu);
    // Without this line an infinite cpu value would make the tolerance infinite too and accept any
    // finite gpu value.
    if (std::isinf(cpu) || std::isinf(gpu)) return cpu == gpu;
    // The tolerance is absolute up to magnitude 1 and relative above it: for cpu = 500 the
    // difference may be 0.05.
    return std::fabs(gpu - cpu) <= 1e-4f * std::fmax(1.0f, std::fabs(cpu));
}

class PicaVertexDecompilerGpuTest : public ::testing::Test {
protected:
    void TearDown() override { context_.ExpectNoValidationMessages(); }

    // Runs the program over kVertices random vertices on both sides; returns the number of vertices
    // that reached "end".
    int RunAndCompare(const RandomProgram& random, std::uint32_t seed, bool sanitize, std::string* text_out = nullptr) {
        const std::string text = Decompile(random.builder, random.entry_point, sanitize);
        if (text_out != nullptr) *text_out = text;
        // ASSERT cannot be used in a function that returns an int, so the check after this one
        // leaves by hand.
        EXPECT_FALSE(text.empty()) << "seed " << seed;
        if (text.empty()) return 0;

        std::vector<ShaderRegisters> vertices;
        std::vector<float> inputs;
        for (std::uint32_t v = 0; v < kVertices; ++v) {
            // The whole register set is kept, because the interpreter later starts from the same
            // values as the GPU.
            vertices.push_back(RandomInputs(seed, v));
            for (std::uint32_t n = 0; n < kRegisters; ++n) {
                inputs.insert(inputs.end(), vertices.back().input[n].begin(), vertices.back().input[n].end());
            }
        }
        // This is the size in bytes of one array, 16 * 4 * 16 = 1024. Outputs therefore begin at
        // 1024 and the ended flags at 2048, in a buffer of 2112 bytes.
        const std::size_t vec4s = kVertices * kRegisters * 16;
        std::vector<GpuBufferBinding> bindings = {
            UniformBinding(random.uniforms),
            {GpuBufferBinding::Kind::Storage, std::vector<std::uint8_t>(2 * vec4s + kVertices * 4)}};
        std::memcpy(bindings[1].bytes.data(), inputs.data(), vec4s);
        // The results come back in the same bindings, from which the loop below reads them.
        runner_.RunCompute(ComputeShader(text), bindings, 1);

        int ended = 0;
        for (std::uint32_t v = 0; v < kVertices; ++v) {
            ShaderRegisters& cpu = vertices[v];
            const bool cpu_ended = RunPicaShader(random.builder.program, random.builder.swizzles, random.entry_point,
                                                 random.uniforms, cpu);
            std::uint32_t gpu_ended = 0;
            std::memcpy(&gpu_ended, bindings[1].bytes.data() + 2 * vec4s + 4 * v, 4);
            EXPECT_EQ(gpu_ended, cpu_ended ? 1u : 0u) << "seed " << seed << " vertex " << v;
            ended += cpu_ended ? 1 : 0;
            for (std::uint32_t n = 0; n < kRegisters; ++n) {
                for (std::uint32_t c = 0; c < 4; ++c) {
                    float gpu = 0.0f;
                    // For v = 1, n = 2 and c = 3 this is float 27 of the outputs, at byte 1024 +
                    // 108 = 1132.
                    std::memcpy(&gpu, bindings[1].bytes.data() + vec4s + ((v * kRegisters + n) * 4 + c) * 4, 4);
                    EXPECT_TRUE(Agrees(gpu, cpu.output[n][c]))
                        << "seed " << seed << " vertex " << v << " output " << n << "." << "xyzw"[c] << ": gpu "
                        << gpu << ", cpu " << cpu.output[n][c] << "\n"
                        << text;
                }
            }
        }
        return ended;
    }

    // The runner is built from the context, so the context has to be declared first: members are
    // constructed in this order and destroyed in reverse.
    tavro_test::VulkanTestContext context_;
    tavro_test::GpuShaderRunner runner_{context_};
};

TEST_F(PicaVertexDecompilerGpuTest, RandomProgramsAgreeWithTheInterpreter) {
    int ended = 0;
    int testing_callers = 0;
    for (std::uint32_t seed = 100; seed < 124; ++seed) {
        // Every third seed, from 102 on, asks for a program with jumps.
        const RandomProgram random = MakeRandomProgram(seed, {.jumps = seed % 3 == 0, .statements = 30});
        std::string text;
        ended += RunAndCompare(random, seed, true, &text);
        // This is how a call reads when the subroutine may either end the program or return.
        testing_callers += text.find("()) { return true; }") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(ended, 24 * static_cast<int>(kVertices));
    // Subroutines that may end the program, and callers that test them, are among the programs.
    EXPECT_GT(testing_callers, 0);
}

// Zero times infinity is zero on the console; the sanitised text keeps that, NaN stays NaN.
TEST_F(PicaVertexDecompilerGpuTest, ZeroTimesInfinityIsZero) {
    RandomProgram program;
    const float inf = std::numeric_limits<float>::infinity();
    program.uniforms.f[0] = {inf, -inf, inf, std::nanf("")};
    program.uniforms.f[1] = {0.0f, 0.0f, 2.0f, 0.0f};
    ProgramBuilder& p = program.builder;
    const std::uint32_t all = p.Descriptor({});
    p.Emit(Arith(Op::Mul, Out(0), Uni(0), In(0), all));
    p.Emit(Arith(Op::Dp4, Out(1), Uni(1), Tmp(0), all));
    p.Emit(MultiplyAdd(false, Out(2), In(0), Uni(0), In(1), all));
    // Infinities of both signs can meet in this sum, and a NaN that results has to appear on both
    // sides.
    p.Emit(Arith(Op::Dp3, Out(3), Uni(0), In(0), all));
    p.Emit(Flow(Op::End));
    // Tmp(0) starts as (0, 0, 0, 1): only w meets the uniform's 0.
    EXPECT_EQ(RunAndCompare(program, 7, true), static_cast<int>(kVertices));
}

}  // namespace
