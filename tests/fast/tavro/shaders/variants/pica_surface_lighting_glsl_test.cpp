// The surface lighting texts compile inside generated fragment programs, their block matches the CPU
// image byte for byte, and on the GPU they leave, relight or mark the primary colour as intended.

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fast/tavro/shaders/variants/pica_surface_lighting_library.h"
#include "fast/tavro/shaders/variants/pica_surface_lighting_uniforms.h"
#include "fragment_shader_fixtures.h"
#include "generated_fragment_support.h"
#include "spirv_disassembly_support.h"
#include "surface_lighting_test_support.h"
#include "tavro_native/pica/shader_state/pica_lighting_registers.h"
#include "tavro_native/shader/fragment/tavro_pica_fragment_shader_generator.h"
#include "tavro_test/glsl_compiler.h"
#include "tavro_test/gpu_shader_runner.h"
#include "tavro_test/temp_dir.h"
#include "tavro_test/vulkan_test_context.h"

namespace Fast::Renderer3ds {
namespace {

using surface_test::RunCommand;
using tavro_test::GlslStage;
using tavro_test::GpuBufferBinding;

std::string SurfaceGenerate(const std::function<void(fragment_shader_test::Fixture&)>& build) {
    return fragment_shader_test::GenerateFragment(build);
}

// The primary colour straight through every combiner stage.
void Primary(fragment_shader_test::Fixture& f) { f.PassThrough(0); }

// Makes the generated program contain a texture fetch, so the spliced texts are also compiled next
// to sampling code.
void SurfaceTextured(fragment_shader_test::Fixture& f) {
    f.EnableUnit(0);
    f.PassThrough(3);
}

// Makes the generator emit fragment lighting with one light and its lookup tables, giving the
// compile test a much fuller program in which the spliced names must not clash.
void SurfaceLit(fragment_shader_test::Fixture& f) {
    namespace Lighting = Fast::Tavro::PicaLightingRegister;
    f.PassThrough(1);
    f.Reg(Lighting::kEnable) = 1;
    f.Reg(Lighting::kDisable) = 0xFFFFFFFEu;
    f.Reg(Lighting::kConfig1) = (0xFF7B0000u & ~(1u << 16)) | 0x0000FF00u;
    f.Reg(Lighting::Light(0, Lighting::kLightConfig)) = 1;
    f.AttachLightingLuts();
}

constexpr std::string_view kShadowStubs =
    "vec3 pica_surface_shadow(int slot) { return vec3(1.0); }\n"
    "float pica_point_shadow(float slot, vec3 light_to_fragment, float radius) { return 1.0; }\n"
    "layout(location=1) out vec4 pica_material_guide;\n";

// Lets a test leave out one piece of the splice, so an effect can be traced to the piece that
// causes it.
struct Splices {
    bool body = true;
    bool water_shading = true;
    bool marker = true;
};

// Declarations before main, the body after the rounded primary colour, the water shading before the
// final colour and, after a material guide write, the marker; as the instrumentation variant places them.
std::string SurfaceSplice(std::string text, Splices splices = {}) {
    const std::size_t main = text.find("void main() {");
    // Steps past the end of the line that declares the rounded colour, so the body starts on a
    // line of its own with that variable in scope.
    const std::size_t rounded = text.find('\n', text.find("vec4 rounded_primary_color")) + 1;
    // Searches from the back, because the water shading has to come before the last write of the
    // colour, after all combiner work.
    const std::size_t color = text.rfind("\n    pica_color = ");
    // The last brace of the text closes main, so text inserted here runs at the very end of the
    // program.
    const std::size_t end = text.rfind('}');
    EXPECT_NE(main, std::string::npos);
    EXPECT_NE(color, std::string::npos);
    EXPECT_LT(rounded, color);
    // Gives the guide four known values. The marker is appended after this write so that it can
    // override them for water.
    std::string guide = "\n    pica_material_guide = vec4(0.25, 0.5, 0.75, 0.5);";
    if (splices.marker) guide += PicaSurfaceLightingWaterMarker();
    // The insertions run from the back of the text to the front. All positions were found
    // beforehand, and an insertion shifts only what lies behind it, so the earlier positions stay
    // valid.
    text.insert(end, guide + "\n");
    if (splices.water_shading) text.insert(color, PicaSurfaceLightingWaterShading());
    if (splices.body) text.insert(rounded, PicaSurfaceLightingBody());
    text.insert(main, std::string(PicaSurfaceLightingDeclarations()) + std::string(kShadowStubs));
    return text;
}

using spirv_test::Disassemble;
using spirv_test::MemberOffsets;

// Two checks on the same texts: they compile in three kinds of generated program, and the offsets
// in the compiled block equal those of the C++ struct. The struct is copied to the GPU as raw
// bytes, so a member that moves on one side only would be read as another one.
TEST(PicaSurfaceLightingGlsl, TextsCompileInGeneratedProgramsAndTheBlockMatchesTheImage) {
    for (const auto& [name, build] : std::map<std::string, std::function<void(fragment_shader_test::Fixture&)>>{
             {"primary", Primary}, {"textured", SurfaceTextured}, {"fragment-lit", SurfaceLit}}) {
        SCOPED_TRACE(name);
        const std::string program = SurfaceSplice(SurfaceGenerate(build));
        const auto verdict = tavro_test::RunGlslangValidator(program, GlslStage::Fragment);
        ASSERT_EQ(verdict.exit_code, 0) << verdict.output << "\n" << program;
    }
    // One program is enough for the layout, because the declarations spliced into each program are
    // the same.
    const auto words = tavro_test::CompileGlsl(SurfaceSplice(SurfaceGenerate(Primary)), GlslStage::Fragment, "surface");
    const std::string disassembly = Disassemble(words);
    using U = PicaSurfaceLightingUniforms;
    // Maps a member's index in the GLSL block to its C++ offset, so adding or reordering a member
    // means changing the struct, the GLSL text and this table together.
    const std::map<int, std::size_t> expected{
        {0, offsetof(U, material_diffuse)},        {1, offsetof(U, material_ambient)},
        {2, offsetof(U, resolved_ambient)},        {3, offsetof(U, control)},
        {4, offsetof(U, view_to_world_linear)},    {5, offsetof(U, lights)},
        {6, offsetof(U, environment_parameters)},  {7, offsetof(U, environment_ambient)},
        {8, offsetof(U, environment_directions)},  {9, offsetof(U, environment_colors)},
        {10, offsetof(U, scene_directions)},       {11, offsetof(U, scene_directional_colors)},
        {12, offsetof(U, scene_points)},           {13, offsetof(U, gi_sources)},
        {14, offsetof(U, point_shadow)},           {15, offsetof(U, point_shadow_atlas)},
        {16, offsetof(U, placed_lights)},          {17, offsetof(U, water_view_translation)},
        {18, offsetof(U, water_footprints)},       {19, offsetof(U, water_heights)},
        {20, offsetof(U, water_optics)},           {21, offsetof(U, water_ripples)},
        {22, offsetof(U, water_flow)},             {23, offsetof(U, water_rings)},
        {24, offsetof(U, rim)},                    {25, offsetof(U, rim_color)},
        {26, offsetof(U, rim_direction)},          {27, offsetof(U, baked_reference_up)},
        {28, offsetof(U, baked_reference_key)},
    };
    EXPECT_EQ(MemberOffsets(disassembly, "PicaSurfaceLighting"), expected);
    // The comparison above would also pass if both sides moved together; these fixed numbers would
    // not. From 416, 32 scene points of 32 bytes end at 1440, and 48 more bytes lead to 1488.
    // There, 16 placed lights of 64 bytes and 400 bytes of water members lead to 2912.
    EXPECT_EQ(expected.at(12), 416u);
    EXPECT_EQ(expected.at(16), 1488u);
    EXPECT_EQ(expected.at(24), 2912u);
    // Offsets inside the array elements, which the table of block members does not cover. Three
    // vectors make 48 bytes here, and four make 64 for a placed light.
    EXPECT_EQ(MemberOffsets(disassembly, "PicaSurfaceLight"),
              (std::map<int, std::size_t>{{0, 0}, {1, 16}, {2, 32}}));
    EXPECT_EQ(MemberOffsets(disassembly, "PicaPlacedLight"),
              (std::map<int, std::size_t>{{0, 0}, {1, 16}, {2, 32}, {3, 48}}));
    // The block's size: the last member's offset plus its 16 bytes.
    EXPECT_EQ(expected.at(28) + 16, sizeof(U));
    // A read-only storage block, which the software device does not inline as it does uniform blocks.
    EXPECT_NE(disassembly.find("OpTypePointer StorageBuffer %PicaSurfaceLighting"), std::string::npos);
    EXPECT_NE(disassembly.find("OpMemberDecorate %PicaSurfaceLighting 12 NonWritable"), std::string::npos);
}

// Draws the program over a 4 x 4 target. The vertex stage gives every fragment the primary colour, the
// normal and tint, and a view vector of a horizontal world plane 5 below the camera (identity view).
class PicaSurfaceLightingGpu : public ::testing::Test {
protected:
    // Runs after each test, so a draw with correct pixels still fails if the Vulkan validation
    // layers complained.
    void TearDown() override { context_.ExpectNoValidationMessages(); }

