/*
 * Tests the GLSL that the toon, outline, antialiasing and debug libraries contribute, in two
 * stages. The first tests place each library in a complete shader and run it through the GLSL
 * validator, which proves syntax and matching names but no results. The ToonGpuTest cases then run
 * the same functions in compute shaders on a Vulkan device, feed them through storage buffers and
 * compare what comes back with the CPU version or with worked values. The surrounding shaders
 * supply the resources and stub functions the libraries expect, so those names form the interface
 * between the two.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "fast/tavro/shaders/analysis/pica_fragment_hook_analysis.h"
#include "fast/tavro/shaders/variants/pica_toon_variant.h"
#include "fast/tavro/shaders/variants/reflection_debug_shader_library.h"
#include "fast/tavro/shaders/variants/spatial_aa_shader_library.h"
#include "fast/tavro/shaders/variants/toon_outline_shader_library.h"
#include "fragment_shader_fixtures.h"
#include "tavro_native/pica/shader_state/pica_lighting_registers.h"
#include "tavro_native/shader/fragment/tavro_pica_fragment_shader_generator.h"
#include "tavro_test/glsl_compiler.h"
#include "tavro_test/gpu_shader_runner.h"
#include "tavro_test/vulkan_test_context.h"

namespace {

using namespace Fast::Tavro;
using Fast::Renderer3ds::PicaShaderHookLayout;
using tavro_test::GlslStage;
using tavro_test::GpuBufferBinding;

// On failure this prints the validator's log and the whole source, since the text was assembled at
// run time and exists nowhere else. The check is not fatal, so the remaining combinations still
// run.
void ExpectCompiles(const std::string& source, GlslStage stage) {
    const auto result = tavro_test::RunGlslangValidator(source, stage);
    EXPECT_EQ(result.exit_code, 0) << result.output << "\n" << source;
}

// The callback sets up a fresh fixture before the generator reads its packet and state, so
// programs do not influence each other.
std::string Generate(void (*build)(fragment_shader_test::Fixture&)) {
    fragment_shader_test::Fixture f;
    build(f);
    TavroNativeGame::TavroPicaGeneratedFragmentShader shader;
    std::string error;
    EXPECT_TRUE(TavroNativeGame::GenerateTavroPicaFragmentShader(*f.packet, f.state, shader, &error,
                                                                 TavroNativeGame::TavroPicaShaderBuildPurpose::LiveDraw,
                                                                 TavroNativeGame::TavroPicaTevMode::Specialized))
        << error;
    return shader.source;
}

void Unlit(fragment_shader_test::Fixture& f) {
    f.EnableUnit(0);
    f.PassThrough(3);
}

// Sets up lighting with a single light, number 0.
void Lit(fragment_shader_test::Fixture& f) {
    namespace Lighting = Fast::Tavro::PicaLightingRegister;
    f.PassThrough(1);
    f.Reg(Lighting::kEnable) = 1;
    // Leaves bit 0 as the one clear bit; light 0 is the light configured below.
    f.Reg(Lighting::kDisable) = 0xFFFFFFFEu;
    // Clears bit 16 and sets bits 8 to 15: 0xFF7B0000 becomes 0xFF7A0000, and the result is
    // 0xFF7AFF00.
    f.Reg(Lighting::kConfig1) = (0xFF7B0000u & ~(1u << 16)) | 0x0000FF00u;
    f.Reg(Lighting::Light(0, Lighting::kLightConfig)) = 1;
    f.AttachLightingLuts();
}

// The body at its hook offset, the declarations before main, as the instrumentation variant places them.
std::string Splice(const std::string& source, const PicaShaderHookLayout& hooks, const PicaToonInstrumentation& toon) {
    const std::uint64_t offset =
        toon.hook_offset == kPicaToonLightingHook ? hooks.lighting_offset : hooks.depth_line_offset;
    std::string text = source;
    // The body goes in first because its hook lies behind the start of main. With main at 100 and
    // the hook at 400, inserting 50 bytes of declarations first would move the hook to 450 and put
    // the body in the wrong place.
    text.insert(offset, toon.body);
    text.insert(hooks.main_offset, toon.declarations);
    return text;
}

// Compiles each of three programs with constant and uniform parameters and with default and custom
// styles, 12 spliced shaders in all. The standalone builder then has to accept the same programs
// and produce one valid shader for each.
TEST(PicaToonGlsl, DeclarationsCompileSplicedIntoGeneratedPrograms) {
    constexpr PicaToonDrawInfo kDraw{1, 1, 1, 0, 0xF};
    ToonStyleSettings custom;
    custom.CustomLightBands = true;
    custom.LightBands = 6;
    custom.BandSoftness = 0.0f;
    const std::string lit = Generate(Lit);
    std::string material = lit;
    const std::string lighting_marker = "    // TAVRO_PICA_LIGHTING_EXTENSION_POINT";
    // Fatal on purpose: replace() throws when it is given npos.
    ASSERT_NE(material.find(lighting_marker), std::string::npos);
    // Turns the lighting marker into the material one, which gives a third program that differs
    // from the lit one in nothing but the hook it offers. The expected material_point of 1 rests
    // on this.
    material.replace(material.find(lighting_marker), lighting_marker.size(), "    // TAVRO_PICA_MATERIAL_TOON_POINT");
    const struct {
        const char* name;
        std::string source;
        std::uint8_t material_point;
    } programs[] = {{"unlit", Generate(Unlit), 0}, {"lit", lit, 0}, {"lit with the toon point", material, 1}};
    for (const auto& program : programs) {
        // Analysed after the marker was replaced, so the offsets fit the text that is spliced.
        const PicaShaderHookLayout hooks = AnalyzePicaFragmentShaderHooks(program.source);
        for (const bool uniform_driven : {false, true}) {
            for (const ToonStyleSettings& style : {ToonStyleSettings{}, custom}) {
                SCOPED_TRACE(std::string(program.name) + (uniform_driven ? ", uniform" : ", constant"));
                const auto toon =
                    BuildPicaToonInstrumentation(1, kDraw, ToonMode::PicaMaterial, style, hooks, uniform_driven);
                // Zero means the draw is eligible. Any other value ends the test here, since there
                // would be no body worth splicing.
                ASSERT_EQ(toon.eligibility, 0u);
                EXPECT_EQ(toon.material_point, program.material_point);
                ExpectCompiles(Splice(program.source, hooks, toon), GlslStage::Fragment);
            }
        }
        const auto standalone =
            BuildPicaToonShaderVariant(program.source, 1, kDraw, ToonMode::PicaMaterial, ToonStyleSettings{});
        ASSERT_EQ(standalone.eligibility, 0u) << program.name;
        EXPECT_EQ(standalone.material_point, program.material_point) << program.name;
        ExpectCompiles(standalone.source, GlslStage::Fragment);
    }
}

TEST(ToonOutlineGlsl, FragmentLibraryCompilesWithTheSamplingFunctions) {
    // The four sampling functions stand before the library because GLSL requires a function to be
    // declared before it is called. main calls both edge functions, so their parameter lists are
    // checked too.
    const std::string shader = R"(#version 450
layout(set = 0, binding = 0) uniform sampler2D scene_depth;
layout(set = 0, binding = 1) uniform sampler2D normal_guide;
layout(set = 0, binding = 2) uniform sampler2D geometry_guide;
layout(set = 0, binding = 3) uniform sampler2D transparent_depth_guide;
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 output_color;
vec4 tavro_outline_sample_geometry(vec2 at) { return texture(geometry_guide, at); }
float tavro_outline_sample_scene_depth(vec2 at) { return texture(scene_depth, at).r; }
vec4 tavro_outline_sample_normal(vec2 at) { return texture(normal_guide, at); }
float tavro_outline_sample_occlusion(vec2 at) { return texture(transparent_depth_guide, at).a; }
)" + ToonOutlineShaderLibrary() +
                               R"(
void main() {
    float edge = tavro_toon_outline_edge(uv, vec2(1.0 / 400.0, 1.0 / 240.0), 1.25, 1.0, 1.0, 1.0);
    output_color = vec4(vec3(edge), tavro_toon_outline_native_edge(uv, vec2(0.01), 1.0, 1.0, 0.0, 0.5));
}
)";
    ExpectCompiles(shader, GlslStage::Fragment);
}

TEST(ToonOutlineGlsl, ComputeLibraryCompilesOverTheCompositeResources) {
    // The composite's own header: its guides are fetched without a sampler.
    const std::string shader = R"(#version 450
#extension GL_EXT_samplerless_texture_functions : require
layout(local_size_x = 8, local_size_y = 8) in;
layout(set = 0, binding = 4) uniform texture2D normal_guide;
layout(set = 0, binding = 5) uniform texture2D depth_guide;
layout(set = 0, binding = 7, rgba16f) uniform writeonly image2D composite_output;
layout(set = 0, binding = 8) uniform sampler composite_sampler;
layout(set = 0, binding = 9) uniform texture2D transparent_depth_guide;
layout(set = 0, binding = 11) uniform utexture2D outline_geometry_guide;
)" + ToonOutlineComputeShaderLibrary() +
                               R"(
void main() {
    vec2 uv = (vec2(gl_GlobalInvocationID.xy) + 0.5) / vec2(imageSize(composite_output));
    float edge = tavro_toon_outline_edge(uv, 1.0 / vec2(imageSize(composite_output)), 1.0, 1.0, 1.0, 1.0);
    uint bits = pica_geometry_encode_normal(pica_geometry_face_normal(vec3(0.0, 0.0, 1.0), vec3(1.0, 0.0, 0.0),
                                                                      vec3(0.0, 1.0, 0.0)));
    imageStore(composite_output, ivec2(gl_GlobalInvocationID.xy),
               vec4(tavro_outline_srgb_to_linear(vec3(edge)), float(bits)));
}
)";
    // No sampling functions are declared above, unlike in the fragment test: the compute library
    // has to bring its own and work from the resources named in the header. main also calls the
    // normal encoder and the sRGB conversion, which pins their signatures.
    ExpectCompiles(shader, GlslStage::Compute);
}

TEST(SpatialAaGlsl, CompilesWithTheScanoutStubs) {
    // The library reaches its input through the scanout block and the two functions declared
    // before it, so renaming one of those breaks this shader. The colour conversion is a plain
    // power curve, which is enough for compiling.
    const std::string shader = R"(#version 450
layout(set = 0, binding = 0) uniform sampler2D physical_scanout;
layout(push_constant) uniform ScanoutState {
    vec2 inverse_size;
    uint input_linear;
} scanout;
layout(location = 0) in vec2 output_uv;
layout(location = 0) out vec4 output_color;
vec3 tavro_linear_to_srgb(vec3 c) { return pow(max(c, vec3(0.0)), vec3(1.0 / 2.4)); }
vec4 tavro_compose_at(vec2 uv) { return texture(physical_scanout, uv); }
)" + BuildSpatialAaShaderLibrary() +
                               R"(
void main() {
    output_color = tavro_fxaa(output_uv, tavro_compose_at(output_uv));
}
)";
    ExpectCompiles(shader, GlslStage::Fragment);
}

class ToonGpuTest : public ::testing::Test {
protected:
    // Runs after each test while the context is still alive, so a shader that gives the right
    // numbers but triggers validation messages still fails.
    void TearDown() override { context_.ExpectNoValidationMessages(); }

    tavro_test::VulkanTestContext context_;
    // Declared after the context because it is built from it; members are destroyed in reverse
    // order, so the runner goes first.
    tavro_test::GpuShaderRunner runner_{context_};
};

// Runs modes 0 to 5 in one dispatch and compares each with ResolveReflectionDebugColor. Mode 5
// lies past the last defined one, so the fallback to black is compared as well.
TEST_F(ToonGpuTest, ReflectionDebugColorsMatchTheCpu) {
    const std::string shader =
        "#version 450\nlayout(local_size_x = 1) in;\n"
        "layout(set = 0, binding = 0, std430) buffer Inputs { vec4 material; vec4 reflection; } inputs;\n"
        "layout(set = 0, binding = 1, std430) buffer Outputs { vec4 colors[6]; } outputs;\n" +
        ReflectionDebugShaderLibrary() +
        "void main() {\n"
        "    for (uint mode = 0u; mode < 6u; ++mode) {\n"
        "        outputs.colors[mode] = vec4(tavro_reflection_debug_color(mode, inputs.material, "
        "inputs.reflection), 1.0);\n"
        "    }\n}\n";
    const std::array<std::array<float, 4>, 2> materials{{{0.9f, 0.35f, 0.5f, 0.0f}, {0.0f, 1.0f, 0.25f, 0.75f}}};
    const std::array<std::array<float, 4>, 2> reflections{{{0.1f, 0.2f, 0.3f, 0.6f}, {1.0f, 0.5f, 0.0f, 0.125f}}};
    for (std::size_t c = 0; c < materials.size(); ++c) {
        std::vector<GpuBufferBinding> bindings(2);
        // Two vec4 values of 16 bytes each: the material at offset 0 and the reflection at 16, as
        // std430 lays them out.
        bindings[0].bytes.resize(32);
        std::memcpy(bindings[0].bytes.data(), materials[c].data(), 16);
        std::memcpy(bindings[0].bytes.data() + 16, reflections[c].data(), 16);
        // Four bytes of 0xFF read as a NaN, which equals nothing. A colour the shader fails to
        // write therefore cannot pass by accident.
        bindings[1].bytes.assign(6 * 16, 0xFF);
        runner_.RunCompute(shader, bindings, 1);
        for (std::uint32_t mode = 0; mode < 6; ++mode) {
            std::array<float, 4> gpu{};
            std::memcpy(gpu.data(), bindings[1].bytes.data() + 16 * mode, 16);
            const auto cpu = ResolveReflectionDebugColor(mode, materials[c], reflections[c]);
            // Exact equality works because the modes pick and copy channels without arithmetic
            // that could round differently on the GPU.
            EXPECT_EQ((std::array<float, 3>{gpu[0], gpu[1], gpu[2]}), cpu) << "case " << c << ", mode " << mode;
        }
    }
}

// The outline over analytic guides: the depth steps from 0.2 to 0.6 at x = 0.5 on a flat surface.
TEST_F(ToonGpuTest, OutlineEdgeCases) {
    // The sampling stubs receive just a coordinate, so main puts the current case in the global
    // tavro_case before each call. The loop length comes from the size of the edges buffer, which
    // must hold one float per case.
    const std::string shader = R"(#version 450
layout(local_size_x = 1) in;
struct OutlineCase {
    vec4 position;  // uv, depth and normal sensitivity
    vec4 guides;    // transparent occlusion, normal-guide alpha, 1 when the geometry guide has normals,
                    // 1 when the normal guide holds no normal
};
layout(set = 0, binding = 0, std430) buffer Cases { OutlineCase cases[]; } cases;
layout(set = 0, binding = 1, std430) buffer Edges { float edges[]; } edges;
OutlineCase tavro_case;
float tavro_case_depth(vec2 at) { return at.x < 0.5 ? 0.2 : 0.6; }
vec4 tavro_outline_sample_geometry(vec2 at) { return vec4(0.0, 0.0, tavro_case.guides.z, tavro_case_depth(at)); }
float tavro_outline_sample_scene_depth(vec2 at) { return tavro_case_depth(at); }
vec4 tavro_outline_sample_normal(vec2 at) {
    return vec4(0.5, 0.5, tavro_case.guides.w != 0.0 ? 0.5 : 1.0, tavro_case.guides.y);
}
float tavro_outline_sample_occlusion(vec2 at) { return tavro_case.guides.x; }
)" + ToonOutlineShaderLibrary() +
                               R"(
void main() {
    for (int i = 0; i < edges.edges.length(); ++i) {
        tavro_case = cases.cases[i];
        edges.edges[i] = tavro_toon_outline_edge(tavro_case.position.xy, vec2(0.01), 1.0, tavro_case.position.z,
                                                 tavro_case.position.w, 1.0);
    }
}
)";
    // About 0.251, lower than the 0.4 of the uncovered centre, yet it draws an edge when the
    // geometry guide has normals. The alpha is thus not a simple threshold: this particular value
    // marks a surface of its own kind.
    constexpr float kExtension = 64.0f / 255.0f;
    // The first two values are the uv. With a step of 0.01, the centre at x = 0.495 has its right
    // neighbour at 0.505, across the change from 0.2 to 0.6, while 0.25 sees 0.2 on both sides. An
    // occlusion of 0.9 exceeds both depths and hides the edge; 0.5 exceeds just the 0.2 and leaves
    // it. A plain comparison with the centre's 0.2 could not tell those two apart.
    const struct {
        const char* name;
        std::array<float, 8> values;
        float expected;
    } cases[] = {
        {"flat surface", {0.25f, 0.5f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f}, 0.0f},
        {"depth step", {0.495f, 0.5f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f}, 1.0f},
        {"both sensitivities off", {0.495f, 0.5f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f}, 0.0f},
        {"normals only on a flat surface", {0.495f, 0.5f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f}, 0.0f},
        {"behind a transparent surface", {0.495f, 0.5f, 1.0f, 1.0f, 0.9f, 1.0f, 1.0f, 0.0f}, 0.0f},
        {"in front of a transparent surface", {0.495f, 0.5f, 1.0f, 1.0f, 0.5f, 1.0f, 1.0f, 0.0f}, 1.0f},
        {"uncovered centre", {0.495f, 0.5f, 1.0f, 1.0f, 0.0f, 0.4f, 1.0f, 0.0f}, 0.0f},
        {"extension geometry edge", {0.495f, 0.5f, 1.0f, 1.0f, 0.0f, kExtension, 1.0f, 0.0f}, 1.0f},
        {"extension without geometry normals", {0.495f, 0.5f, 1.0f, 1.0f, 0.0f, kExtension, 0.0f, 0.0f}, 0.0f},
        // A draw that gives no normal bends nowhere; its depth still draws edges.
        {"no normal, normals only", {0.25f, 0.5f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f}, 0.0f},
        {"no normal, depth step", {0.495f, 0.5f, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f}, 1.0f},
    };
    std::vector<GpuBufferBinding> bindings(2);
    for (const auto& c : cases) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.values.data());
        // Eight floats fill one OutlineCase of two vec4, so the cases follow each other without
        // padding, in the order in which the results are read back.
        bindings[0].bytes.insert(bindings[0].bytes.end(), bytes, bytes + sizeof(c.values));
    }
    bindings[1].bytes.assign(std::size(cases) * sizeof(float), 0xFF);
    runner_.RunCompute(shader, bindings, 1);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        float edge = 0.0f;
        std::memcpy(&edge, bindings[1].bytes.data() + i * sizeof(float), sizeof(float));
        // An edge left at its 0xFF fill is a NaN and fails this comparison as well.
        EXPECT_NEAR(edge, cases[i].expected, 1e-6) << cases[i].name;
    }
}

// The filter over a 100 x 100 image: black below a shallow stair-stepped edge, white above it.
TEST_F(ToonGpuTest, SpatialAaKeepsFlatAreasAndSoftensEdges) {
    // A texel is black when y < x / 8 + 30, so the edge climbs one row every eight texels. The
    // points are texel centres: (80, 10) is far inside the black with a limit of 40, (10, 90) far
    // inside the white with 31.25. (35, 34) is just black with 34.375, and the texel at y = 35
    // next to it is white. Black and white stay 0 and 1 under the power curve, so the stub does
    // not disturb the luma.
    const std::string shader = R"(#version 450
layout(local_size_x = 1) in;
layout(set = 0, binding = 0, std430) buffer Results { vec4 results[3]; } results;
struct ScanoutStub {
    vec2 inverse_size;
    uint input_linear;
};
ScanoutStub scanout = ScanoutStub(vec2(0.01), 1u);
vec3 tavro_linear_to_srgb(vec3 c) { return pow(max(c, vec3(0.0)), vec3(1.0 / 2.4)); }
vec4 tavro_compose_at(vec2 uv) {
    vec2 texel = floor(uv * 100.0);
    return texel.y < texel.x * 0.125 + 30.0 ? vec4(0.0, 0.0, 0.0, 0.25) : vec4(1.0, 1.0, 1.0, 0.75);
}
)" + BuildSpatialAaShaderLibrary() +
                               R"(
void main() {
    const vec2 points[3] = vec2[3](vec2(0.805, 0.105), vec2(0.105, 0.905), vec2(0.355, 0.345));
    for (int i = 0; i < 3; ++i) {
        results.results[i] = tavro_fxaa(points[i], tavro_compose_at(points[i]));
    }
}
)";
    std::vector<GpuBufferBinding> bindings(1);
    bindings[0].bytes.assign(3 * 16, 0xFF);
    runner_.RunCompute(shader, bindings, 1);
    std::array<std::array<float, 4>, 3> results{};
    std::memcpy(results.data(), bindings[0].bytes.data(), sizeof(results));
    // Flat areas must come back bit for bit, alpha included. Any blending at all would show here.
    EXPECT_EQ(results[0], (std::array<float, 4>{0.0f, 0.0f, 0.0f, 0.25f}));
    EXPECT_EQ(results[1], (std::array<float, 4>{1.0f, 1.0f, 1.0f, 0.75f}));
    // On the edge the search runs eight texels along it: one of the four outer samples is white, the
    // inner pair black, and the outer blend stays within the local luma range. The alpha is kept.
    EXPECT_FLOAT_EQ(results[2][0], 0.25f);
    EXPECT_EQ(results[2][3], 0.25f);
}

// The band shaping itself: hard steps without softness, and custom levels reached between thresholds.
TEST_F(ToonGpuTest, BandLuminance) {
    ToonStyleSettings style;
    style.LightBands = 3;
    style.BandSoftness = 0.0f;
    // Copied after the band count and softness are set, so the custom style also has three hard
    // bands.
    ToonStyleSettings custom = style;
    custom.CustomLightBands = true;
    // With three bands the levels in use are 0.1, 0.5 and 0.9, switching at 0.3 and 0.7. The other
    // entries do not show: 0.99 still gives 0.9.
    custom.LightBandLevels = {0.1f, 0.5f, 0.9f, 1.0f, 1.0f, 1.0f};
    custom.LightBandThresholds = {0.3f, 0.7f, 1.0f, 1.0f, 1.0f};
    const std::array<float, 6> guides{0.0f, 0.2f, 0.26f, 0.5f, 0.74f, 0.99f};
    // For the even bands, 0.26 doubles to 0.52, past the middle of the first band, and gives 1 /
    // 2. 0.74 doubles to 1.48, short of the next middle, and stays at 0.5, while 0.99 doubles to
    // 1.98 and reaches 1.
    const struct {
        const ToonStyleSettings& style;
        std::array<float, 6> expected;
    } cases[] = {
        // Two steps: floor(g * 2) plus a step at the middle of each band, over 2.
        {style, {0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 1.0f}},
        {custom, {0.1f, 0.1f, 0.1f, 0.5f, 0.9f, 0.9f}},
    };
    for (const auto& c : cases) {
        const std::string declarations = PicaToonDetail::Declarations(c.style, true, false);
        // The application functions read program inputs; the library and the parameters stand alone.
        const std::string library = declarations.substr(0, declarations.find("vec3 tavro_toon_rotate_z"));
        const std::string shader =
            "#version 450\nlayout(local_size_x = 1) in;\n"
            "layout(set = 0, binding = 0, std430) buffer Values { float values[6]; } values;\n" +
            library +
            "void main() {\n"
            "    for (int i = 0; i < 6; ++i) {\n"
            "        values.values[i] = tavro_toon_band_luminance(values.values[i], "
            "tavro_toon_parameters());\n"
            "    }\n}\n";
        std::vector<GpuBufferBinding> bindings(1);
        // One buffer serves as input and output: each element is read once and then overwritten
        // with its result. std430 packs the floats at 4 bytes each, so it matches the CPU array of
        // 24 bytes.
        bindings[0].bytes.resize(sizeof(guides));
        std::memcpy(bindings[0].bytes.data(), guides.data(), sizeof(guides));
        runner_.RunCompute(shader, bindings, 1);
        std::array<float, 6> result{};
        std::memcpy(result.data(), bindings[0].bytes.data(), sizeof(result));
        for (std::size_t i = 0; i < guides.size(); ++i) {
            EXPECT_NEAR(result[i], c.expected[i], 1e-6) << "guide " << guides[i];
        }
    }
}

}  // namespace
