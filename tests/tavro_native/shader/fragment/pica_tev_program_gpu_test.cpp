// The combiner library on the GPU against the CPU evaluator.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tavro_native/shader/fragment/pica_tev_program.h"
#include "tavro_test/gpu_shader_runner.h"
#include "tev_test_programs.h"

namespace {

using namespace Fast::Renderer3ds;
using namespace tev_test;
using tavro_test::GpuBufferBinding;

// Mirrors what the shader writes for one program: vec4 number 2i is the resolved colour and 2i + 1
// the result of pica_evaluate_tev, 32 bytes together. The buffer is copied straight into an array
// of this struct, so swapping the fields would swap the two results unnoticed.
struct Evaluation {
    std::array<float, 4> resolved;
    std::array<float, 4> rounded_primary;  // "pica_evaluate_tev"
};

// Copies the raw bytes without converting or padding, so T must be trivially copyable and have the
// same layout that std430 gives the GLSL struct of that name.
template <typename T>
GpuBufferBinding Storage(const std::vector<T>& values) {
    GpuBufferBinding binding{GpuBufferBinding::Kind::Storage, std::vector<std::uint8_t>(values.size() * sizeof(T))};
    std::memcpy(binding.bytes.data(), values.data(), binding.bytes.size());
    return binding;
}

class PicaTevProgramGpuTest : public ::testing::Test {
protected:
    void TearDown() override { context_.ExpectNoValidationMessages(); }

    // Programs and inputs pair up by index; their count is a multiple of 64.
    std::vector<Evaluation> EvaluateOnGpu(const std::vector<PicaTevProgram>& programs,
                                          const std::vector<PicaTevInputs>& inputs) {
        // The version line has to come first in GLSL, and the library text has to precede the
        // buffers because they use the struct types it declares.
        const std::string shader = std::string("#version 450\nlayout(local_size_x = 64) in;\n") +
                                   std::string(PicaTevProgramGlsl()) + R"(
layout(std430, set = 0, binding = 0) readonly buffer Programs { PicaTevProgram programs[]; };
layout(std430, set = 0, binding = 1) readonly buffer Inputs { PicaTevInputs inputs[]; };
layout(std430, set = 0, binding = 2) buffer Results { vec4 results[]; };
void main() {
    uint i = gl_GlobalInvocationID.x;
    results[2u * i] = pica_evaluate_tev_resolved(programs[i], inputs[i]);
    results[2u * i + 1u] = pica_evaluate_tev(programs[i], inputs[i]);
}
)";
        // The position in this vector matches the binding number in the shader: 0 programs, 1
        // inputs, 2 results. The result buffer starts as zero bytes, one Evaluation for each
        // program.
        std::vector<GpuBufferBinding> bindings = {
            Storage(programs), Storage(inputs),
            {GpuBufferBinding::Kind::Storage, std::vector<std::uint8_t>(programs.size() * sizeof(Evaluation))}};
        // One work group covers 64 programs, so 4096 programs take 64 groups. The division
        // truncates: with 100 programs a single group would run and the last 36 results would stay
        // zero.
        runner_.RunCompute(shader, bindings, static_cast<std::uint32_t>(programs.size() / 64));
        std::vector<Evaluation> results(programs.size());
        // The run leaves the shader's output in the same binding object, so the results are read
        // back from bindings[2].
        std::memcpy(results.data(), bindings[2].bytes.data(), bindings[2].bytes.size());
        return results;
    }

    // Members are constructed in declaration order, and runner_ takes context_ in its initialiser,
    // so context_ must stay first.
    tavro_test::VulkanTestContext context_;
    tavro_test::GpuShaderRunner runner_{context_};
};

