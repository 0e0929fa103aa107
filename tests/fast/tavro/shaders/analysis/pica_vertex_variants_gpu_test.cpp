// The vertex variants on the GPU: the surface normal against numpy, and the temporal rewrite's clip
// outputs with equal and differing previous uniforms and with jitter.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "fast/tavro/shaders/variants/pica_temporal_vertex_variant.h"
#include "fast/tavro/shaders/variants/pica_vertex_surface_shader.h"
#include "tavro_test/gpu_shader_runner.h"
#include "tavro_test/vulkan_test_context.h"

namespace {

using tavro_test::GpuBufferBinding;

using Rows = std::array<float, 9>;

// A zeroed block in the std140 layout the shaders below declare: two 4-byte scalars padded to 16
// bytes, 64 bytes for i[4] and 96 * 16 for f, together 1616.
std::vector<std::uint8_t> UniformBlock() { return std::vector<std::uint8_t>(1616, 0); }

// Register r is f[r] in the shader, behind the 80 bytes of scalars and integer vectors. r must
// stay below 96, because the copy does not check it.
void PutRegister(std::vector<std::uint8_t>& block, std::size_t r, std::array<float, 4> v) {
    std::memcpy(block.data() + 80 + 16 * r, v.data(), 16);
}

// Returns what the command prints on standard output, and records a test failure if it exits with
// a nonzero status. If the pipe cannot be opened the result is empty.
std::string RunCommand(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[1024];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << output;
    return output;
}

class PicaVertexVariantsGpuTest : public ::testing::Test {
protected:
    // Runs after each test while the context still exists, so a validation message fails the test
    // that caused it.
    void TearDown() override { context_.ExpectNoValidationMessages(); }

