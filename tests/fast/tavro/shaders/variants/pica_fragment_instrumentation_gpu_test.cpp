// Instrumented guides written on the GPU: a quad with a known normal, on RGBA32F targets and on the
// eight attachments a native target carries, in their own formats and with their own clear values.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "fast/backends/vulkan_pica/pica_guide_attachments.h"
#include "fast/tavro/shaders/analysis/pica_fragment_hook_analysis.h"
#include "fast/tavro/shaders/variants/pica_fragment_instrumentation_variant.h"
#include "fast/tavro/shaders/variants/pica_shader_instrumentation_feature.h"
#include "generated_fragment_support.h"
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

// Builds the variant with one guide switched on and draws it into float targets, so the guide can
// be read back without the rounding of an 8-bit format. Location 1 has to be the one extra output,
// as the mask 1u << 1 checks.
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
    // The program declares this uniform block at binding 0, so the run supplies it although the
    // program's own main never reads it.
    const float fog[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    std::vector<tavro_test::GpuBufferBinding> bindings(1);
    bindings[0].kind = tavro_test::GpuBufferBinding::Kind::Uniform;
    bindings[0].bytes.resize(sizeof fog);
    std::memcpy(bindings[0].bytes.data(), fog, sizeof fog);
    const auto targets = runner.RunFragment(variant.source, bindings, 2, 2, 2);
    ASSERT_EQ(targets.size(), 2u);
    // The guide maps each component from -1..1 to 0..1 as n * 0.5 + 0.5: 0.6 becomes 0.8, 0.0
    // becomes 0.5 and 0.8 becomes 0.9. Alpha is 1.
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
    // Together these features must fill locations 1 to 5, which is the mask 0x3E checked below.
    // With the colour output at location 0 that makes the six targets of the run.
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
    // The first entry is empty because the colour target is not compared, and the loop therefore
    // has to start at 1. In the last entry alpha is the program's fog factor of 0.25, not the 1.0
    // that the uniform's fog colour has there.
    const std::vector<std::vector<float>> expected{
        {}, {0.8f, 0.5f, 0.9f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 1.0f},
        {0.25f, 0.5f, 0.75f, 0.25f}};
    for (std::size_t target = 1; target < 6; ++target)
        for (std::size_t pixel = 0; pixel < 4; ++pixel)
            for (std::size_t c = 0; c < 4; ++c)
                EXPECT_NEAR(targets[target][4 * pixel + c], expected[target][c], 1e-5) << target << " " << pixel << " " << c;
    context.ExpectNoValidationMessages();
}

// The script is wrapped in single quotes for the shell, so it must not contain one itself. Error
// output is merged into the result and the exit status is not looked at; a failed script shows up
// as output that does not parse into the expected number of values.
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

