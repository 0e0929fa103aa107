// Instrumented guides written on the GPU: a quad with a known normal. The runner cannot leave an
// attachment unwritten without undefined contents, so the variant writes every target it draws into.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fast/tavro/shaders/analysis/pica_fragment_hook_analysis.h"
#include "fast/tavro/shaders/variants/pica_fragment_instrumentation_variant.h"
#include "fast/tavro/shaders/variants/pica_shader_instrumentation_feature.h"
#include "tavro_test/gpu_shader_runner.h"
#include "tavro_test/vulkan_test_context.h"

namespace Fast::Tavro {
namespace {

using Feature = PicaShaderInstrumentationFeature;

// A program the analysis reads like a generated one: it has a normal value and a fog factor.
constexpr std::string_view kProgram =
    "#version 450\n"
    "layout(location=0) in vec2 tavro_position;\n"
    "layout(set=0,binding=0) uniform PicaFragmentUniforms { vec4 fog_color; } fragment_uniforms;\n"
    "layout(location=0) out vec4 pica_color;\n"
    "void main() {\n"
    "    vec3 normal = normalize(vec3(0.6, 0.0, 0.8));\n"
    "    float fog_factor = 0.25;\n"
    "    pica_color = vec4(tavro_position, 0.5, 1.0);\n"
    "}\n";

TEST(PicaFragmentInstrumentationGpu, TheNormalGuideHoldsTheNormal) {
    PicaFragmentInstrumentationRequest request;
    request.source = kProgram;
    request.base_key = 1;
    request.features = ToBits(Feature::NormalGuide);
    request.depth_test = 1;
    request.depth_write = 1;
    request.color_write_mask = 7;
    request.color_target = 1;
    const auto variant = BuildPicaFragmentInstrumentationVariant(request);
    ASSERT_FALSE(variant.source.empty());
    EXPECT_EQ(variant.decisions.normal_source, 2);
    EXPECT_EQ(variant.decisions.interface_flags, 0x20u);
    EXPECT_EQ(variant.decisions.written_locations, 1u << 1);

    tavro_test::VulkanTestContext context;
    tavro_test::GpuShaderRunner runner(context);
    const float fog[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    std::vector<tavro_test::GpuBufferBinding> bindings(1);
    bindings[0].kind = tavro_test::GpuBufferBinding::Kind::Uniform;
    bindings[0].bytes.resize(sizeof fog);
    std::memcpy(bindings[0].bytes.data(), fog, sizeof fog);
    const auto targets = runner.RunFragment(variant.source, bindings, 2, 2, 2);
    ASSERT_EQ(targets.size(), 2u);
    const std::vector<float> normal{0.8f, 0.5f, 0.9f, 1.0f};
    for (std::size_t pixel = 0; pixel < 4; ++pixel) {
        for (std::size_t c = 0; c < 4; ++c) {
            EXPECT_NEAR(targets[1][4 * pixel + c], normal[c], 1e-5) << pixel << " " << c;
        }
    }
    context.ExpectNoValidationMessages();
}

}  // namespace
}  // namespace Fast::Tavro
