// The generated main body on the GPU: routing, the depth and viewport fix-ups and the colour clamp.
// The vertex text runs as a compute shader whose stage inputs and outputs became plain variables.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tavro_native/shader/vertex/tavro_pica_vertex_shader.h"
#include "tavro_pica_vertex_shader_fixtures.h"
#include "tavro_test/gpu_shader_runner.h"

namespace {

using namespace TavroNativeGame;
using namespace tavro_test::pica;
using namespace pica_vertex_test;
using tavro_test::GpuBufferBinding;

using Vec4 = std::array<float, 4>;

// The search resumes behind the inserted text, because a replacement may contain the pattern: the
// new "#version 450" text starts with the old one and would otherwise be found again without end.
// The pattern must not be empty, since an empty one matches everywhere and the loop would not
// finish.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// Nothing is reported when a pattern is not found, so these strings have to match the generator's
// declarations letter for letter.
std::string AsCompute(std::string text) {
    for (int n = 0; n < 16; ++n) {
        ReplaceAll(text, fmt::format("layout(location={0}) in vec4 pica_input{0};", n),
                   fmt::format("vec4 pica_input{} = vec4(0.0);", n));
    }
    // Without the layout and "out" the rest of the line is an ordinary global variable, which the
    // added main can read after the vertex code has run.
    for (int n = 0; n < 7; ++n) ReplaceAll(text, fmt::format("layout(location={}) out ", n), "");
    ReplaceAll(text, "gl_Position", "test_position");
    // The generated main becomes a function that the new main calls. The position needs a declared
    // variable because a compute shader has no gl_Position.
    ReplaceAll(text, "void main() {", "vec4 test_position;\nvoid vertex_main() {");
    ReplaceAll(text, "#version 450\n",
               "#version 450\nlayout(local_size_x = 1) in;\n"
               "layout(std430, set = 0, binding = 1) buffer Results { vec4 position; vec4 color; } results;\n");
    return text +
           "void main() {\n    vertex_main();\n    results.position = test_position;\n"
           "    results.color = pica_primary_color;\n}\n";
}

class TavroPicaVertexShaderGpuTest : public ::testing::Test {
protected:
    // Makes a test fail on Vulkan validation messages too, even if its numbers came out right.
    void TearDown() override { context_.ExpectNoValidationMessages(); }

    // Runs the draw's generated shader once; returns gl_Position and the primary colour.
    std::pair<Vec4, Vec4> Run(const VertexDraw& draw, bool flip_viewport = false) {
        TavroPicaGeneratedVertexShader shader;
        std::string error;
        // ASSERT_TRUE would not compile here, since it returns without a value and this function
        // returns a pair.
        EXPECT_TRUE(GenerateTavroPicaVertexShader(draw.packet, draw.decoded, shader, &error)) << error;
        const TavroPicaVertexUniformState& state = shader.uniforms;
        // The std140 size of the block: four integer vectors from byte 16 end at 80, and 96 float
        // vectors add 1536, which makes 1616.
        GpuBufferBinding uniforms{GpuBufferBinding::Kind::Uniform, std::vector<std::uint8_t>(1616)};
        const std::int32_t flip = flip_viewport ? 1 : 0;
        // The snapshot cannot be copied in one piece. It has no flip word, and the block aligns
        // its integer vectors to 16 bytes, so each part goes to its own offset.
        std::memcpy(uniforms.bytes.data(), &state.boolean_mask, 4);
        std::memcpy(uniforms.bytes.data() + 4, &flip, 4);
        std::memcpy(uniforms.bytes.data() + 16, state.integer_uniforms.data(), sizeof state.integer_uniforms);
        std::memcpy(uniforms.bytes.data() + 80, state.float_uniforms.data(), sizeof state.float_uniforms);
        // The position in this list matches the binding number: the results come second and are
        // declared at binding 1. Their 32 bytes hold two vec4 values, position first.
        std::vector<GpuBufferBinding> bindings{uniforms,
                                               {GpuBufferBinding::Kind::Storage, std::vector<std::uint8_t>(32)}};
        runner_.RunCompute(AsCompute(shader.source), bindings, 1);
        std::pair<Vec4, Vec4> result;
        std::memcpy(result.first.data(), bindings[1].bytes.data(), 16);
        std::memcpy(result.second.data(), bindings[1].bytes.data() + 16, 16);
        return result;
    }

