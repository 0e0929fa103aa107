// The procedural-texture GLSL on the GPU: the parametric evaluator's integer decoders against the CPU's
// float arithmetic, and the two forms against each other.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "proctex_test_packets.h"
#include "tavro_native/pica/shader_state/pica_register_fields.h"
#include "tavro_native/pica/shader_state/tavro_pica_proctex_program.h"
#include "tavro_native/pica/shader_state/tavro_pica_proctex_tables.h"
#include "tavro_native/shader/tavro_pica_proctex_evaluator.h"
#include "tavro_native/shader/tavro_pica_proctex_sampler.h"
#include "tavro_test/gpu_shader_runner.h"

namespace {

using namespace TavroNativeGame;
using proctex_test::Config;
using tavro_test::GpuBufferBinding;

// Both members are uvec4 arrays, which std140 stores without padding, so the block is (2 + 224) *
// 16 = 3616 bytes that a plain byte copy can fill.
constexpr const char* kProgramBlock = R"(struct PicaProcTexProgram { uvec4 registers[2]; uvec4 lut[224]; };
layout(std140, set = 0, binding = 0) uniform ProcTex { PicaProcTexProgram program; } block;
)";

// The evaluator text reaches its data through the macro PT, bound here to the uniform block and
// undefined afterwards so that it cannot alter the code that follows.
std::string Evaluator() {
    return std::string("#define PT block.program\n") + std::string(kTavroPicaProcTexEvaluatorGlsl) + "#undef PT\n";
}

// Copies the struct byte for byte, so its layout must match the std140 block above and it must
// stay trivially copyable.
GpuBufferBinding ProgramBinding(const TavroPicaProcTexProgram& program) {
    GpuBufferBinding binding{GpuBufferBinding::Kind::Uniform, std::vector<std::uint8_t>(sizeof(program))};
    std::memcpy(binding.bytes.data(), &program, sizeof(program));
    return binding;
}

// The software device compiles dynamically indexed constant arrays of this size very slowly (most
// of a minute each), so the comparison reads the specialized sampler's three tables from a storage
// buffer filled with the text's own literals; the rest of the text runs unchanged. The unchanged text
// is checked by the reference compiler in the sampler tests.
struct MovedTables {
    std::string source;
    std::vector<float> values;
};

// Cuts the three constant tables out of the sampler text, reads their numbers into values and puts
// a buffer block with the same array names in front, so the remaining code can index them as
// before.
MovedTables MoveTablesToBuffer(const std::string& sampler) {
    MovedTables moved;
    // std430 keeps the vec2 array at 8 bytes per entry, so the floats can be copied without gaps;
    // the first vec4 array starts at byte 3072, a multiple of 16. std140 would widen each vec2 to
    // 16 bytes.
    moved.source = R"(layout(std430, set = 0, binding = 1) readonly buffer PicaProcTexTables {
    vec2 pica_proctex_value_lut[384];
    vec4 pica_proctex_color_lut[256];
    vec4 pica_proctex_color_diff_lut[256];
};
)";
    // Marks the end of the text handled so far. Each search starts from it, so the list must
    // follow the order of the declarations in the text.
    std::size_t at = 0;
    for (const std::string declaration :
         {"const vec2 pica_proctex_value_lut[384]", "const vec4 pica_proctex_color_lut[256]",
          "const vec4 pica_proctex_color_diff_lut[256]"}) {
        const std::size_t start = sampler.find(declaration, at);
        const std::size_t end = sampler.find(");\n", start);
        // The empty result is caught by the count check in RenderBothForms.
        if (start == std::string::npos || end == std::string::npos) return {};
        moved.source += sampler.substr(at, start - at);
        // Every literal inside "vecN(...)" entries, in order.
        for (std::size_t entry = sampler.find("(\nvec", start); entry < end;) {
            // The first search skips 2 characters to pass the array constructor's own bracket and
            // the newline, and so lands on the bracket of the first vecN. Later ones start from an
            // entry's closing bracket.
            std::size_t open = sampler.find('(', entry + 2);
            if (open == std::string::npos || open > end) break;
            const char* cursor = sampler.c_str() + open + 1;
            while (true) {
                char* next = nullptr;
                // strtof stops at the first character outside the number: in vec2(0.5, 0.25) it
                // stops at the comma, then at the closing bracket, which ends the entry.
                moved.values.push_back(std::strtof(cursor, &next));
                cursor = next;
                if (*cursor != ',') break;
                ++cursor;
            }
            entry = static_cast<std::size_t>(cursor - sampler.c_str());
        }
        at = end + 3;
    }
    moved.source += sampler.substr(at);
    return moved;
}