    tavro_test::VulkanTestContext context_;
    // Must stay declared after context_: members are constructed in order, and the runner takes
    // the context. It is also destroyed first.
    tavro_test::GpuShaderRunner runner_{context_};
};

// The surface shader's function and body as generated, run in a compute shader whose globals stand in
// for the vertex program's inputs and outputs.
TEST_F(PicaVertexVariantsGpuTest, SurfaceNormalIsTheInverseTransposeOfModelAndView) {
    Fast::Renderer3ds::PicaVertexShaderHookLayout layout;
    layout.transform.bytes = {1, 0, 4, 4, 3, 7, 3, 0, 1};  // view 4, model 7, normal input 1
    layout.surface.bytes = {0, 9, 30, 31, 15, 3, 32, 1, 33, 0, 80, 83, 86, 255, 255, 255, 255, 255, 255,
                            255, 255, 255, 255, 255, 255, 255, 255};
    const auto surface = Fast::Renderer3ds::BuildPicaVertexSurfaceShader(layout);
    ASSERT_TRUE(surface.valid);
    // Keeps the text from the function onwards and drops the declarations before it. The plain
    // globals in the compute source take over the names the body writes.
    const std::string function = surface.declarations.substr(surface.declarations.find("vec3 pica_surface_transform"));
    std::string compute =
        "#version 450\nlayout(local_size_x = 1) in;\n"
        "layout(set=0,binding=0,std140) uniform PicaVertexUniforms {\n    uint b;\n    int flip_viewport;\n"
        "    uvec4 i[4];\n    vec4 f[96];\n} uniforms;\n"
        "layout(set=0,binding=1,std430) buffer Result { vec4 normal; vec4 tint; } result;\n"
        "layout(set=0,binding=2,std430) readonly buffer Inputs { vec4 pica_inputs[4]; };\n"
        "vec3 pica_surface_normal;\nvec4 pica_surface_tint;\n";
    // The function goes after the uniform block and globals and before main, as GLSL needs names
    // declared before they are used.
    compute += function;
    // The body reads its inputs as pica_input1 and pica_input3, so main provides locals with those
    // names, loaded from the input buffer.
    compute += "void main() {\n    vec4 pica_input1 = pica_inputs[1];\n    vec4 pica_input3 = pica_inputs[3];\n";
    compute += surface.body;
    compute += "    result.normal = vec4(pica_surface_normal, 0.0);\n    result.tint = pica_surface_tint;\n}\n";

    struct Case {
        const char* name;
        // Three rows of three, stored row by row, which is also the order the reference script
        // receives them in.
        Rows model;
        Rows view;
        std::array<float, 3> normal;
    };
    // In the first case the inverse transpose turns (1, 1, 0) into the direction (0.5, 2, 0),
    // while multiplying by the model itself would give (2, 0.5, 0). The singular model has no
    // inverse, so that case checks that shader and script agree on the result used in its place.
    const Case cases[] = {
        {"non-uniform scale", {2, 0, 0, 0, 0.5f, 0, 0, 0, 1}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 1, 0}},
        {"sheared model, rotated view", {1, 0.7f, 0, 0, 1, 0.3f, 0.2f, 0, 1.5f}, {0.8f, 0, 0.6f, 0, 1, 0, -0.6f, 0, 0.8f}, {0.2f, -0.5f, 0.9f}},
        {"mirrored and scaled view", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {-3, 0, 0, 0, 1, 0.4f, 0, 0, 2}, {0.3f, 0.4f, -0.5f}},
        {"singular model", {1, 0, 0, 0, 0, 0, 0, 0, 2}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0.5f, 0.9f, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto block = UniformBlock();
        // Bit 15 of the first word, b, switches the tint on.
        const std::uint32_t tint_on = 1u << 15;
        std::memcpy(block.data(), &tint_on, 4);
        for (std::size_t row = 0; row < 3; ++row) {
            // The model goes to registers 7 to 9 and the view to 4 to 6, as the layout above says.
            // The fourth components 5 and -2 are translations, which must not affect a normal;
            // being nonzero, they would show up if they did.
            PutRegister(block, 7 + row, {c.model[3 * row], c.model[3 * row + 1], c.model[3 * row + 2], 5.0f});
            PutRegister(block, 4 + row, {c.view[3 * row], c.view[3 * row + 1], c.view[3 * row + 2], -2.0f});
        }
        PutRegister(block, 32, {0.0f, 0.5f, 0.0f, 0.0f});  // tint scale is register 32 .y
        std::vector<float> inputs(16, 0.0f);
        // Four floats per input: index 4 is the start of pica_inputs[1], the normal, and index 12
        // the start of pica_inputs[3], the tint.
        inputs[4] = c.normal[0];
        inputs[5] = c.normal[1];
        inputs[6] = c.normal[2];
        inputs[12] = 1.0f;
        inputs[13] = 0.5f;
        inputs[14] = 0.25f;
        inputs[15] = 1.0f;
        // The index in this list is the binding number in the shader: 0 uniforms, 1 result, 2
        // inputs.
        std::vector<GpuBufferBinding> bindings(3);
        bindings[0] = {GpuBufferBinding::Kind::Uniform, block};
        // Two vec4, the normal and then the tint. The run writes its output back into these bytes.
        bindings[1].bytes.assign(32, 0);
        bindings[2].bytes.resize(inputs.size() * 4);
        std::memcpy(bindings[2].bytes.data(), inputs.data(), bindings[2].bytes.size());
        runner_.RunCompute(compute, bindings, 1);
        float result[8];
        std::memcpy(result, bindings[1].bytes.data(), sizeof(result));

        std::ostringstream arguments;
        arguments.precision(9);
        for (const float v : c.model) arguments << ' ' << v;
        for (const float v : c.view) arguments << ' ' << v;
        for (const float v : c.normal) arguments << ' ' << v;
        // Each argument carries its own leading space, so none is needed after the script name.
        // The order is model, view, normal.
        std::istringstream expected(RunCommand(std::string(TAVRO_PYTHON3) + " " + ANALYSIS_TEST_DIR +
                                               "/surface_normal_reference.py" + arguments.str()));
        for (std::size_t k = 0; k < 3; ++k) {
            double value = 0.0;
            expected >> value;
            EXPECT_NEAR(result[k], value, 1e-5) << k;
        }
        // Tint on: the tint input times the scale component.
        EXPECT_FLOAT_EQ(result[4], 0.5f);
        // The input tint is (1, 0.5, 0.25, 1) and the scale 0.5, so alpha is halved along with the
        // colour.
        EXPECT_FLOAT_EQ(result[5], 0.25f);
        EXPECT_FLOAT_EQ(result[6], 0.125f);
        EXPECT_FLOAT_EQ(result[7], 0.5f);
    }
}

// A vertex program of the generated shape (globals from "vec4 pica_output0 =", subroutines, a main
// without locals of its own) drawing the full-target triangle at w = 2 through the projection in registers 0 to 3.
constexpr std::string_view kVertexProgram = R"(#version 450
layout(location=0) out vec2 tavro_position;
layout(set=0,binding=0,std140) uniform PicaVertexUniforms {
    uint b;
    int flip_viewport;
    uvec4 i[4];
    vec4 f[96];
} uniforms;
vec4 pica_output0 = vec4(0.0);
vec4 sub_project(vec4 p) {
    return vec4(dot(uniforms.f[0], p), dot(uniforms.f[1], p), dot(uniforms.f[2], p), dot(uniforms.f[3], p));
}
vec2 sub_corner() {
    return vec2(float((gl_VertexIndex << 1) & 2), float(gl_VertexIndex & 2));
}
void main() {
    tavro_position = sub_corner();
    pica_output0 = sub_project(vec4(sub_corner() * 2.0 - 1.0, 0.5, 1.0));
    gl_Position = pica_output0;
}
)";