    // Draws one fragment program and returns one float vector per render target: index 0 is the
    // colour, index 1 the material guide. Pass surface_outputs as false for a program without the
    // splice, whose inputs do not include the surface varyings.
    std::vector<std::vector<float>> Run(const std::string& fragment, const PicaSurfaceLightingUniforms& block,
                                        const std::array<float, 4>& primary, const std::array<float, 3>& normal,
                                        bool surface_outputs = true) {
        const std::string vertex = surface_test::VertexGlsl(primary, normal, 0.0f, surface_outputs);
        // The position in the vector is the binding number, and the lighting block sits at 16, so
        // 17 entries are needed. Those not set up below keep 16 zero bytes as filler.
        std::vector<GpuBufferBinding> bindings(17);
        for (auto& binding : bindings) binding.bytes.assign(16, 0);
        for (int unit = 1; unit <= 3; ++unit) {
            bindings[unit].kind = GpuBufferBinding::Kind::CombinedImageSampler;
            // One white texel per texture unit, so a sample would not tint the result.
            bindings[unit].bytes.assign(4, 0xFF);
        }
        // The generated program's own uniforms are all zero; the surface lighting does not read
        // its values from here.
        bindings[4].kind = GpuBufferBinding::Kind::Uniform;
        bindings[4].bytes.assign(4096, 0);
        bindings[16].kind = GpuBufferBinding::Kind::Storage;
        // Sized from the struct and filled by a plain copy, which is valid only while the offsets
        // checked in the layout test agree.
        bindings[16].bytes.resize(sizeof(block));
        std::memcpy(bindings[16].bytes.data(), &block, sizeof(block));
        return runner_.RunFragment(fragment, bindings, 4, 4, 2, vertex);
    }