// One form per pass, over the same coordinates: equal coordinates and derivatives in both passes.
std::string ComparisonShader(const std::string& body, bool specialized) {
    // pica_sample_proctex takes no arguments, so the coordinates reach it through the globals,
    // declared ahead of body. The parametric tail instead picks a coordinate from bits 8 and 9 of
    // the first register word and passes the larger of the x and y derivatives of its absolute
    // value, per component.
    return std::string("#version 450\n") + kProgramBlock + R"(layout(location = 0) in vec2 tavro_position;
layout(location = 0) out vec4 color;
vec2 pica_texcoord0;
vec2 pica_texcoord1;
vec2 pica_texcoord2;
)" + body + R"(
void main() {
    // Curved and signed coordinates: the derivatives, and so the level of detail, vary over the target.
    vec2 p = tavro_position;
    vec2 uv = vec2(p.x * p.x * 5.0 - 1.25, p.y * 3.5 - 1.75 + p.x * p.y * 2.0);
    pica_texcoord0 = uv;
    pica_texcoord1 = uv * 0.75;
    pica_texcoord2 = uv.yx;
)" + (specialized ? R"(    color = pica_sample_proctex();
}
)"
                  : R"(    uint coordinate = (block.program.registers[0].x >> 8u) & 3u;
    vec2 tc = coordinate == 1u ? pica_texcoord1 : coordinate == 2u ? pica_texcoord2 : pica_texcoord0;
    color = pica_proctex_evaluate(tc, max(abs(dFdx(abs(tc))), abs(dFdy(abs(tc)))));
}
)");
}

class TavroPicaProcTexGpuTest : public ::testing::Test {
protected:
    // A Vulkan validation message fails a test even when its pixels agree.
    void TearDown() override { context_.ExpectNoValidationMessages(); }

    static constexpr std::uint32_t kSize = 64;

    // Both forms of the packet's procedural texture over the same target: (specialized, parametric).
    std::vector<std::vector<float>> RenderBothForms(const TavroPicaDrawPacket& packet) {
        std::string sampler;
        std::string error;
        EXPECT_TRUE(GenerateTavroPicaProceduralTextureSampler(packet, sampler, &error)) << error;
        const MovedTables tables = MoveTablesToBuffer(sampler);
        // 768 + 2048 = 2816 floats. This is not an ASSERT because those need a function returning
        // void.
        EXPECT_EQ(tables.values.size(), 384u * 2 + 256u * 4 * 2);
        // The position in the list matches the binding number in the shaders: 0 for the program, 1
        // for the tables.
        std::vector<GpuBufferBinding> bindings = {ProgramBinding(BuildTavroPicaProcTexProgram(packet)),
                                                  {GpuBufferBinding::Kind::Storage,
                                                   std::vector<std::uint8_t>(tables.values.size() * sizeof(float))}};
        std::memcpy(bindings[1].bytes.data(), tables.values.data(), bindings[1].bytes.size());
        return {runner_.RunFragment(ComparisonShader(tables.source, true), bindings, kSize, kSize)[0],
                runner_.RunFragment(ComparisonShader(Evaluator(), false), bindings, kSize, kSize)[0]};
    }

    // Must be declared before runner_, which is built from it and so is also destroyed before it.
    tavro_test::VulkanTestContext context_;
    tavro_test::GpuShaderRunner runner_{context_};
};