// Valid field values only, so that every program decodes.
Registers RandomProgram(std::mt19937& random) {
    // The list skips 7 to 12, since one bad source would make the decode assertion in the random
    // test fail.
    static constexpr std::uint32_t kSources[] = {0, 1, 2, 3, 4, 5, 6, 13, 14, 15};
    static constexpr std::uint32_t kColorModifiers[] = {0, 1, 2, 3, 4, 5, 8, 9, 12, 13};
    static constexpr std::uint32_t kAlphaOperations[] = {0, 1, 2, 3, 4, 5, 8, 9};
    auto pick = [&](const auto& values) {
        return values[std::uniform_int_distribution<std::size_t>(0, std::size(values) - 1)(random)];
    };
    // The limit is inclusive, so field(7) covers all eight values of a three-bit field.
    auto field = [&](std::uint32_t limit) { return std::uniform_int_distribution<std::uint32_t>(0, limit)(random); };
    std::array<Stage, 6> stages;
    for (Stage& stage : stages) {
        // C++ does not fix the order in which these pick calls run, so one seed may yield
        // different programs under different compilers. Reproduce a failing index with the build
        // that reported it.
        stage.sources = Sources(pick(kSources), pick(kSources), pick(kSources), pick(kSources), pick(kSources),
                                pick(kSources));
        stage.operands = Operands(pick(kColorModifiers), pick(kColorModifiers), pick(kColorModifiers), field(7),
                                  field(7), field(7));
        // The alpha operation depends on this value. With colour operation 7 the decoder ignores
        // the alpha operation, so all sixteen values may appear, even 6 or 15; with another colour
        // operation those would be rejected, so the pick comes from the valid list.
        const std::uint32_t color_operation = field(9);
        stage.operations =
            Operations(color_operation, color_operation == 7 ? field(15) : pick(kAlphaOperations));
        stage.scales = Scales(field(3), field(3));
    }
    // Only bits 8 to 15 survive decoding, so the random low byte also exercises the masking.
    return Program(stages, field(0xFFFF));
}

PicaTevInputs RandomInputs(std::mt19937& random) {
    auto color = [&] {
        auto byte = [&] { return std::uniform_int_distribution<int>(0, 255)(random); };
        return Bytes(byte(), byte(), byte(), byte());
    };
    PicaTevInputs inputs;
    inputs.primary = color();
    inputs.primary_fragment = color();
    inputs.secondary_fragment = color();
    for (auto& texture : inputs.textures) texture = color();
    for (auto& constant : inputs.constants) constant = color();
    inputs.buffer_color = color();
    return inputs;
}

// The fixed seed keeps the set of programs stable between runs of one build. The count of 4096
// satisfies the multiple of 64 that EvaluateOnGpu needs.
TEST_F(PicaTevProgramGpuTest, RandomProgramsAgreeWithinOneStep) {
    std::mt19937 random(0x7E5C0DE);
    std::vector<PicaTevProgram> programs(4096);
    std::vector<PicaTevInputs> inputs(programs.size());
    for (std::size_t i = 0; i < programs.size(); ++i) {
        ASSERT_EQ(DecodePicaTevProgram(RandomProgram(random), programs[i]), 0);
        inputs[i] = RandomInputs(random);
    }
    const std::vector<Evaluation> gpu = EvaluateOnGpu(programs, inputs);
    for (std::size_t i = 0; i < programs.size(); ++i) {
        const std::array<float, 4> cpu = EvaluatePicaTevProgram(programs[i], inputs[i]);
        for (std::size_t k = 0; k < 4; ++k) {
            // A value close to a half step may round down on one processor and up on the other,
            // for example to 127 and 128, which is a difference of 1/255. The extra 1e-6 covers
            // the float error in that difference.
            ASSERT_NEAR(gpu[i].resolved[k], cpu[k], 1.0f / 255.0f + 1e-6f) << "program " << i << " channel " << k;
            // Byte-exact inputs make the rounding of primary a no-op.
            ASSERT_EQ(gpu[i].rounded_primary[k], gpu[i].resolved[k]) << "program " << i << " channel " << k;
        }
    }
}

