/*
 * Runs the GLSL mapping between surface UV and view NDC in a compute shader and compares it with
 * values worked out by hand. Each case travels as one vec4; the shader overwrites it with the NDC
 * and with the UV mapped back from that NDC, so a single buffer is both input and result. The
 * shader text is checked for problems before it is dispatched, and validation messages are checked
 * after the test body.
 */
#include "fast/tavro/effects/shaders/view_orientation_shader_library.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shaders/shader_validation.h"
#include "tavro_test/gpu_shader_runner.h"
#include "tavro_test/vulkan_test_context.h"

namespace Fast::Tavro {
namespace {

// Each case: surface UV and orientation in, view NDC and the UV it maps back to out.
struct OrientationCase {
    std::array<float, 2> uv;
    std::uint32_t orientation;
    std::array<float, 2> ndc;
};

std::string OrientationProbe() {
    // One dispatched group has 64 invocations and each takes the case at its local index, so a
    // single group covers at most 64 cases. Invocations past the end of the buffer return early.
    std::string text = "#version 450\nlayout(local_size_x = 64) in;\n";
    text += ViewOrientationShaderLibrary();
    // The orientation arrives as a float; adding 0.5 before the truncating cast rounds it, so
    // 1.9999 still becomes 2.
    text += R"(
layout(std430, set = 0, binding = 0) buffer Cases { vec4 cases[]; };
void main() {
    uint i = gl_LocalInvocationIndex;
    if (i >= uint(cases.length())) {
        return;
    }
    vec4 c = cases[i];
    uint orientation = uint(c.z + 0.5);
    vec2 ndc = tavro_surface_view_ndc(c.xy, orientation);
    cases[i] = vec4(ndc, tavro_view_ndc_surface_uv(ndc, orientation));
}
)";
    return text;
}

class ViewOrientationGpu : public ::testing::Test {
protected:
    void TearDown() override { context_.ExpectNoValidationMessages(); }

    tavro_test::VulkanTestContext context_;
    // Built from context_, so it must stay declared after it.
    tavro_test::GpuShaderRunner runner_{context_};
};

TEST_F(ViewOrientationGpu, SurfaceToViewAndBackForEveryOrientation) {
    ASSERT_EQ(effects_test::ShaderProblems(OrientationProbe()), "");
    // (0.25, 0.75): upright gives (-0.5, 0.5); rotated (0.75, 0.25) -> (0.5, -0.5); rotated and flipped
    // (0.25, 0.25) -> (-0.5, -0.5).
    const std::vector<OrientationCase> cases = {
        {{0.25f, 0.75f}, 0, {-0.5f, 0.5f}}, {{0.25f, 0.75f}, 2, {-0.5f, 0.5f}},
        {{0.25f, 0.75f}, 1, {0.5f, -0.5f}}, {{0.25f, 0.75f}, 3, {-0.5f, -0.5f}},
        {{0.0f, 1.0f}, 1, {1.0f, -1.0f}},   {{0.0f, 1.0f}, 3, {-1.0f, -1.0f}},
    };
    std::vector<float> values;
    for (const OrientationCase& c : cases) {
        // Four floats per case match the 16-byte stride of vec4 in std430; the last one is only
        // padding.
        values.insert(values.end(), {c.uv[0], c.uv[1], static_cast<float>(c.orientation), 0.0f});
    }
    std::vector<tavro_test::GpuBufferBinding> bindings(1);
    bindings[0].bytes.resize(values.size() * sizeof(float));
    std::memcpy(bindings[0].bytes.data(), values.data(), bindings[0].bytes.size());
    runner_.RunCompute(OrientationProbe(), bindings, 1);
    // The results replace the inputs in values, so the expected UV below has to come from cases.
    std::memcpy(values.data(), bindings[0].bytes.data(), bindings[0].bytes.size());

    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(values[4 * i], cases[i].ndc[0]);
        EXPECT_FLOAT_EQ(values[4 * i + 1], cases[i].ndc[1]);
        EXPECT_FLOAT_EQ(values[4 * i + 2], cases[i].uv[0]);
        EXPECT_FLOAT_EQ(values[4 * i + 3], cases[i].uv[1]);
    }
}

}  // namespace
}  // namespace Fast::Tavro