// Index i of 0 to 65,535: pt_unorm of every 8-bit n (i < 256) and every 12-bit n (256 <= i < 4352), the
// signed amplitude of pattern i, and the half float of pattern i.
TEST_F(TavroPicaProcTexGpuTest, IntegerDecodersEqualTheCpuFloatDivision) {
    // The two pt_unorm widths share one slot per index: i = 300 stores the 12-bit value 300 - 256
    // = 44. From 4352 on the slot is 0 and is not compared.
    const std::string compute = std::string("#version 450\nlayout(local_size_x = 64) in;\n") + kProgramBlock +
                                R"(layout(std430, set = 0, binding = 1) buffer Results { float values[]; } results;
)" + Evaluator() + R"(
void main() {
    uint i = gl_GlobalInvocationID.x;
    float unorm = 0.0;
    if (i < 256u) unorm = pt_unorm(i, 8u);
    else if (i < 4352u) unorm = pt_unorm(i - 256u, 12u);
    results.values[3u * i] = unorm;
    results.values[3u * i + 1u] = pt_amplitude(i);
    results.values[3u * i + 2u] = pt_float16(i);
}
)";
    std::vector<GpuBufferBinding> bindings = {ProgramBinding({}),
                                              {GpuBufferBinding::Kind::Storage, std::vector<std::uint8_t>(65536 * 12)}};
    // 1024 groups of 64 invocations cover every 16-bit pattern once. The results come back in
    // bindings[1].
    runner_.RunCompute(compute, bindings, 65536 / 64);
    std::vector<float> values(65536 * 3);
    std::memcpy(values.data(), bindings[1].bytes.data(), bindings[1].bytes.size());

    // Comparing bits rather than values tells -0.0 from 0.0 and allows no rounding difference.
    const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
    for (std::uint32_t n = 0; n < 256; ++n) {
        ASSERT_EQ(bits(values[3 * n]), bits(static_cast<float>(n) / 255.0f)) << "8-bit " << n;
    }
    for (std::uint32_t n = 0; n < 4096; ++n) {
        ASSERT_EQ(bits(values[3 * (256 + n)]), bits(static_cast<float>(n) / 4095.0f)) << "12-bit " << n;
    }
    for (std::uint32_t i = 0; i < 65536; ++i) {
        // The int16_t cast makes the upper half of the patterns negative: 0xF800 is -2048, so
        // about -0.5001.
        const float amplitude = static_cast<float>(static_cast<std::int16_t>(i)) / 4095.0f;
        ASSERT_EQ(bits(values[3 * i + 1]), bits(amplitude)) << "amplitude " << i;
        float half = Fast::Tavro::DecodePicaProcTexFloat16(static_cast<std::uint16_t>(i));
        // Infinities and NaNs are expected as the largest finite float with the sign kept, so the
        // shader has to make the same replacement.
        if (!std::isfinite(half)) half = std::copysign(std::numeric_limits<float>::max(), half);
        ASSERT_EQ(bits(values[3 * i + 2]), bits(half)) << "half " << i;
    }
}