// Octahedral normals (x in the low 16 bits, y in the high) decoded by an independent implementation.
std::vector<std::array<double, 3>> DecodeOctahedral(const std::vector<std::uint32_t>& bits) {
    std::ostringstream script;
    script << "import math\nfor b in [";
    for (std::size_t i = 0; i < bits.size(); ++i) script << (i == 0 ? "" : ",") << bits[i];
    // Each 16-bit half is mapped to -1..1, and z follows from 1 - |x| - |y|. A negative z means
    // the lower half of the sphere was folded outwards, and f folds it back. For (0, -0.6, -0.8)
    // the stored pair is about (0.571, -1): z is -0.571, f is 0.571, x returns to 0 and y to
    // -0.429, and normalizing gives the input again.
    script << "]:\n"
              "    x = (b & 0xFFFF) / 65535.0 * 2 - 1; y = (b >> 16) / 65535.0 * 2 - 1\n"
              "    z = 1 - abs(x) - abs(y); f = max(-z, 0)\n"
              "    x = x - f if x >= 0 else x + f; y = y - f if y >= 0 else y + f\n"
              "    l = math.sqrt(x * x + y * y + z * z); print(x / l, y / l, z / l)\n";
    // Reading stops at the first token that is not a number, so an error message yields fewer
    // normals than bit patterns. Callers compare the two counts before they index the result.
    std::istringstream lines(RunPython(script.str()));
    std::vector<std::array<double, 3>> normals;
    std::array<double, 3> normal{};
    while (lines >> normal[0] >> normal[1] >> normal[2]) normals.push_back(normal);
    return normals;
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
    // The encoder is cut out of the variant's own text, from its signature up to that of the
    // decoder, so the test runs the code that ships. This relies on the encoder standing before
    // the decoder; whatever lies between them is taken along.
    const std::size_t begin = variant.source.find("uint pica_geometry_encode_normal(vec3 normal) {");
    const std::size_t end = variant.source.find("vec3 pica_geometry_decode_normal(uint bits) {");
    ASSERT_NE(begin, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    EXPECT_NE(variant.source.find("    pica_geometry_guide.a = floatBitsToUint(gl_FragCoord.z);\n"), std::string::npos);

    // All four have length 1. They cover the upper half, the lower half where the encoding folds,
    // a negative x together with a negative z, and the pole itself.
    const float normals[4][3] = {{0.6f, 0.0f, 0.8f}, {0.0f, -0.6f, -0.8f}, {-0.48f, 0.6f, -0.64f}, {0.0f, 0.0f, 1.0f}};
    std::ostringstream compute;
    compute << "#version 450\nlayout(local_size_x = 1) in;\n"
               "layout(set=0,binding=0) buffer Result { uint bits[4]; } result;\n"
            << variant.source.substr(begin, end - begin) << "void main() {\n";
    // The stream prints 0.0f as 0, which is still valid here because the vec3 constructor converts
    // integers.
    for (int i = 0; i < 4; ++i)
        compute << "    result.bits[" << i << "] = pica_geometry_encode_normal(vec3(" << normals[i][0] << ", "
                << normals[i][1] << ", " << normals[i][2] << "));\n";
    compute << "}\n";

    tavro_test::VulkanTestContext context;
    tavro_test::GpuShaderRunner runner(context);
    std::vector<tavro_test::GpuBufferBinding> bindings(1);
    // Sixteen bytes hold the four uints of the Result block without gaps. They start as zero, so
    // the non-zero check further down also shows that the shader wrote each element.
    bindings[0].bytes.resize(16);
    runner.RunCompute(compute.str(), bindings, 1);
    std::uint32_t bits[4];
    std::memcpy(bits, bindings[0].bytes.data(), sizeof bits);
    const auto decoded = DecodeOctahedral({bits[0], bits[1], bits[2], bits[3]});
    ASSERT_EQ(decoded.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NE(bits[i], 0u);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(decoded[i][c], normals[i][c], 1e-3) << i << " " << c;
    }
    context.ExpectNoValidationMessages();
}

// The native target's eight attachments in their formats and clear values. The write masks are those
// pipeline creation gives: the draw's colour channels at location 0, nothing at a guide location the
// program does not write, and the geometry guide's channels by what the layout says it writes.
std::vector<tavro_test::GpuColorTarget> NativeTargets(const PicaFragmentInstrumentationVariant& variant,
                                                      VkColorComponentFlags color_mask) {
    // The mask passed in applies to location 0 alone; the loop replaces it for each guide. With
    // written locations 1, 5 and 6 the bits are 0x62: shifted by 5 the lowest bit is 1 and the
    // guide is open, shifted by 2 it is 0 and the guide is closed.
    constexpr VkColorComponentFlags kRgba =
        VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    std::vector<tavro_test::GpuColorTarget> targets;
    for (std::size_t location = 0; location < Renderer3ds::kPicaColorAttachments.size(); ++location) {
        const auto& slot = Renderer3ds::kPicaColorAttachments[location];
        tavro_test::GpuColorTarget target{slot.format, slot.clear, color_mask};
        if (location != 0) target.write_mask = (variant.decisions.written_locations >> location) & 1u ? kRgba : 0;
        // Location 6 is shared by two guides: the outline geometry guide owns red and alpha, the
        // face normal guide green and blue. Opening all four channels would overwrite the clear
        // value of a half that the program leaves undefined.
        if (location == 6 && target.write_mask != 0) {
            target.write_mask =
                (variant.output_layout.writes_outline_geometry_guide ? VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_A_BIT
                                                                     : 0) |
                (variant.output_layout.writes_face_normal_guide ? VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT : 0);
        }
        targets.push_back(target);
    }
    return targets;
}

template <typename T>
std::vector<T> Texels(const std::vector<std::uint8_t>& bytes) {
    // The bytes are copied rather than reinterpreted, which avoids alignment and aliasing trouble.
    // A remainder smaller than one T is dropped.
    std::vector<T> values(bytes.size() / sizeof(T));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
    return values;
}

// One triangle whose pixel centres are the left half of a 4 x 2 target, at depth 0.25: the right half
// shows what every attachment holds where nothing was drawn.
constexpr std::string_view kLeftHalfVertexGlsl = R"(#version 450
layout(location = 0) out vec2 tavro_position;
void main() {
    const vec2 corners[3] = vec2[3](vec2(-3.0, -1.0), vec2(0.0, -1.0), vec2(0.0, 3.0));
    tavro_position = corners[gl_VertexIndex] * 0.5 + 0.5;
    gl_Position = vec4(corners[gl_VertexIndex], 0.25, 1.0);
}
)";

constexpr std::uint32_t kWidth = 4;
constexpr std::uint32_t kHeight = 2;