    // Must stay above the runner, which is constructed from it and has to be destroyed before it.
    tavro_test::VulkanTestContext context_;
    tavro_test::GpuShaderRunner runner_{context_};
};

// o_n = c_n for the first `outputs` registers, then end.
VertexDraw UniformCopyDraw(std::uint32_t outputs) {
    // The draw comes back with no output mask or map set; a test adds the ones it wants to see.
    ProgramBuilder program;
    const std::uint32_t all = program.Descriptor({});
    for (std::uint32_t n = 0; n < outputs; ++n) program.Emit(Arith(Op::Mov, Out(n), Uni(n), 0, all));
    program.Emit(Flow(Op::End));
    return MakeDraw(program, program.Here());
}

// Register 0 is mapped to the position but not enabled, so its 0.5 must not show up. The position
// falls back to 1.0 in each component, and the depth fix-up turns z from 1 into -1.
TEST_F(TavroPicaVertexShaderGpuTest, NoEnabledOutputGivesTheConstantVertex) {
    VertexDraw draw = UniformCopyDraw(1);
    draw.packet.vertex_shader.float_uniforms[0] = {0.5f, 0.5f, 0.5f, 0.5f};
    draw.SetOutputMap(0, 0, 1, 2, 3);
    const auto [position, color] = Run(draw);
    EXPECT_EQ(position, (Vec4{1.0f, 1.0f, -1.0f, 1.0f}));
    EXPECT_EQ(color, (Vec4{1.0f, 1.0f, 1.0f, 1.0f}));
}

TEST_F(TavroPicaVertexShaderGpuTest, DepthAndViewportFixUps) {
    struct Case {
        const char* what;
        Vec4 position;
        bool flip;
        Vec4 expected;
    };
    // The limits apply to z divided by w. In the second row -2.00001 / 2 is just below -1, so z
    // becomes -w = -2, and the final negation makes it 2. In the first row the snapped zero may
    // come out as -0.0, which still compares equal to 0.0.
    const Case cases[] = {
        {"depth just above 0 snaps to 0", {0.5f, 0.25f, 0.0000005f, 1.0f}, false, {0.5f, 0.25f, 0.0f, 1.0f}},
        {"depth just below -1 snaps to -w", {0.5f, 0.25f, -2.00001f, 2.0f}, false, {0.5f, 0.25f, 2.0f, 2.0f}},
        {"ordinary depth is negated", {0.5f, 0.25f, 0.5f, 1.0f}, false, {0.5f, 0.25f, -0.5f, 1.0f}},
        {"flip_viewport negates y", {0.5f, 0.25f, 0.5f, 1.0f}, true, {0.5f, -0.25f, -0.5f, 1.0f}},
    };
    for (const Case& c : cases) {
        VertexDraw draw = UniformCopyDraw(1);
        draw.SetOutputMask(0x1);
        draw.SetOutputMap(0, 0, 1, 2, 3);
        draw.packet.vertex_shader.float_uniforms[0] = c.position;
        EXPECT_EQ(Run(draw, c.flip).first, c.expected) << c.what;
    }
}

TEST_F(TavroPicaVertexShaderGpuTest, ColourRoutingClampsAndSkipsUnmappedRegisters) {
    // The later register wins the shared colour semantics; the colour is |c| clamped to 1.
    VertexDraw shared = UniformCopyDraw(2);
    shared.SetOutputMask(0x3);
    shared.SetOutputMap(0, 8, 9, 10, 11);
    shared.SetOutputMap(1, 8, 9, 10, 11);
    shared.packet.vertex_shader.float_uniforms[0] = {0.1f, 0.1f, 0.1f, 0.1f};
    shared.packet.vertex_shader.float_uniforms[1] = {-0.5f, 0.25f, 3.0f, 1.0f};
    // Each component shows one step: -0.5 loses its sign, 0.25 passes unchanged and 3.0 is
    // clamped. A trace of 0.1 would mean register 0 had won.
    EXPECT_EQ(Run(shared).second, (Vec4{0.5f, 0.25f, 1.0f, 1.0f}));

    // The eighth enabled register has no output map: its colour never arrives.
    VertexDraw eighth = UniformCopyDraw(8);
    eighth.SetOutputMask(0xFF);
    // Semantic 31 keeps the first seven registers away from the colour, so 0.5 could reach it
    // through the eighth alone.
    for (std::uint32_t m = 0; m < 7; ++m) eighth.SetOutputMap(m, 31, 31, 31, 31);
    // Written directly as the word that would follow the seven maps at 0x50 to 0x56. If it were
    // read as a map, the colour would be 0.5 and not the default 1.0.
    eighth.packet.registers[0x57] = 8 | 9 << 8 | 10 << 16 | 11 << 24;
    eighth.packet.vertex_shader.float_uniforms[7] = {0.5f, 0.5f, 0.5f, 0.5f};
    EXPECT_EQ(Run(eighth).second, (Vec4{1.0f, 1.0f, 1.0f, 1.0f}));
}

}  // namespace
