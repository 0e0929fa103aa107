// Generated fragment programs on the GPU against the CPU combiner evaluator: full-target draws with
// constant inputs and 1 x 1 textures, for both combiner modes.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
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

constexpr std::size_t kSpecializedBlockSize = 2112;
constexpr std::size_t kParametricBlockSize = 6112;

// Constant stage inputs; the primary colour comes from the vertex stage, which reads it from the push
// constants so that one text serves every case.
constexpr std::string_view kVertexStage = R"(#version 450
layout(push_constant) uniform Primary { vec4 color; } primary;
layout(location=0) out vec4 pica_primary_color;
layout(location=1) out vec2 pica_texcoord0;
layout(location=2) out vec2 pica_texcoord1;
layout(location=3) out vec2 pica_texcoord2;
layout(location=4) out float pica_texcoord0_w;
layout(location=5) out vec4 pica_normquat;
layout(location=6) out vec3 pica_view;
void main() {
    vec2 corner = vec2(float((gl_VertexIndex << 1) & 2), float(gl_VertexIndex & 2));
    pica_primary_color = primary.color;
    pica_texcoord0 = corner; pica_texcoord1 = corner; pica_texcoord2 = corner;
    pica_texcoord0_w = 1.0; pica_normquat = vec4(0.0, 0.0, 0.0, 1.0); pica_view = vec3(0.0, 0.0, 1.0);
    gl_Position = vec4(corner * 2.0 - 1.0, 0.5, 1.0);
}
)";