// Writes both interpolated clip positions straight to the two targets. Since w is 2 at each
// vertex, perspective interpolation is plain linear here and adds no distortion.
constexpr std::string_view kClipFragment = R"(#version 450
layout(location=0) in vec2 tavro_position;
layout(location=7) in vec4 tavro_current_clip;
layout(location=8) in vec4 tavro_previous_clip;
layout(location=0) out vec4 current;
layout(location=1) out vec4 previous;
void main() {
    current = tavro_current_clip;
    previous = tavro_previous_clip;
}
)";

// Scales x and y by 2 and sets w to 2, so the divide restores the triangle's original corners:
// (-1, -1) becomes clip (-2, -2) and then (-1, -1) again. translate_x is added in clip space,
// before the divide.
std::vector<std::uint8_t> Projection(float translate_x) {
    auto block = UniformBlock();
    PutRegister(block, 0, {2.0f, 0.0f, 0.0f, translate_x});
    PutRegister(block, 1, {0.0f, 2.0f, 0.0f, 0.0f});
    PutRegister(block, 2, {0.0f, 0.0f, 1.0f, 0.0f});
    PutRegister(block, 3, {0.0f, 0.0f, 0.0f, 2.0f});
    return block;
}

// Draws the same triangle with separate current and previous uniforms, and compares the two clip
// positions at each pixel.
TEST_F(PicaVertexVariantsGpuTest, TemporalClipOutputsAndJitter) {
    const auto variant = Fast::Tavro::BuildPicaTemporalVertexVariant(kVertexProgram, 1, nullptr);
    ASSERT_EQ(variant.built, 1);
    // The runner has no push-constant ranges: the draw state goes through a uniform block at a free
    // binding instead, with the same members.
    std::string vertex = variant.source;
    const std::string push = "layout(push_constant) uniform TavroDrawState";
    const std::size_t at = vertex.find(push);
    // Stops here if the variant words its push-constant block differently, since replace would
    // throw on a position of npos.
    ASSERT_NE(at, std::string::npos);
    vertex.replace(at, push.size(), "layout(set=0,binding=2,std140) uniform TavroDrawState");

    struct Case {
        const char* name;
        float previous_translate;
        std::array<float, 4> jitter;
        std::array<float, 2> expected_delta;  // current - previous, xy
    };
    // Jitter is scaled by w, which is 2: a current jitter of 0.25 moves clip x by 0.5. Previous
    // jitter and translation enter the difference with a minus sign, so 0.125 gives -0.25 and a
    // move of 0.75 gives -0.75.
    const Case cases[] = {
        {"equal uniforms", 0.0f, {0, 0, 0, 0}, {0.0f, 0.0f}},
        {"current jitter", 0.0f, {0.25f, -0.125f, 0, 0}, {0.5f, -0.25f}},
        {"previous jitter", 0.0f, {0, 0, 0.125f, 0.25f}, {-0.25f, -0.5f}},
        {"previous moved", 0.75f, {0, 0, 0, 0}, {-0.75f, 0.0f}},
    };
    constexpr std::uint32_t kSize = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<GpuBufferBinding> bindings(7);
        // Fills all seven slots with a small zeroed buffer first. Only 0, 2 and 6 get real
        // contents below.
        for (auto& binding : bindings) binding = {GpuBufferBinding::Kind::Uniform, std::vector<std::uint8_t>(16, 0)};
        bindings[0].bytes = Projection(0.0f);
        // Binding 6 holds the previous frame's uniforms, in the same layout as the current ones at
        // binding 0.
        bindings[6].bytes = Projection(c.previous_translate);
        bindings[2].bytes.assign(32, 0);
        // The jitter vec4 sits at byte 16 of the draw state, with the current jitter in xy and the
        // previous in zw. The first 16 bytes stay zero.
        std::memcpy(bindings[2].bytes.data() + 16, c.jitter.data(), 16);
        const auto targets = runner_.RunFragment(kClipFragment, bindings, kSize, kSize, 2, vertex);
        ASSERT_EQ(targets.size(), 2u);
        for (std::size_t pixel = 0; pixel < kSize * kSize; ++pixel) {
            const float* current = &targets[0][4 * pixel];
            const float* previous = &targets[1][4 * pixel];
            // Clip x and y vary across the triangle, but jitter and translation shift each vertex
            // equally, so one expected difference holds for all 16 pixels.
            EXPECT_NEAR(current[0] - previous[0], c.expected_delta[0], 1e-5) << pixel;
            EXPECT_NEAR(current[1] - previous[1], c.expected_delta[1], 1e-5) << pixel;
            EXPECT_FLOAT_EQ(current[2], previous[2]) << pixel;
            // With w still 2 in both outputs, and z equal, the jitter can only have changed x and
            // y.
            EXPECT_FLOAT_EQ(current[3], 2.0f) << pixel;
            EXPECT_FLOAT_EQ(previous[3], 2.0f) << pixel;
        }
    }
}

}  // namespace