TEST_F(TavroPicaProcTexGpuTest, SpecializedAndParametricFormsAgree) {
    struct Case {
        const char* name;
        Config config;
    };
    auto make = [](auto change) {
        Config config;
        change(config);
        return config;
    };
    const Case cases[] = {
        {"nearest, defaults", {}},
        {"linear, mirrored clamps, shifts", make([](Config& c) {
             c.filter = 1;
             c.u_clamp = 3;
             c.v_clamp = 3;
             c.u_shift = 1;
             c.v_shift = 2;
             c.color_combiner = 4;
         })},
        {"nearest with nearest level, coordinate 1", make([](Config& c) {
             c.filter = 2;
             c.coordinate = 1;
             c.u_clamp = 2;
             c.v_clamp = 1;
             c.color_combiner = 9;
             c.level_offsets = 0x60402000;
         })},
        {"linear with nearest level, separate alpha", make([](Config& c) {
             c.filter = 3;
             c.separate_alpha = true;
             c.alpha_combiner = 5;
             c.color_combiner = 6;
             c.u_clamp = 4;
             c.bias = 0x4100;  // 2.5
         })},
        {"blended levels with noise", make([](Config& c) {
             c.filter = 4;
             c.noise = true;
             c.color_combiner = 1;
             c.u_clamp = 2;
             c.v_clamp = 2;
             c.min_level = 1;
             c.max_level = 6;
         })},
        {"linear blended levels, noise, coordinate 2", make([](Config& c) {
             c.filter = 5;
             c.noise = true;
             c.coordinate = 2;
             c.color_combiner = 8;
             c.separate_alpha = true;
             c.alpha_combiner = 2;
             c.u_shift = 2;
             c.u_clamp = 0;
             c.v_clamp = 3;
             // Two half floats, v in the upper half: 0x3A00 is 0.75 for v and 0x4500 is 5.0 for u.
             c.noise_frequency = 0x3A00'4500;
             // The amplitudes here and in noise_v are the extremes of a signed 16-bit value, 32767
             // and -32768, or about 8.0 and -8.0 after division by 4095.
             c.noise_u = 0x3555'7FFF;
             c.noise_v = 0xB800'8000;
         })},
        {"bias 0 and a minimum level", make([](Config& c) {
             c.filter = 4;
             c.bias = 0;
             c.min_level = 2;
             c.color_combiner = 7;
         })},
        {"offsets past the tables", make([](Config& c) {
             c.filter = 5;
             c.width = 255;
             c.level_offsets = 0xF0E0C0FF;
             c.bias = 0x4400;  // 4.0
             c.color_combiner = 3;
         })},
        {"negative bias, narrow table", make([](Config& c) {
             c.filter = 3;
             c.width = 3;
             c.bias = 0xBC00;
             c.color_combiner = 2;
             c.v_shift = 1;
             c.v_clamp = 3;
         })},
    };
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const Case& c = cases[index];
        // The index gives each case its own seed and so its own random tables, which stay the same
        // from run to run as long as the cases keep their order.
        const auto packet = proctex_test::Packet(c.config, static_cast<std::uint32_t>(index + 7));
        const std::vector<std::vector<float>> targets = RenderBothForms(*packet);
        ASSERT_EQ(targets.size(), 2u);

        std::size_t mismatches = 0;
        std::size_t first = 0;
        for (std::size_t i = 0; i < targets[0].size(); ++i) {
            if (std::bit_cast<std::uint32_t>(targets[0][i]) != std::bit_cast<std::uint32_t>(targets[1][i])) {
                if (mismatches++ == 0) first = i;
            }
        }
        EXPECT_EQ(mismatches, 0u) << c.name << ": first at pixel " << first / 4 << " channel " << first % 4
                                  << ": specialized " << targets[0][first] << ", parametric " << targets[1][first];
        // The comparison means something only when the texture varies.
        std::size_t changes = 0;
        // Steps by four to compare the red value of each pixel with that of the one before; with a
        // flat image, two equally broken forms could agree.
        for (std::size_t i = 4; i < targets[0].size(); i += 4) changes += targets[0][i] != targets[0][i - 4];
        EXPECT_GT(changes, kSize) << c.name;
    }
}

// Blended levels with the level of detail clamped to exactly 7 read level 7 alone: width 128 >> 7 is one
// entry, at offset 254.
TEST_F(TavroPicaProcTexGpuTest, LevelSevenAloneAtTheTopOfTheClamp) {
    Config config;
    config.filter = 4;
    config.min_level = 7;
    config.max_level = 9;
    const auto packet = proctex_test::Packet(config, 3);
    // With width 128, levels 0 to 6 take 128 + 64 + 32 + 16 + 8 + 4 + 2 = 254 entries, which puts
    // level 7 at 254. The colour is decoded on the CPU, so an error common to both shader forms
    // would show.
    const std::array<float, 4> expected = DecodeProcTexColorWord(packet->color[254]);
    const std::vector<std::vector<float>> targets = RenderBothForms(*packet);
    ASSERT_EQ(targets.size(), 2u);
    for (const auto& target : targets) {
        for (std::size_t i = 0; i < target.size(); ++i) ASSERT_EQ(target[i], expected[i % 4]) << i;
    }
}

}  // namespace