template <typename T>
void Put(std::vector<std::uint8_t>& bytes, std::size_t offset, const T& value) {
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

// The std140 image of "PicaFragmentUniforms" for the snapshot (the parametric members only in that mode).
std::vector<std::uint8_t> UniformBlock(const TavroNativeGame::TavroPicaFragmentUniformState& state,
                                       TavroPicaTevMode mode) {
    const bool parametric = mode == TavroPicaTevMode::Parametric;
    std::vector<std::uint8_t> bytes(parametric ? kParametricBlockSize : kSpecializedBlockSize);
    Put(bytes, 0, state.tev_constants);
    Put(bytes, 96, state.combiner_buffer_color);
    Put(bytes, 112, static_cast<std::int32_t>(state.alpha_reference));
    Put(bytes, 116, 1.0f);  // depth scale; the depth does not reach the colour
    Put(bytes, 128, state.fog_color);
    Put(bytes, 144, state.fog_table);
    Put(bytes, 1168, state.texture_lod_bias);
    Put(bytes, 1184, state.lighting);
    Put(bytes, 2096, static_cast<std::int32_t>(state.shadow_texture_bias));
    Put(bytes, 2100, static_cast<std::int32_t>(state.shadow_orthographic));
    Put(bytes, 2104, state.shadow_bias_constant);
    Put(bytes, 2108, state.shadow_bias_linear);
    if (parametric) {
        Put(bytes, 2112, state.tev_program);
        Put(bytes, 2224, state.lighting_program);
        Put(bytes, 2480, state.fragment_control);
        Put(bytes, 2496, state.proctex_program);
    }
    return bytes;
}

Color ByteColor(std::mt19937& random) {
    return {static_cast<float>(random() % 256) / 255.0f, static_cast<float>(random() % 256) / 255.0f,
            static_cast<float>(random() % 256) / 255.0f, static_cast<float>(random() % 256) / 255.0f};
}

// One draw: a combiner program, its primary colour and the texel of each unit's 1 x 1 image.
struct Case {
    Fixture f;
    Color primary{};
    std::array<std::uint32_t, 3> texels{};  // RGBA8 words; unit 0 of type 2 holds a depth-penumbra word
    bool shadow_texture0 = false;
};

void BuildCase(Case& c, std::mt19937& random, bool textures) {
    constexpr std::uint8_t kTexture0Types[] = {0, 2, 3, 5};
    fragment_shader_test::RandomValidState(c.f, random, false);
    c.primary = ByteColor(random);
    for (auto& texel : c.texels) texel = random();
    if (!textures) return;
    for (std::uint32_t unit = 0; unit < 3; ++unit) {
        if (random() % 4 == 0) continue;
        c.f.EnableUnit(unit, unit == 0 ? kTexture0Types[random() % 4] : 0);
    }
    c.shadow_texture0 = c.f.state.textures[0].enabled && c.f.state.textures[0].type == 2;
    if (c.shadow_texture0) c.f.Reg(0x08B) = random() & 0xFFFFFFu;  // comparison bias, orthographic bit
}

Color TexelColor(std::uint32_t word) {
    return {static_cast<float>(word & 0xFFu) / 255.0f, static_cast<float>((word >> 8) & 0xFFu) / 255.0f,
            static_cast<float>((word >> 16) & 0xFFu) / 255.0f, static_cast<float>(word >> 24) / 255.0f};
}

// What each texture source reads at the one fragment (texture coordinate w is 1).
Fast::Renderer3ds::PicaTevInputs ExpectedInputs(const Case& c,
                                                const TavroNativeGame::TavroPicaFragmentUniformState& state) {
    Fast::Renderer3ds::PicaTevInputs inputs;
    inputs.primary = c.primary;
    for (std::size_t k = 0; k < 6; ++k) inputs.constants[k] = state.tev_constants[k];
    inputs.buffer_color = state.combiner_buffer_color;
    for (std::uint32_t unit = 0; unit < 3; ++unit) {
        const auto& texture = c.f.state.textures[unit];
        if (!texture.enabled || (unit == 0 && texture.type == 5)) continue;
        if (unit == 0 && texture.type == 2) {
            const std::uint32_t z = 0xFFFFFFu - state.shadow_texture_bias;
            const float shade = (c.texels[0] >> 8) > z ? static_cast<float>(c.texels[0] & 0xFFu) / 255.0f : 0.0f;
            inputs.textures[0] = {shade, shade, shade, shade};
        } else {
            inputs.textures[unit] = TexelColor(c.texels[unit]);
        }
    }
    return inputs;
}

// Binding 0 is not read by the fragment stage; 1 to 3 are the units' images, 4 the uniform block.
std::vector<GpuBufferBinding> Bindings(const Case& c, std::vector<std::uint8_t> block) {
    std::vector<GpuBufferBinding> bindings;
    bindings.push_back({GpuBufferBinding::Kind::Uniform, std::vector<std::uint8_t>(16)});
    for (std::uint32_t unit = 0; unit < 3; ++unit) {
        std::vector<std::uint8_t> texel(4);
        std::memcpy(texel.data(), &c.texels[unit], 4);
        const VkFormat format = unit == 0 && c.shadow_texture0 ? VK_FORMAT_R32_UINT : VK_FORMAT_R8G8B8A8_UNORM;
        bindings.push_back({GpuBufferBinding::Kind::CombinedImageSampler, std::move(texel), format});
    }
    bindings.push_back({GpuBufferBinding::Kind::Uniform, std::move(block)});
    return bindings;
}

class TavroPicaFragmentShaderGpuTest : public ::testing::Test {
protected:
    void TearDown() override { context_.ExpectNoValidationMessages(); }

    // The colour the generated program of `mode` writes for the case's one fragment.
    Color Draw(const Case& c, TavroPicaTevMode mode) {
        TavroNativeGame::TavroPicaGeneratedFragmentShader result;
        std::string error;
        EXPECT_TRUE(TavroNativeGame::GenerateTavroPicaFragmentShader(
            *c.f.packet, c.f.state, result, &error, TavroNativeGame::TavroPicaShaderBuildPurpose::LiveDraw, mode))
            << error;
        if (result.source.empty()) return {-1.0f, -1.0f, -1.0f, -1.0f};
        auto bindings = Bindings(c, UniformBlock(result.uniform_state, mode));
        std::vector<std::uint8_t> primary(sizeof(Color));
        std::memcpy(primary.data(), c.primary.data(), primary.size());
        const auto texels = runner_.RunFragmentTargets(result.source, bindings, 1, 1, {tavro_test::GpuColorTarget{}},
                                                       kVertexStage, primary);
        const std::vector<float> pixel = tavro_test::TexelFloats(texels[0]);
        return {pixel[0], pixel[1], pixel[2], pixel[3]};
    }

    void ExpectBothModes(const Case& c, const Color& expected, const std::string& what) {
        for (const auto mode : {TavroPicaTevMode::Specialized, TavroPicaTevMode::Parametric}) {
            const Color color = Draw(c, mode);
            for (std::size_t k = 0; k < 4; ++k) {
                EXPECT_NEAR(color[k], expected[k], 1.0f / 255.0f + 1e-6f)
                    << (mode == TavroPicaTevMode::Specialized ? "specialized " : "parametric ") << what << " channel "
                    << k;
            }
        }
    }

    tavro_test::VulkanTestContext context_;
    // The parametric programs of most cases are one text: their pipeline is built once.
    tavro_test::GpuShaderRunner runner_{context_, true};
};

class TavroPicaFragmentShaderRandomGpuTest : public TavroPicaFragmentShaderGpuTest,
                                             public ::testing::WithParamInterface<bool> {};

// Without textures the sources are constants, the primary colour and the combiner buffer; with them
// every unit may hold a 1 x 1 image, unit 0 of any supported type (shadow comparison included).
TEST_P(TavroPicaFragmentShaderRandomGpuTest, BothModesAgreeWithTheCpuEvaluator) {
    const bool textures = GetParam();
    std::mt19937 random(textures ? 9041 : 5150);
    for (int i = 0; i < 12; ++i) {
        Case c;
        BuildCase(c, random, textures);
        const auto state = TavroNativeGame::BuildTavroPicaFragmentUniformState(*c.f.packet);
        ExpectBothModes(c, Fast::Renderer3ds::EvaluatePicaTevProgram(state.tev_program, ExpectedInputs(c, state)),
                        "state " + std::to_string(i));
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, TavroPicaFragmentShaderRandomGpuTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "OneByOneTextures" : "ConstantInputs";
                         });

// Random programs seldom carry a texture to the output, so each unit and texture-0 type also has a
// program that writes its sample unchanged.
TEST_F(TavroPicaFragmentShaderGpuTest, EachUnitAndTypeReachesTheOutput) {
    struct Row {
        const char* name;
        std::uint32_t unit;
        std::uint8_t type;
        std::uint32_t texel;
        std::uint32_t shadow_register;  // 0x08B: comparison bias, orthographic bit
        Color expected;
    };
    constexpr float kByte = 1.0f / 255.0f;
    const Row rows[] = {
        {"unit 0 2D", 0, 0, 0x80402010u, 0, {0x10 * kByte, 0x20 * kByte, 0x40 * kByte, 0x80 * kByte}},
        {"unit 0 projection", 0, 3, 0x11223344u, 0, {0x44 * kByte, 0x33 * kByte, 0x22 * kByte, 0x11 * kByte}},
        {"unit 0 type 5", 0, 5, 0xFFFFFFFFu, 0, {0, 0, 0, 0}},
        // Depth 0xFFFF00 against the fragment's 0xFFFFFF less the bias 0x100: passes with penumbra 0x99.
        {"unit 0 shadow passed", 0, 2, 0xFFFF0099u, 0x100, {0x99 * kByte, 0x99 * kByte, 0x99 * kByte, 0x99 * kByte}},
        {"unit 0 shadow occluded", 0, 2, 0xFFFE0099u, 0x100, {0, 0, 0, 0}},
        {"unit 1", 1, 0, 0x0A0B0C0Du, 0, {0x0D * kByte, 0x0C * kByte, 0x0B * kByte, 0x0A * kByte}},
        {"unit 2", 2, 0, 0xF0E0D0C0u, 0, {0xC0 * kByte, 0xD0 * kByte, 0xE0 * kByte, 0xF0 * kByte}},
    };
    for (const Row& row : rows) {
        Case c;
        c.f.PassThrough(3 + row.unit);
        c.f.EnableUnit(row.unit, row.type);
        c.f.Reg(0x08B) = row.shadow_register;
        c.texels[row.unit] = row.texel;
        c.shadow_texture0 = row.unit == 0 && row.type == 2;
        ExpectBothModes(c, row.expected, row.name);
    }
}

}  // namespace
