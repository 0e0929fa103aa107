// Instrumented guides written on the GPU: a quad with a known normal. The runner cannot leave an
// attachment unwritten without undefined contents, so the variant writes every target it draws into.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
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

// Locations 1 to 5 all written, so that every target drawn into is defined: the fog guide holds the
// fog colour and factor, the guides with nothing to report hold their neutral values.
TEST(PicaFragmentInstrumentationGpu, TheFogGuideHoldsColourAndFactor) {
    PicaFragmentInstrumentationRequest request;
    request.source = kProgram;
    request.features = Feature::NormalGuide | Feature::FogGuide | Feature::AmbientGuide | Feature::SceneDomainGuides |
                       Feature::ReactiveMask;
    request.depth_test = 1;
    request.depth_write = 1;
    request.color_write_mask = 7;
    request.color_target = 1;
    request.scene_domain = {0, 1, 0};
    const auto variant = BuildPicaFragmentInstrumentationVariant(request);
    ASSERT_EQ(variant.decisions.written_locations, 0x3Eu) << variant.source;

    tavro_test::VulkanTestContext context;
    tavro_test::GpuShaderRunner runner(context);
    const float fog[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    std::vector<tavro_test::GpuBufferBinding> bindings(1);
    bindings[0].kind = tavro_test::GpuBufferBinding::Kind::Uniform;
    bindings[0].bytes.resize(sizeof fog);
    std::memcpy(bindings[0].bytes.data(), fog, sizeof fog);
    const auto targets = runner.RunFragment(variant.source, bindings, 2, 2, 6);
    ASSERT_EQ(targets.size(), 6u);
    const std::vector<std::vector<float>> expected{
        {}, {0.8f, 0.5f, 0.9f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 1.0f},
        {0.25f, 0.5f, 0.75f, 0.25f}};
    for (std::size_t target = 1; target < 6; ++target)
        for (std::size_t pixel = 0; pixel < 4; ++pixel)
            for (std::size_t c = 0; c < 4; ++c)
                EXPECT_NEAR(targets[target][4 * pixel + c], expected[target][c], 1e-5) << target << " " << pixel << " " << c;
    context.ExpectNoValidationMessages();
}

std::string RunPython(const std::string& script) {
    std::string output;
    FILE* pipe = popen((std::string(TAVRO_PYTHON3) + " -c '" + script + "' 2>&1").c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
    return output;
}

// The geometry guide's normal encoding as the variant declares it, run on the GPU and decoded
// independently.
TEST(PicaFragmentInstrumentationGpu, GeometryGuideNormalsDecodeToTheNormal) {
    PicaFragmentInstrumentationRequest request;
    request.source = kProgram;
    request.features = ToBits(Feature::GeometryGuide);
    request.depth_test = 1;
    request.depth_write = 1;
    request.color_write_mask = 7;
    request.color_target = 1;
    const auto variant = BuildPicaFragmentInstrumentationVariant(request);
    ASSERT_TRUE(HasFeature(variant.features, Feature::GeometryGuide));
    const std::size_t begin = variant.source.find("uint pica_geometry_encode_normal(vec3 normal) {");
    const std::size_t end = variant.source.find("vec3 pica_geometry_decode_normal(uint bits) {");
    ASSERT_NE(begin, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    EXPECT_NE(variant.source.find("    pica_geometry_guide.a = floatBitsToUint(gl_FragCoord.z);\n"), std::string::npos);

    const float normals[4][3] = {{0.6f, 0.0f, 0.8f}, {0.0f, -0.6f, -0.8f}, {-0.48f, 0.6f, -0.64f}, {0.0f, 0.0f, 1.0f}};
    std::ostringstream compute;
    compute << "#version 450\nlayout(local_size_x = 1) in;\n"
               "layout(set=0,binding=0) buffer Result { uint bits[4]; } result;\n"
            << variant.source.substr(begin, end - begin) << "void main() {\n";
    for (int i = 0; i < 4; ++i)
        compute << "    result.bits[" << i << "] = pica_geometry_encode_normal(vec3(" << normals[i][0] << ", "
                << normals[i][1] << ", " << normals[i][2] << "));\n";
    compute << "}\n";

    tavro_test::VulkanTestContext context;
    tavro_test::GpuShaderRunner runner(context);
    std::vector<tavro_test::GpuBufferBinding> bindings(1);
    bindings[0].bytes.resize(16);
    runner.RunCompute(compute.str(), bindings, 1);
    std::uint32_t bits[4];
    std::memcpy(bits, bindings[0].bytes.data(), sizeof bits);
    std::ostringstream script;
    script << "import math\n"
              "for b in [" << bits[0] << "," << bits[1] << "," << bits[2] << "," << bits[3] << "]:\n"
              "    x = (b & 0xFFFF) / 65535.0 * 2 - 1; y = (b >> 16) / 65535.0 * 2 - 1\n"
              "    z = 1 - abs(x) - abs(y); f = max(-z, 0)\n"
              "    x = x - f if x >= 0 else x + f; y = y - f if y >= 0 else y + f\n"
              "    l = math.sqrt(x * x + y * y + z * z); print(x / l, y / l, z / l)\n";
    std::istringstream decoded(RunPython(script.str()));
    for (int i = 0; i < 4; ++i) {
        EXPECT_NE(bits[i], 0u);
        for (int c = 0; c < 3; ++c) {
            double value = 0;
            decoded >> value;
            EXPECT_NEAR(value, normals[i][c], 1e-3) << i << " " << c;
        }
    }
    EXPECT_TRUE(decoded) << "no decode";
    context.ExpectNoValidationMessages();
}

}  // namespace
}  // namespace Fast::Tavro