// Pixels are numbered row by row, so with a width of 4 the covered ones are 0, 1, 4 and 5. The
// triangle's right edge lies at clip x = 0, between the pixel centres 1.5 and 2.5.
bool Covered(std::size_t pixel) { return pixel % kWidth < kWidth / 2; }

// Normal, geometry and fog guides of one quad with a known normal, on the native target: the drawn
// pixels hold the guides, every other pixel and every guide the program does not write the clear value.
TEST(PicaFragmentInstrumentationGpu, NativeTargetHoldsTheGuidesAndKeepsTheRestCleared) {
    PicaFragmentInstrumentationRequest request;
    request.source = kProgram;
    request.features = Feature::NormalGuide | Feature::GeometryGuide | Feature::FogGuide;
    request.depth_test = 1;
    request.depth_write = 1;
    request.color_write_mask = 7;
    request.color_target = 1;
    const auto variant = BuildPicaFragmentInstrumentationVariant(request);
    // Checked before drawing because NativeTargets derives its write masks from these decisions; a
    // wrong one would close or open an attachment and blur the cause of later failures.
    ASSERT_EQ(variant.decisions.written_locations, (1u << 1) | (1u << 5) | (1u << 6)) << variant.source;
    ASSERT_EQ(variant.output_layout.writes_outline_geometry_guide, 1);
    ASSERT_EQ(variant.output_layout.writes_fog_guide, 1);

    tavro_test::VulkanTestContext context;
    tavro_test::GpuShaderRunner runner(context);
    const float fog[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    std::vector<tavro_test::GpuBufferBinding> bindings(1);
    bindings[0].kind = tavro_test::GpuBufferBinding::Kind::Uniform;
    bindings[0].bytes.resize(sizeof fog);
    std::memcpy(bindings[0].bytes.data(), fog, sizeof fog);
    const auto targets = NativeTargets(variant, VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT |
                                                    VK_COLOR_COMPONENT_B_BIT);
    const auto texels = runner.RunFragmentTargets(variant.source, bindings, kWidth, kHeight, targets, kLeftHalfVertexGlsl);
    ASSERT_EQ(texels.size(), 8u);

    // Unorm attachments against a value in 0 to 1 (within a rounding step), or their clear value.
    const auto expect_unorm8 = [&](std::size_t location, const std::array<float, 4>& drawn) {
        const auto bytes = texels[location];
        ASSERT_EQ(bytes.size(), 4u * kWidth * kHeight);
        for (std::size_t pixel = 0; pixel < kWidth * kHeight; ++pixel)
            for (std::size_t c = 0; c < 4; ++c) {
                const float expected = Covered(pixel) ? drawn[c] : targets[location].clear.float32[c];
                // The tolerance is just over half a step because some values fall on a tie: 0.5 *
                // 255 is 127.5 and may be stored as 127 or 128.
                EXPECT_NEAR(bytes[4 * pixel + c], expected * 255.0f, 0.51f) << location << " " << pixel << " " << c;
            }
    };
    expect_unorm8(1, {0.8f, 0.5f, 0.9f, 1.0f});
    expect_unorm8(5, {0.25f, 0.5f, 0.75f, 0.25f});
    // Not written: the material and ambient guides keep their clear values everywhere.
    expect_unorm8(2, {0.0f, 0.0f, 0.0f, 0.0f});
    // These values equal the clear value, so drawn and undrawn pixels must match. Alpha 0 is what
    // tells them apart from a written neutral ambient guide, which has alpha 1 in the fog test.
    expect_unorm8(4, {1.0f, 1.0f, 1.0f, 0.0f});
    // These two attachments have 16-bit channels. Comparing raw words with 0 is enough, since
    // neither is written or cleared to anything else.
    for (const std::size_t location : {3u, 7u}) {
        for (const std::uint16_t half : Texels<std::uint16_t>(texels[location])) EXPECT_EQ(half, 0u) << location;
    }

    const auto geometry = Texels<std::uint32_t>(texels[6]);
    ASSERT_EQ(geometry.size(), 4u * kWidth * kHeight);
    std::vector<std::uint32_t> encoded;
    for (std::size_t pixel = 0; pixel < kWidth * kHeight; ++pixel) {
        const std::uint32_t* guide = &geometry[4 * pixel];
        if (!Covered(pixel)) {
            EXPECT_EQ(guide[0], 0u);
            // The attachment stores depth as the bits of a float, and 0x3F800000 is 1.0f.
            EXPECT_EQ(guide[3], 0x3F800000u) << "depth 1.0 where nothing was drawn";
        } else {
            float depth = 0;
            std::memcpy(&depth, &guide[3], sizeof depth);
            // Exact equality works because all three corners share the depth 0.25, which a float
            // holds without rounding.
            EXPECT_EQ(depth, 0.25f) << pixel;
            encoded.push_back(guide[0]);
        }
        // Checked on drawn pixels too: green and blue belong to the face normal guide, which was
        // not requested, so they keep their clear value of 0.
        EXPECT_EQ(guide[1], 0u);
        EXPECT_EQ(guide[2], 0u);
    }
    const auto normals = DecodeOctahedral(encoded);
    ASSERT_EQ(normals.size(), encoded.size());
    for (const auto& normal : normals) {
        EXPECT_NEAR(normal[0], 0.6, 1e-3);
        EXPECT_NEAR(normal[1], 0.0, 1e-3);
        EXPECT_NEAR(normal[2], 0.8, 1e-3);
    }
    context.ExpectNoValidationMessages();
}

// The lit albedo statement the variant writes, run with known albedo and direct light into the native
// 16-bit attachment: each channel holds the albedo byte over the direct-light byte.
TEST(PicaFragmentInstrumentationGpu, AlbedoGuideHoldsTheSixteenBitPacking) {
    Renderer3ds::PicaShaderHookLayout layout;
    const std::string lit = fragment_shader_test::GenerateFragment(fragment_shader_test::FragmentLit, &layout);
    PicaFragmentInstrumentationRequest request;
    request.source = lit;
    // The request keeps a pointer, so the layout has to stay alive until the variant is built.
    request.hooks = &layout;
    request.features = Feature::SurfaceLighting | Feature::DiffuseAlbedoGuide;
    request.depth_test = 1;
    request.depth_write = 1;
    request.color_write_mask = 7;
    request.color_target = 1;
    request.surface_normal_input = 1;
    const auto variant = BuildPicaFragmentInstrumentationVariant(request);
    ASSERT_EQ(variant.decisions.albedo_source, 2) << variant.source;
    ASSERT_EQ(variant.decisions.albedo_coverage, 0);
    const std::size_t begin = variant.source.find("    pica_diffuse_albedo_guide = vec4(");
    ASSERT_NE(begin, std::string::npos);
    // Takes the one statement with its line break, to be pasted into a small program that defines
    // each name it uses. The normal there has length 2 on purpose: direct light is scaled by
    // normal.z, so the result is right only if the statement normalizes first.
    const std::string statement = variant.source.substr(begin, variant.source.find('\n', begin) + 1 - begin);

    // Albedo and direct light chosen away from rounding ties.
    const std::string program = std::string(
                                    "#version 450\n"
                                    "layout(location=0) in vec2 tavro_position;\n"
                                    "layout(location=0) out vec4 pica_color;\n"
                                    "layout(location=7) out vec4 pica_diffuse_albedo_guide;\n"
                                    "vec3 pica_surface_unit(vec3 v) { return normalize(v); }\n"
                                    "vec3 pica_surface_gi_direct(vec3 normal) { return vec3(0.5, 0.25, 1.0) * normal.z; }\n"
                                    "void main() {\n"
                                    "    vec3 pica_surface_normal = vec3(0.0, 0.0, 2.0);\n"
                                    "    vec3 surface_gi_albedo = vec3(0.8, 0.6, 0.2);\n"
                                    "    pica_color = vec4(surface_gi_albedo, 1.0);\n") +
                                statement + "}\n";
    tavro_test::VulkanTestContext context;
    tavro_test::GpuShaderRunner runner(context);
    std::vector<tavro_test::GpuBufferBinding> bindings;
    auto targets = NativeTargets(variant, VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT);
    // The small program writes locations 0 and 7, while the masks were made for the full variant.
    // The guides in between are closed because their contents would be undefined.
    for (std::size_t location = 1; location < 7; ++location) targets[location].write_mask = 0;
    const auto texels = runner.RunFragmentTargets(program, bindings, 2, 2, targets);
    ASSERT_EQ(texels.size(), 8u);
    const auto albedo = Texels<std::uint16_t>(texels[7]);
    ASSERT_EQ(albedo.size(), 16u);
    // Each word is the albedo byte times 256 plus the byte of albedo times direct light. Red: 0.8
    // gives 204, and 0.8 * 0.5 = 0.4 gives 102. Green: 153, and 0.15 gives 38.25, stored as 38.
    // Blue: 51 twice, because its direct light is 1.0. Alpha is full scale.
    const std::array<std::uint16_t, 4> expected{204 * 256 + 102, 153 * 256 + 38, 51 * 256 + 51, 65535};
    for (std::size_t pixel = 0; pixel < 4; ++pixel)
        for (std::size_t c = 0; c < 4; ++c) EXPECT_EQ(albedo[4 * pixel + c], expected[c]) << pixel << " " << c;
    context.ExpectNoValidationMessages();
}

}  // namespace
}  // namespace Fast::Tavro