    // Declared before the runner because members are initialised in declaration order and the
    // runner is built from the context.
    tavro_test::VulkanTestContext context_;
    tavro_test::GpuShaderRunner runner_{context_};
};

// Targets are flat with four floats per pixel, so a 4 x 4 target has indices 0 to 15.
std::array<float, 4> Pixel(const std::vector<float>& target, std::size_t index) {
    return {target[4 * index], target[4 * index + 1], target[4 * index + 2], target[4 * index + 3]};
}

// These are whole 8-bit levels, 51, 102 and 153 of 255, so rounding the primary colour does not
// shift them and results can be compared exactly.
constexpr std::array<float, 4> kPrimary{0.2f, 0.4f, 0.6f, 1.0f};

TEST_F(PicaSurfaceLightingGpu, EverythingOffLeavesTheRoundedPrimaryColour) {
    const std::string plain = SurfaceGenerate(Primary);
    PicaSurfaceLightingUniforms block{};
    block.rim = {1, 2, 1, 1};  // rim terms alone do not switch the relighting on
    // The reference is the same generated program without any splice, so the comparison does not
    // depend on how the generator rounds or combines.
    const auto reference = Run(plain, block, kPrimary, {0, 0, 1}, false);
    const auto spliced = Run(SurfaceSplice(plain), block, kPrimary, {0, 0, 1});
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(Pixel(spliced[0], i), Pixel(reference[0], i)) << i;
}

TEST_F(PicaSurfaceLightingGpu, OneDirectionalLightAlongTheNormalMatchesTheFormula) {
    PicaSurfaceLightingUniforms block{};
    // The first control value switches the relighting on; the three counts that follow are zero,
    // so no scene or placed light takes part.
    block.control = {1, 0, 0, 0};
    block.material_diffuse = {0.8f, 0.6f, 1.0f, 1.0f};
    block.resolved_ambient = {0.1f, 0.2f, 0.05f, 0.0f};
    // The values the builder writes when the environment is off: full native ambient and no
    // environment light.
    block.environment_parameters = {0, 1, 0, 0};
    // The direction equals the normal, so the cosine is 1 and the light counts in full.
    block.lights[0].direction_enabled = {0, 0, 1, 1};
    block.lights[0].diffuse = {0.5f, 0.4f, 0.3f, 0};
    block.view_to_world_linear = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
    const auto out = Run(SurfaceSplice(SurfaceGenerate(Primary)), block, kPrimary, {0, 0, 1});
    std::istringstream expected(RunCommand(std::string(TAVRO_PYTHON3) + " " + VARIANTS_TEST_DIR +
                                           "/surface_lighting_reference.py 0.8 0.6 1.0 0.5 0.4 0.3 0.1 0.2 0.05 "
                                           "1 1 1 0 0 1 0 0 1"));
    std::array<float, 3> rgb{};
    expected >> rgb[0] >> rgb[1] >> rgb[2];
    // The stream fails if the script printed fewer than three numbers, which tells a missing
    // reference apart from a wrong colour.
    ASSERT_TRUE(expected) << "no reference";
    for (std::size_t i = 0; i < 16; ++i) {
        const auto pixel = Pixel(out[0], i);
        // Exact equality works only because the script is expected to produce the same rounded
        // value as the shader.
        EXPECT_EQ((std::array<float, 3>{pixel[0], pixel[1], pixel[2]}), rgb) << i;
    }
}

// Under the scene environment the light that reaches a face lights its material in linear light: a face
// only the ambient reaches keeps that share of its colour's light, not of its encoded value.
struct EnvironmentCase {
    const char* name;
    std::array<float, 3> material;
    float ambient;  // the environment's resolved ambient, as a share of the material
    float key;      // the key light's intensity (white)
    std::array<float, 3> toward_key;
};

// In the first case the key is at a right angle to the normal, so its intensity of 1 adds nothing
// and only the ambient remains. In the third, ambient 0.6 and key 1 add up to 1.6 times the
// material, which must be limited. The last has a green of 0, which no amount of light may raise.
const std::array<EnvironmentCase, 4> kEnvironmentCases{{
    {"ambient only, the box's gains", {181.0f / 255, 82.0f / 255, 49.0f / 255}, 0.15f, 1.0f, {1, 0, 0}},
    {"ambient and a key along the normal", {0.8f, 0.6f, 0.3f}, 0.1f, 0.5f, {0, 0, 1}},
    {"more light than the colour holds", {0.8f, 0.6f, 0.3f}, 0.6f, 1.0f, {0, 0, 1}},
    {"a channel without colour", {0.5f, 0.0f, 0.2f}, 0.3f, 0.0f, {0, 0, 1}},
}};

TEST_F(PicaSurfaceLightingGpu, TheEnvironmentsLightsLightTheMaterialInLinearLight) {
    const std::string program = SurfaceSplice(SurfaceGenerate(Primary));
    for (const EnvironmentCase& c : kEnvironmentCases) {
        SCOPED_TRACE(c.name);
        PicaSurfaceLightingUniforms block{};
        block.control = {1, 0, 0, 0};
        block.material_diffuse = {c.material[0], c.material[1], c.material[2], 1.0f};
        block.material_ambient = block.material_diffuse;
        // The block carries the ambient already multiplied by the material, for example 0.15 * 181
        // / 255, about 0.106. The script gets the bare share instead.
        block.resolved_ambient = {c.ambient * c.material[0], c.ambient * c.material[1], c.ambient * c.material[2], 0};
        // The last two values are 1, as the builder writes them for an enabled environment; this
        // selects the linear-light path.
        block.environment_parameters = {0, 1, 1, 1};
        block.environment_directions[0] = {c.toward_key[0], c.toward_key[1], c.toward_key[2], c.key};
        // The key is white, so its colour times the material is the material itself, and the
        // intensity stays apart in the direction's w.
        block.environment_colors[0] = {c.material[0], c.material[1], c.material[2], 0};
        block.view_to_world_linear = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
        const auto out = Run(program, block, kPrimary, {0, 0, 1});
        char arguments[256];
        // In order: material, ambient share per channel, white tint, key intensity, normal and
        // direction toward the key. Nine digits keep each float exact.
        std::snprintf(arguments, sizeof arguments, "%.9g %.9g %.9g %.9g %.9g %.9g 1 1 1 %.9g 0 0 1 %.9g %.9g %.9g",
                      c.material[0], c.material[1], c.material[2], c.ambient, c.ambient, c.ambient, c.key,
                      c.toward_key[0], c.toward_key[1], c.toward_key[2]);
        std::istringstream expected(RunCommand(std::string(TAVRO_PYTHON3) + " " + VARIANTS_TEST_DIR +
                                               "/environment_lighting_reference.py " + arguments));
        std::array<float, 3> rgb{};
        expected >> rgb[0] >> rgb[1] >> rgb[2];
        ASSERT_TRUE(expected) << "no reference";
        // The device's curves may round a level apart from the reference's.
        for (std::size_t i = 0; i < 16; ++i) {
            const auto pixel = Pixel(out[0], i);
            // Allows one 8-bit level of difference; the extra hundredth keeps a difference of
            // exactly one level from failing on float error.
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(pixel[k], rgb[k], 1.01f / 255.0f) << i << " channel " << k;
        }
    }
}

// Water fragments must keep the primary colour, be marked in the guide and be open to the water
// shading. The test draws them first without the shading, then with it, and finally turns the
// water off in the same block.
TEST_F(PicaSurfaceLightingGpu, WaterKeepsItsColourAndMarksTheMaterialGuide) {
    PicaSurfaceLightingUniforms block{};
    block.control = {1, 0, 0, 0};  // relighting would apply, but water skips it
    // With white material and full ambient, relighting would give a colour clearly different from
    // the primary one, so an unchanged result shows that it was skipped.
    block.material_diffuse = {1, 1, 1, 1};
    block.resolved_ambient = {1, 1, 1, 0};
    block.environment_parameters = {0, 1, 0, 0};
    block.view_to_world_linear = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
    block.water_view_translation = {0, 0, 0, 8};  // a whole-water draw
    block.water_optics = {0.02f, 0.08f, 0.6f, 1.0f};
    const std::string plain = SurfaceGenerate(Primary);
    const auto reference = Run(plain, PicaSurfaceLightingUniforms{}, kPrimary, {0, 0, 1}, false);
    // The shading is left out here so the primary colour can be seen untouched, while the marker
    // is still spliced in.
    const auto water = Run(SurfaceSplice(plain, {.water_shading = false}), block, kPrimary, {0, 0, 1});
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(Pixel(water[0], i), Pixel(reference[0], i)) << i;
        // The marker replaces the first three guide values by (0, 0, 1) and leaves the fourth at
        // the 0.5 written before it.
        EXPECT_EQ(Pixel(water[1], i), (std::array<float, 4>{0, 0, 1, 0.5f})) << i;
    }
    // The shading splice reaches water fragments (the magenta debug view), and not others.
    block.water_optics[3] = -1.0f;
    const auto shaded = Run(SurfaceSplice(plain), block, kPrimary, {0, 0, 1});
    // One pixel is enough, as the same shading runs for the whole target; index 5 lies inside the
    // 4 x 4 area, away from its border.
    EXPECT_EQ(Pixel(shaded[0], 5), (std::array<float, 4>{1, 0, 1, 1}));
    // Only the water flag is cleared and the debug value stays at -1, so the last checks show that
    // the debug view depends on the fragment being water.
    block.water_view_translation[3] = 0.0f;
    const auto dry = Run(SurfaceSplice(plain), block, kPrimary, {0, 0, 1});
    // All four values are those of the spliced guide write, so the marker did not act.
    EXPECT_EQ(Pixel(dry[1], 5), (std::array<float, 4>{0.25f, 0.5f, 0.75f, 0.5f}));
    EXPECT_NE(Pixel(dry[0], 5), (std::array<float, 4>{1, 0, 1, 1}));
}

}  // namespace
}  // namespace Fast::Renderer3ds
