// Generated fragment programs on the GPU against the CPU combiner evaluator: full-target draws with
// constant inputs. Only Specialized programs: the parametric ones reach their samplers, and the shared
// runner binds buffers only.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fragment_shader_fixtures.h"
#include "tavro_native/shader/fragment/pica_tev_program.h"
#include "tavro_native/shader/fragment/tavro_pica_fragment_shader_generator.h"
#include "tavro_test/gpu_shader_runner.h"

namespace {

using fragment_shader_test::Fixture;
using tavro_test::GpuBufferBinding;
using TavroNativeGame::TavroPicaTevMode;
using Color = std::array<float, 4>;

// Constant stage inputs; the primary colour comes from the vertex stage.
std::string VertexStage(const Color& primary) {
    return "#version 450\n"
           "layout(location=0) out vec4 pica_primary_color;\n"
           "layout(location=1) out vec2 pica_texcoord0;\n"
           "layout(location=2) out vec2 pica_texcoord1;\n"
           "layout(location=3) out vec2 pica_texcoord2;\n"
           "layout(location=4) out float pica_texcoord0_w;\n"
           "layout(location=5) out vec4 pica_normquat;\n"
           "layout(location=6) out vec3 pica_view;\n"
           "void main() {\n"
           "    vec2 corner = vec2(float((gl_VertexIndex << 1) & 2), float(gl_VertexIndex & 2));\n"
           "    pica_primary_color = vec4(" +
           std::to_string(primary[0]) + ", " + std::to_string(primary[1]) + ", " + std::to_string(primary[2]) + ", " +
           std::to_string(primary[3]) +
           ");\n"
           "    pica_texcoord0 = corner; pica_texcoord1 = corner; pica_texcoord2 = corner;\n"
           "    pica_texcoord0_w = 1.0; pica_normquat = vec4(0.0, 0.0, 0.0, 1.0); pica_view = vec3(0.0, 0.0, 1.0);\n"
           "    gl_Position = vec4(corner * 2.0 - 1.0, 0.5, 1.0);\n"
           "}\n";
}

template <typename T>
void Put(std::vector<std::uint8_t>& bytes, std::size_t offset, const T& value) {
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

// The block image a Specialized program reads, with the combiner members filled.
std::vector<std::uint8_t> UniformBlock(const TavroNativeGame::TavroPicaFragmentUniformState& state) {
    std::vector<std::uint8_t> bytes(2112);
    Put(bytes, 0, state.tev_constants);
    Put(bytes, 96, state.combiner_buffer_color);
    Put(bytes, 112, static_cast<std::int32_t>(state.alpha_reference));
    Put(bytes, 116, 1.0f);  // depth scale; the depth does not reach the colour
    return bytes;
}

Color ByteColor(std::mt19937& random) {
    return {static_cast<float>(random() % 256) / 255.0f, static_cast<float>(random() % 256) / 255.0f,
            static_cast<float>(random() % 256) / 255.0f, static_cast<float>(random() % 256) / 255.0f};
}

class TavroPicaFragmentShaderGpuTest : public ::testing::Test {
protected:
    void TearDown() override { context_.ExpectNoValidationMessages(); }

    tavro_test::VulkanTestContext context_;
    tavro_test::GpuShaderRunner runner_{context_};
};

TEST_F(TavroPicaFragmentShaderGpuTest, SpecializedAgreesWithTheCpuEvaluator) {
    std::mt19937 random(5150);
    for (int i = 0; i < 12; ++i) {
        Fixture f;
        fragment_shader_test::RandomValidState(f, random, false);
        const Color primary = ByteColor(random);
        const auto state = TavroNativeGame::BuildTavroPicaFragmentUniformState(*f.packet);
        Fast::Renderer3ds::PicaTevInputs inputs;
        inputs.primary = primary;
        for (std::size_t k = 0; k < 6; ++k) inputs.constants[k] = state.tev_constants[k];
        inputs.buffer_color = state.combiner_buffer_color;
        const Color expected = Fast::Renderer3ds::EvaluatePicaTevProgram(state.tev_program, inputs);
        {
            const auto mode = TavroPicaTevMode::Specialized;
            TavroNativeGame::TavroPicaGeneratedFragmentShader result;
            std::string error;
            ASSERT_TRUE(TavroNativeGame::GenerateTavroPicaFragmentShader(
                *f.packet, f.state, result, &error, TavroNativeGame::TavroPicaShaderBuildPurpose::LiveDraw, mode))
                << error;
            // Bindings 0 to 3 are not read: the samplers are never sampled with every unit off.
            std::vector<GpuBufferBinding> bindings(4, {GpuBufferBinding::Kind::Uniform, std::vector<std::uint8_t>(16)});
            bindings.push_back({GpuBufferBinding::Kind::Uniform,
                                UniformBlock(result.uniform_state)});
            const auto pixels = runner_.RunFragment(result.source, bindings, 1, 1, 1, VertexStage(primary));
            for (std::size_t c = 0; c < 4; ++c) {
                EXPECT_NEAR(pixels[0][c], expected[c], 1.0f / 255.0f + 1e-6f)
                    << "state " << i << " channel " << c;
            }
        }
    }
}

}  // namespace