TEST_F(PicaTevProgramGpuTest, HandWrittenProgramsAgreeExactly) {
    const std::uint32_t abc = Sources(3, 4, 5);
    // Puts the stage under test last, so its result is the output. Stage 0 emits its constant
    // rather than passing the previous result on, because source 15 in stage 0 stands for input C.
    auto last = [](Stage stage, std::uint32_t buffer = 0) {
        std::array<Stage, 6> stages;
        stages.fill(kPassPrevious);
        stages[0] = {Sources(14), 0, Operations(0), 0};
        stages[5] = stage;
        return Program(stages, buffer);
    };
    std::vector<Registers> programs = {
        last({abc, 0, Operations(0), 0}),
        last({abc, 0, Operations(1), 0}),
        last({abc, 0, Operations(2), 0}),
        last({Sources(5, 5, 5), 0, Operations(3), 0}),
        last({abc, 0, Operations(4), 0}),
        last({abc, 0, Operations(5), 0}),
        last({abc, 0, Operations(6, 0), 0}),
        last({Sources(5, 5, 0), 0, Operations(7, 1), 0}),
        last({abc, 0, Operations(8), 0}),
        last({abc, 0, Operations(9), 0}),
        last({abc, Operands(1, 3, 5, 1, 3, 5), Operations(4), 0}),
        last({Sources(0, 1, 2, 2, 1, 0), Operands(9, 13, 0, 6, 4, 2), Operations(8), Scales(1, 2)}),
        last({Sources(13, 14, 15), 0, Operations(9), Scales(3, 1)}, 0x1100),
    };
    // Stage-zero aliasing and buffer chains across all stages.
    programs.push_back(Program({Stage{Sources(15, 15, 3), 0, Operations(1), 0},
                                Stage{Sources(15, 13, 4), 0, Operations(2), 0},
                                Stage{Sources(13, 15, 14), 0, Operations(4), 0},
                                Stage{Sources(15, 13, 0), 0, Operations(1), Scales(1, 1)}, kPassPrevious,
                                Stage{Sources(13, 15, 0), 0, Operations(2), 0}},
                               0xF300));
    // Rounding primary first changes the result of pica_evaluate_tev only.
    programs.push_back(Program({Stage{Sources(0, 3, 0), 0, Operations(5), 0}, kPassPrevious, kPassPrevious,
                                kPassPrevious, kPassPrevious, kPassPrevious}));

    PicaTevInputs inputs;
    inputs.primary = Bytes(10, 20, 30, 40);
    inputs.primary_fragment = Bytes(50, 60, 70, 80);
    inputs.secondary_fragment = Bytes(90, 100, 110, 120);
    inputs.textures = {Bytes(100, 60, 0, 255), Bytes(120, 40, 255, 51), Bytes(0, 255, 255, 255),
                       Bytes(7, 77, 177, 217)};
    // Each stage gets its own constant, from (170, 180, 0, 200) to (185, 155, 95, 205), so reading
    // the constant of a wrong stage changes the colour.
    for (int i = 0; i < 6; ++i) inputs.constants[i] = Bytes(170 + 3 * i, 180 - 5 * i, 19 * i, 200 + i);
    inputs.buffer_color = Bytes(210, 33, 230, 11);

    // Padded to 64 to fill one work group. The slots after the written programs keep default
    // values and are run but not compared.
    std::vector<PicaTevProgram> decoded(64);
    std::vector<PicaTevInputs> all_inputs(64, inputs);
    PicaTevInputs unrounded = inputs;
    unrounded.primary.fill(127.4f / 255.0f);
    unrounded.textures[0].fill(0.7f / 255.0f);
    // Only the final program gets inputs that are not whole bytes. It is found by position, so a
    // program added to the list must go before it.
    all_inputs[programs.size() - 1] = unrounded;
    for (std::size_t i = 0; i < programs.size(); ++i) ASSERT_EQ(DecodePicaTevProgram(programs[i], decoded[i]), 0) << i;

    const std::vector<Evaluation> gpu = EvaluateOnGpu(decoded, all_inputs);
    for (std::size_t i = 0; i < programs.size(); ++i) {
        EXPECT_EQ(gpu[i].resolved, EvaluatePicaTevProgram(decoded[i], all_inputs[i])) << "program " << i;
    }
    const std::size_t rounding = programs.size() - 1;
    // The stage subtracts texture 0 from primary: 127.4 - 0.7 = 126.7 rounds to 127, while
    // rounding primary first gives 127 - 0.7 = 126.3, which rounds to 126.
    EXPECT_EQ(gpu[rounding].resolved[0], Byte(127));
    EXPECT_EQ(gpu[rounding].rounded_primary[0], Byte(126));
}

}  // namespace
