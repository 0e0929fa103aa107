// The physically based texts compile after the surface lighting declarations, spliced into generated
// fragment programs as the instrumentation variant places them, and in the uber program's form.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fast/tavro/shaders/variants/pica_pbr_seam_shader_library.h"
#include "fast/tavro/shaders/variants/pica_pbr_shader.h"
#include "fast/tavro/shaders/variants/pica_pbr_shader_texts.h"
#include "fast/tavro/shaders/variants/pica_pbr_uber_shader.h"
#include "fast/tavro/shaders/variants/pica_pbr_uniforms.h"
#include "fast/tavro/shaders/variants/pica_surface_lighting_library.h"
#include "fast/tavro/shaders/variants/pica_surface_lighting_uniforms.h"
#include "fragment_shader_fixtures.h"
#include "generated_fragment_support.h"
#include "surface_lighting_test_support.h"
#include "tavro_native/pica/shader_state/pica_lighting_registers.h"
#include "tavro_test/glsl_compiler.h"
#include "tavro_test/spirv_in_process.h"
#include "tavro_test/gpu_shader_runner.h"
#include "tavro_test/vulkan_test_context.h"

namespace Fast::Renderer3ds {
namespace {

// The compiler's messages, empty when the fragment program compiles.
std::string CompileProblems(const std::string& program) {
    std::string problems;
    tavro_test::CompileGlslInProcess(program, tavro_test::GlslStage::Fragment, problems);
    return problems;
}

// What a generated fragment program gives the texts: its inputs, the lookup tables and the shadow.
constexpr std::string_view kProgramStand = "#version 450\n"
                                           "layout(location=6) in vec3 pica_view;\n"
                                           "vec4 pica_shadow_factor = vec4(1.0);\n"
                                           "float pica_lighting_lut_unsigned(int t, float p) { return p; }\n"
                                           "float pica_lighting_lut_signed(int t, float p) { return p; }\n";

// Both stubs return full light, so shadows never change a result here. They are kept apart from
// kProgramStand because Splice also puts them into generated programs, which already have a
// version line and inputs of their own.
constexpr std::string_view kStubs =
    "vec3 pica_surface_shadow(int slot) { return vec3(1.0); }\n"
    "float pica_point_shadow(float slot, vec3 light_to_fragment, float radius) { return 1.0; }\n";

TEST(PicaPbrGlsl, FunctionsCompileAfterTheSurfaceLightingDeclarations) {
    // The order of the pieces matters: GLSL needs a function or block declared before its first
    // use, so the stand, the lighting declarations and the stubs come before the material texts,
    // and main comes last. main calls the functions directly, so a changed signature shows up as a
    // compile message. Nothing is run.
    const std::string program =
        std::string(kProgramStand) + std::string(PicaSurfaceLightingDeclarations()) + std::string(kStubs) +
        std::string(PicaPbrMaterialBindings()) + std::string(PicaPbrFunctions()) + std::string(PicaPbrSpotFunction()) +
        "layout(location=0) out vec4 color;\n"
        "void main() {\n"
        "    vec3 t;\n"
        "    vec3 b;\n"
        "    vec2 uv = pica_view.xy;\n"
        "    bool valid = pbr_surface_frame(uv, pica_surface_normal, t, b);\n"
        "    vec2 relief = pbr_parallax_uv(uv, vec3(0.0, 0.0, 1.0), dFdx(uv), dFdy(uv), 0.5, 0.0);\n"
        "    vec3 n = pbr_surface_normal(relief, dFdx(uv), dFdy(uv), pica_surface_normal, t, b, valid);\n"
        "    vec3 d;\n"
        "    vec3 s;\n"
        "    pbr_ggx(n, vec3(0.0, 0.0, 1.0), vec3(0.0, 0.0, 1.0), vec3(1.0), vec3(0.04), 0.5, 0.0, false, d, s);\n"
        "    vec3 r = pbr_baked_brdf_reference(vec3(0.0, 0.0, 1.0), vec3(0.0, 0.0, 1.0), vec3(1.0), vec3(0.04), 0.5,\n"
        "                                      0.0, d, s);\n"
        "    float spot = pbr_native_spot(8, n, vec3(0.0, 0.0, 1.0), vec3(0.0, 0.0, 1.0), vec3(0.0, 0.0, -1.0), t, false);\n"
        "    color = vec4(pbr_linear_to_srgb(pbr_srgb_to_linear(d + s + r)), spot);\n"
        "}\n";
    ASSERT_EQ(CompileProblems(program), "") << program;
}

// Only unit 0 is described. The other units keep the layout's defaults, and the refusal test below
// relies on those defaults being unusable.
PicaShaderHookLayout UnitLayout(std::uint8_t coordinate, std::uint8_t mode) {
    PicaShaderHookLayout layout;
    layout.texture_coordinates[0] = {coordinate, mode};
    return layout;
}

TEST(PicaPbrShader, UnusableUnitsGiveNothing) {
    // The first option is the texture unit, and unit 3 is refused. The next two lines vary the
    // coordinate index, where 3 and 0xFF are refused, and the two after them vary the sampling
    // mode, where 0 and 3 are refused.
    EXPECT_FALSE(BuildPicaPbrShader(UnitLayout(0, 1), {3, 0, 0, 0}));
    EXPECT_FALSE(BuildPicaPbrShader(UnitLayout(3, 1), {0, 0, 0, 0}));
    EXPECT_FALSE(BuildPicaPbrShader(UnitLayout(0xFF, 1), {0, 0, 0, 0}));
    EXPECT_FALSE(BuildPicaPbrShader(UnitLayout(0, 0), {0, 0, 0, 0}));
    EXPECT_FALSE(BuildPicaPbrShader(UnitLayout(0, 3), {0, 0, 0, 0}));
    // Another unit's coordinates do not count.
    EXPECT_FALSE(BuildPicaPbrShader(UnitLayout(0, 1), {1, 0, 0, 0}));
    // The control case: the same layout with its own unit builds, so the refusals above come from
    // the one value each of them changes.
    EXPECT_TRUE(BuildPicaPbrShader(UnitLayout(0, 1), {0, 0, 0, 0}));
}

TEST(PicaPbrShader, CoordinatesFollowTheUnitsSamplingMode) {
    PicaShaderHookLayout layout;
    // Unit 2 reads coordinate 1 here, so the generated names must follow the coordinate index and
    // not the unit number. A mix-up of the two would produce pica_texcoord2 and fail the searches
    // below.
    layout.texture_coordinates[2] = {1, 1};
    const auto direct = BuildPicaPbrShader(layout, {2, 0, 0, 0});
    ASSERT_TRUE(direct);
    // The native coordinate is saved before the name is redeclared, while it still means the
    // program's own value. The maps use a flipped v: a native y of 0.25 gives a pbr_native_uv.y of
    // 0.75.
    EXPECT_NE(direct->prelude.find("    vec2 pbr_native_coordinate = pica_texcoord1;\n"
                                   "    vec2 pbr_native_uv = vec2(pica_texcoord1.x, 1.0 - pica_texcoord1.y);\n"),
              std::string::npos);
    // The local copy takes the name of the coordinate, so the combiner text that follows samples
    // at the moved position without being edited. It is rewritten only when relief really moved
    // the uv; otherwise it keeps the exact native value instead of one that went through two
    // subtractions.
    EXPECT_NE(direct->prelude.find("    vec2 pica_texcoord1 = pbr_native_coordinate;\n"
                                   "    if (pbr_relief && any(notEqual(pbr_uv, pbr_native_uv)))\n"
                                   "        pica_texcoord1 = vec2(pbr_uv.x, 1.0 - pbr_uv.y);\n"),
              std::string::npos);
    // This line goes into the nested block that runs the combiners a second time. It shadows the
    // possibly moved copy, so that second run samples at the native coordinate.
    EXPECT_EQ(direct->coordinate_line, "        vec2 pica_texcoord1 = pbr_native_coordinate;\n");
    EXPECT_EQ(direct->prelude.find("pica_texcoord0_w"), std::string::npos);

    const auto projective = BuildPicaPbrShader(UnitLayout(0, 2), {0, 0, 0, 0});
    ASSERT_TRUE(projective);
    EXPECT_NE(projective->prelude.find("    vec2 pbr_native_uv = vec2(pica_texcoord0.x / pica_texcoord0_w, "
                                       "1.0 - pica_texcoord0.y / pica_texcoord0_w);\n"),
              std::string::npos);
    // Projective sampling divides by w later, so the moved coordinate is multiplied by w first.
    // With w = 2 and pbr_uv.x = 0.5 the text stores 1.0, and the division gives 0.5 again.
    EXPECT_NE(projective->prelude.find("        pica_texcoord0 = vec2(pbr_uv.x, 1.0 - pbr_uv.y) * pica_texcoord0_w;\n"),
              std::string::npos);
}

TEST(PicaPbrShader, OptionsChooseThePieces) {
    // The options are, in order, the unit, fragment lighting, the spot function and the seam
    // blend, each switched on by 1. The third shader differs from the full one in the spot option
    // alone, which isolates what that option adds.
    const auto plain = BuildPicaPbrShader(UnitLayout(0, 1), {0, 0, 0, 0});
    const auto full = BuildPicaPbrShader(UnitLayout(0, 1), {0, 1, 1, 1});
    const auto no_spot = BuildPicaPbrShader(UnitLayout(0, 1), {0, 1, 0, 1});
    ASSERT_TRUE(plain && full && no_spot);
    EXPECT_EQ(plain->declarations, std::string(PicaPbrMaterialBindings()) + std::string(PicaPbrFunctions()));
    EXPECT_EQ(plain->declarations.find("pbr_seams"), std::string::npos);
    EXPECT_NE(full->declarations.find("PicaPbrSeams"), std::string::npos);
    EXPECT_NE(full->declarations.find("float pbr_native_spot("), std::string::npos);
    // Declaration and call have to disappear together: a body that still called pbr_native_spot
    // without its declaration would not compile. The body is searched for the call further down.
    EXPECT_EQ(no_spot->declarations.find("float pbr_native_spot("), std::string::npos);
    // Only the fragment-lit form sets the primary fragment colour to white in its prelude. The two
    // forms also differ in their light loops: the plain body calls pica_surface_light for each
    // pbr_slot, and the fragment-lit body must not.
    EXPECT_EQ(plain->prelude.find("primary_fragment_color"), std::string::npos);
    EXPECT_NE(full->prelude.find("    primary_fragment_color.rgb = vec3(1.0);\n"), std::string::npos);
    EXPECT_NE(full->body.find("    bool pbr_baked_reference = false;\n"), std::string::npos);
    EXPECT_NE(plain->body.find("pica_surface_light(pbr_slot"), std::string::npos);
    EXPECT_EQ(full->body.find("pica_surface_light(pbr_slot"), std::string::npos);
    EXPECT_EQ(no_spot->body.find("pbr_native_spot("), std::string::npos);
    EXPECT_EQ(plain->debug_view, PicaPbrBlocks().debug_view);
}

using fragment_shader_test::GenerateFragment;

void Textured(fragment_shader_test::Fixture& f) {
    f.EnableUnit(0);
    f.PassThrough(3);
}

// The 3 given to EnableUnit is not the layout's sampling mode: mode 3 yields no shader, while the
// test below requires this program to yield one.
void PbrProjective(fragment_shader_test::Fixture& f) {
    f.EnableUnit(0, 3);
    f.PassThrough(3);
}

using fragment_shader_test::FragmentLit;

// The variant's splices: declarations before main, the native colours and the prelude at the lighting
// point, and at its end the lit re-run of the combiners (with the coordinate line), then the body; the
// debug view closes main.
std::string Splice(const std::string& text, const PicaShaderHookLayout& layout, const PicaPbrShader& pbr) {
    // Every position is taken from the unchanged text and pieces are only appended to a separate
    // string, so an insertion never shifts an offset that is still needed. The layout must come
    // from the same generation as the text. The checks are EXPECT because ASSERT cannot be used in
    // a function that returns a value.
    const std::size_t main = text.find("void main() {");
    EXPECT_NE(main, std::string::npos);
    EXPECT_NE(layout.lighting_offset, kPicaShaderOffsetNone);
    EXPECT_NE(layout.lighting_end_offset, kPicaShaderOffsetNone);
    const std::size_t begin = layout.lighting_offset;
    const std::size_t end = layout.lighting_end_offset;
    // The text between the two offsets is emitted twice: once after the prelude, and once more in
    // a nested block that works on the native colours.
    const std::string region = text.substr(begin, end - begin);
    std::string out = text.substr(0, main) + std::string(PicaSurfaceLightingDeclarations()) + std::string(kStubs) +
                      pbr.declarations + text.substr(main, begin - main);
    // The native colours are saved ahead of the prelude because a fragment-lit prelude overwrites
    // primary_fragment_color with white. Saved later, the second run would start from that white.
    out += "\n    vec4 surface_native_primary = rounded_primary_color;\n"
           "    vec4 surface_native_fragment = primary_fragment_color;\n"
           "    vec4 surface_native_secondary = secondary_fragment_color;\n" +
           pbr.prelude + region;
    // The braces let the second run redeclare the colours and buffers under the same names without
    // touching the outer ones. combiner_output is not redeclared: its lit rgb is put aside, the
    // run starts again from zero, and the rgb is put back at the end. What remains is the lit rgb
    // with the alpha of the native run.
    out += "\n    {\n        vec3 surface_lit_rgb = combiner_output.rgb;\n"
           "        vec4 rounded_primary_color = surface_native_primary;\n"
           "        vec4 primary_fragment_color = surface_native_fragment;\n"
           "        vec4 secondary_fragment_color = surface_native_secondary;\n"
           "        vec4 combiner_buffer = vec4(0.0);\n"
           "        vec4 next_combiner_buffer = fragment_uniforms.combiner_buffer_color;\n"
           "        combiner_output = vec4(0.0);\n" +
           pbr.coordinate_line + region + "\n        combiner_output.rgb = surface_lit_rgb;\n    }\n";
    // The last brace in the text is taken as the end of main, so main has to be the last function.
    // If the brace lay before the end offset, the unsigned length close - end would wrap and the
    // rest of the text would be copied, closing brace included.
    const std::size_t close = text.rfind('}');
    EXPECT_GT(close, end);
    out += pbr.body + text.substr(end, close - end) + std::string(pbr.debug_view) + text.substr(close);
    return out;
}

TEST(PicaPbrShader, SplicedPiecesCompileInGeneratedPrograms) {
    const std::map<std::string, std::function<void(fragment_shader_test::Fixture&)>> programs{
        {"textured", Textured}, {"projective", PbrProjective}, {"fragment-lit", FragmentLit}};
    for (const auto& [name, build] : programs) {
        PicaShaderHookLayout layout;
        const std::string source = GenerateFragment(build, &layout);
        // The second option has to agree with the way the program was generated, so it is derived
        // from the name. The seam and spot options are free, which gives four variants of each
        // program and twelve compilations.
        const bool fragment_lit = name == "fragment-lit";
        for (const std::uint8_t seams : {0, 1}) {
            for (const std::uint8_t spot : {0, 1}) {
                SCOPED_TRACE(testing::Message() << name << " seams " << int(seams) << " spot " << int(spot));
                const auto pbr = BuildPicaPbrShader(layout, {0, std::uint8_t(fragment_lit ? 1 : 0), spot, seams});
                ASSERT_TRUE(pbr);
                const std::string program = Splice(source, layout, *pbr);
                ASSERT_EQ(CompileProblems(program), "") << program;
            }
        }
    }
}

// The uber program's controls and its local copies of the coordinates (which the text may move).
PicaPbrUberControls UberControls() {
    // Each string is a GLSL expression pasted into the shader text, so the names in it must be
    // declared before that text. The low two bits of control.z form a number from 0 to 3 and the
    // next four bits are separate switches: with z = 10 the number is 2, the 8 switch is on, and
    // the 4, 16 and 32 switches are off.
    return {"TAVRO_U(4u)",
            "(tavro_uber.control.z & 3u)",
            "((tavro_uber.control.z & 4u) != 0u)",
            "((tavro_uber.control.z & 8u) != 0u)",
            "((tavro_uber.control.z & 16u) != 0u)",
            "((tavro_uber.control.z & 32u) != 0u)"};
}

TEST(PicaPbrUberShader, CompilesWithTheUberControls) {
    PicaShaderHookLayout layout;
    // One fragment-lit program serves all four combinations; only the arguments of the uber text
    // change. Its lighting region is emitted once, without the second run that Splice adds.
    const std::string source = GenerateFragment(FragmentLit, &layout);
    for (const bool fragment_lighting : {false, true}) {
        for (const bool seams : {false, true}) {
            SCOPED_TRACE(testing::Message() << "fragment lighting " << fragment_lighting << " seams " << seams);
            const PicaPbrUberShader pbr = BuildPicaPbrUberShader(UberControls(), fragment_lighting, seams);
            const std::size_t main = source.find("void main() {");
            // This is the first character after main's opening line. Declarations placed here are
            // in scope for the whole of main.
            const std::size_t open = source.find('\n', main) + 1;
            const std::size_t begin = layout.lighting_offset;
            const std::size_t end = layout.lighting_end_offset;
            // The control block and the TAVRO_U macro stand ahead of the declarations because the
            // pasted control expressions refer to both.
            std::string program = source.substr(0, main) + std::string(PicaSurfaceLightingDeclarations()) +
                                  std::string(kStubs) +
                                  "layout(set=0,binding=15,std140) uniform TavroUberEffects { uvec4 control; } tavro_uber;\n"
                                  "#define TAVRO_U(bit) ((tavro_uber.control.x & (bit)) != 0u)\n" +
                                  pbr.declarations + source.substr(main, open - main);
            // These copies are taken while the pica_texcoord names still mean the fragment inputs.
            // Inputs are read-only in GLSL, so the next loop declares locals that shadow them and
            // that the text may assign.
            for (int c = 0; c < 3; ++c) {
                program += "    vec2 tavro_native_texcoord" + std::to_string(c) + " = pica_texcoord" + std::to_string(c) + ";\n";
            }
            for (int c = 0; c < 3; ++c) {
                program += "    vec2 pica_texcoord" + std::to_string(c) + " = tavro_native_texcoord" + std::to_string(c) + ";\n";
            }
            // The hoisted declarations go to the top of main and the prelude to the lighting
            // point, so variables filled in by the prelude are still visible to the body and the
            // debug view.
            program += pbr.hoisted + source.substr(open, begin - open) + "\n" + pbr.prelude + source.substr(begin, end - begin) +
                       pbr.body + std::string(pbr.debug_view) + source.substr(end);
            ASSERT_EQ(CompileProblems(program), "") << program;
            // A hoisted variable must only be assigned in the prelude. Declared again there, it
            // would either clash with the hoisted one or, inside a nested block, hide it and leave
            // the outer variable unset.
            EXPECT_EQ(pbr.prelude.find("    vec3 pbr_view"), std::string::npos);
            EXPECT_NE(pbr.hoisted.find("    vec3 pbr_view;\n"), std::string::npos);
            EXPECT_NE(pbr.hoisted.find("    float pbr_roughness;\n"), std::string::npos);
            // Both sides are booleans, so this checks two things: the seam variable is hoisted
            // when seams are on and is absent when they are off.
            EXPECT_EQ(pbr.hoisted.find("pbr_seam;") != std::string::npos, seams);
        }
    }
}

// A white textured plane 5 below the camera (identity view, geometric normal +y), lit by vertex light 0
// and shaded with a flat normal map and, when given, a 1 x 1 ORM map, over a 4 x 4 target.
class PicaPbrGpu : public ::testing::Test {
protected:
    void TearDown() override { context_.ExpectNoValidationMessages(); }

    // The direction has unit length, 0.36 + 0.64 = 1, and its cosine to the +y normal is 0.8. The
    // colours below differ from channel to channel, so swapped channels would change the result.
    static constexpr std::array<float, 3> kLight{0.6f, 0.8f, 0.0f};
    static constexpr std::array<float, 3> kRadiance{0.9f, 0.8f, 0.7f};
    static constexpr std::array<float, 3> kMaterialDiffuse{1.0f, 0.9f, 0.8f};
    static constexpr std::array<float, 3> kAmbient{0.05f, 0.06f, 0.07f};

    // Renders the textured program with the spliced texts and returns the 4 x 4 target as floats,
    // four per pixel. A null orm leaves the ORM bit out of the map mask, although an image is
    // still bound in its place.
    std::vector<float> Run(const PicaPbrMaterialParameters& parameters, const std::array<std::uint8_t, 4>* orm) {
        PicaShaderHookLayout layout;
        const std::string source = GenerateFragment(Textured, &layout);
        const auto pbr = BuildPicaPbrShader(layout, {0, 0, 0, 0});
        EXPECT_TRUE(pbr);
        // EXPECT does not stop the function, so a missing shader must not be dereferenced below.
        // The empty result then fails the size check in ExpectNear.
        if (!pbr) return {};
        PicaSurfaceLightingUniforms surface{};
        surface.control = {1, 0, 0, 0};
        surface.material_diffuse = {kMaterialDiffuse[0], kMaterialDiffuse[1], kMaterialDiffuse[2], 1.0f};
        surface.resolved_ambient = {kAmbient[0], kAmbient[1], kAmbient[2], 0.0f};
        surface.lights[0].direction_enabled = {kLight[0], kLight[1], kLight[2], 1.0f};
        surface.lights[0].diffuse = {kRadiance[0], kRadiance[1], kRadiance[2], 0.0f};
        surface.view_to_world_linear = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
        const std::uint8_t maps = static_cast<std::uint8_t>(kPicaPbrNormalMap | (orm != nullptr ? kPicaPbrOrmMap : 0));
        const PicaPbrUniforms material = BuildPicaPbrUniforms(parameters, maps, {});

        const std::string vertex = surface_test::VertexGlsl({1, 1, 1, 1}, {0, 1, 0}, 1.0f);
        using tavro_test::GpuBufferBinding;
        // The index in this vector is the binding number, so 22 entries cover bindings 0 to 21.
        // Entries that are not set below keep 16 zero bytes.
        std::vector<GpuBufferBinding> bindings(22);
        for (auto& binding : bindings) binding.bytes.assign(16, 0);
        const auto image = [&](std::size_t binding, std::array<std::uint8_t, 4> texel) {
            bindings[binding].kind = GpuBufferBinding::Kind::CombinedImageSampler;
            bindings[binding].bytes.assign(texel.begin(), texel.end());
        };
        // White textures leave the colour to the material's own factors, which are what the
        // reference script receives.
        for (int unit = 1; unit <= 3; ++unit) image(unit, {0xFF, 0xFF, 0xFF, 0xFF});
        bindings[4].kind = GpuBufferBinding::Kind::Uniform;
        bindings[4].bytes.assign(4096, 0);
        bindings[16].kind = GpuBufferBinding::Kind::Storage;
        bindings[16].bytes.resize(sizeof(surface));
        std::memcpy(bindings[16].bytes.data(), &surface, sizeof(surface));
        bindings[17].kind = GpuBufferBinding::Kind::Storage;
        bindings[17].bytes.resize(sizeof(material));
        std::memcpy(bindings[17].bytes.data(), &material, sizeof(material));
        // A byte of 128 decodes to 128 / 255 * 2 - 1, about 0.004, so this normal map is flat only
        // to within that amount. The comparison allows one step of 1 / 255 per channel.
        image(18, {128, 128, 255, 255});
        image(19, orm != nullptr ? *orm : std::array<std::uint8_t, 4>{0, 0, 0, 0});
        image(20, {0, 0, 0, 0});
        image(21, {0, 0, 0, 0});
        return runner_.RunFragment(Splice(source, layout, *pbr), bindings, 4, 4, 1, vertex)[0];
    }

    // The reference script's 16 encoded colours for a roughness and metallic.
    static std::vector<std::array<float, 3>> Reference(const PicaPbrMaterialParameters& p, float roughness,
                                                       float metallic) {
        std::ostringstream args;
        // Nine significant digits are enough to carry a float through decimal text unchanged. The
        // script receives twenty numbers by position: twelve for the light and surface colours,
        // three for the base colour and five scalars. Reordering them here changes their meaning
        // there.
        args.precision(9);
        for (const auto& v : {kLight, kRadiance, kMaterialDiffuse, kAmbient})
            for (const float c : v) args << " " << c;
        for (int c = 0; c < 3; ++c) args << " " << p.baseColorFactor[c];
        args << " " << 0.04f * p.specularLevel << " " << roughness << " " << metallic << " " << p.occlusionStrength << " "
             << p.specularWeight;
        std::istringstream out(surface_test::RunCommand(std::string(TAVRO_PYTHON3) + " " + VARIANTS_TEST_DIR +
                                                        "/pbr_reference.py" + args.str()));
        std::vector<std::array<float, 3>> pixels(16);
        for (auto& pixel : pixels) out >> pixel[0] >> pixel[1] >> pixel[2];
        // Reading fails if the script printed fewer than 48 numbers, so a script that did not run
        // is reported as such and not only as a colour difference.
        EXPECT_TRUE(out) << "no reference";
        return pixels;
    }

    static void ExpectNear(const std::vector<float>& out, const std::vector<std::array<float, 3>>& expected) {
        // Sixteen pixels of four channels make 64 floats. Alpha is not compared. The ASSERT leaves
        // only this helper, which is enough to keep the loop from reading past a short result.
        ASSERT_EQ(out.size(), 64u);
        for (std::size_t i = 0; i < 16; ++i) {
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(out[4 * i + c], expected[i][c], 1.0 / 255.0) << i << " " << c;
        }
    }

    // The runner is constructed from the context, and members are initialised in declaration order
    // and destroyed in reverse. The context therefore has to stay declared first.
    tavro_test::VulkanTestContext context_;
    tavro_test::GpuShaderRunner runner_{context_};
};

PicaPbrMaterialParameters Material() {
    PicaPbrMaterialParameters p;
    p.baseColorFactor = {0.9f, 0.7f, 0.5f, 1.0f};
    // A metallic factor of 1 lets the map's metallic through unchanged, which the references that
    // pass metallic / 255 depend on.
    p.metallicFactor = 1.0f;
    p.minimumRoughness = 0.045f;
    return p;
}

TEST_F(PicaPbrGpu, OneDirectionalLightMatchesTheModel) {
    const struct {
        std::uint8_t roughness;
        std::uint8_t metallic;
    } pairs[] = {{64, 0}, {128, 255}, {230, 102}};
    for (const auto& pair : pairs) {
        SCOPED_TRACE(testing::Message() << "roughness " << int(pair.roughness) << " metallic " << int(pair.metallic));
        // The texel holds occlusion in red, roughness in green and metallic in blue. Red is 255,
        // so nothing is occluded. The pair {230, 102} stands for a roughness of about 0.902 and a
        // metallic of 0.4.
        const std::array<std::uint8_t, 4> orm{255, pair.roughness, pair.metallic, 255};
        ExpectNear(Run(Material(), &orm), Reference(Material(), pair.roughness / 255.0f, pair.metallic / 255.0f));
    }
}

TEST_F(PicaPbrGpu, WithoutAnOrmMapTheFactorsApplyAlone) {
    PicaPbrMaterialParameters p = Material();
    p.roughnessFactor = 0.6f;
    p.metallicFactor = 0.4f;
    p.occlusionStrength = 0.5f;
    // The image bound in place of the missing map is all zero. If the shader sampled it regardless
    // of the mask, roughness and metallic would no longer match the 0.6 and 0.4 given to the
    // reference.
    ExpectNear(Run(p, nullptr), Reference(p, 0.6f, 0.4f));
}

TEST_F(PicaPbrGpu, MinimumRoughnessBoundsTheFinalRoughness) {
    PicaPbrMaterialParameters p = Material();
    p.glossinessStrength = 3.0f;  // would drive the roughness far below the minimum
    p.minimumRoughness = 0.5f;
    // The map alone gives 128 / 255, about 0.502, just above the minimum. Only the glossiness
    // strength pushes it lower, so the reference at 0.5 is met when the bound is applied after the
    // strength, not before it.
    const std::array<std::uint8_t, 4> orm{255, 128, 0, 255};
    ExpectNear(Run(p, &orm), Reference(p, 0.5f, 0.0f));
}

// Two triangles sharing the edge from (1, 0, 0) to (0, 1, 0), in the seam buffer's layout: seven words
// per triangle, then the fans. A point 0.25 of the seam width from the edge's middle has weight
// (1 - 0.25)^2 / 0.25^2 = 9, so the blend's weight is strength * 9 / 10; with 1 x 1 maps every sample is
// the ORM texel.
constexpr std::string_view kSeamVertex = R"(#version 450
layout(location=6) out vec3 pica_view;
layout(location=9) out vec3 pica_surface_normal;
layout(location=10) out vec4 pica_surface_tint;
void main() {
    vec2 corner = vec2(float((gl_VertexIndex << 1) & 2), float(gl_VertexIndex & 2));
    pica_view = vec3(0.0, 0.0, 1.0);
    pica_surface_normal = vec3(0.0, 0.0, 1.0);
    pica_surface_tint = vec4(1.0);
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

TEST_F(PicaPbrGpu, SeamBlendReadsTheSeamBuffer) {
    // The buffer is an array of vec4, so integers travel as raw bit patterns inside floats; a
    // numeric conversion would store different bits. A corner is numbered 3 * triangle + corner,
    // and an edge link adds 1 so that 0 can mean no neighbour. Corner 1 of triangle 0 has fan
    // start 1 and size 2, which selects the entries 1 and 5, and 5 is corner 2 of triangle 1.
    const auto bits = [](std::uint32_t v) { return std::bit_cast<float>(v); };
    std::vector<std::array<float, 4>> words{
        {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f},  // triangle 0: uvs
        {0, 0, 0, 1}, {1, 0, 0, 2}, {0, 1, 0, 0},               // positions and fan sizes
        {bits(1 + 3 * 1 + 0), bits(0), bits(0), 0},              // edge 0 meets triangle 1 opposite its corner 0
        {bits(0), bits(1), bits(0), 0},                          // fan starts
        {1.0f, 1.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f},  // triangle 1
        {1, 1, 0, 0}, {0, 1, 0, 0}, {1, 0, 0, 0},
        {bits(0), bits(0), bits(1 + 0 * 3 + 0), 0},
        {bits(0), bits(0), bits(0), 0},
        {bits(0 * 3 + 0), bits(0 * 3 + 1), bits(1 * 3 + 2), 0},  // fans: corner 0 alone, corner 1 with its twin
    };
    // A weight of zero or more is compared exactly, within the tolerance. A negative weight marks
    // a case where the result only has to lie strictly between 0 and the strength.
    struct Case {
        std::string point;
        std::uint32_t triangles;
        float strength;
        float weight;
    };
    // The first case follows the formula above: 0.8 * 9 / 10 = 0.72. The third and fourth keep its
    // point and change one input each, so the zero comes from the strength or from the triangle
    // count.
    const Case cases[] = {
        {"vec3(0.45, 0.45, 0.0)", 2, 0.8f, 0.72f},
        {"vec3(0.95, 0.04, 0.0)", 2, 0.8f, -1.0f},  // near corner 1: its fan is mixed in
        {"vec3(0.45, 0.45, 0.0)", 2, 0.0f, 0.0f},
        {"vec3(0.45, 0.45, 0.0)", 0, 0.8f, 0.0f},   // triangle 0 is not below the count
        {"vec3(0.2, 0.2, 0.0)", 2, 0.8f, 0.0f},     // farther than the width from every edge
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point + " strength " + std::to_string(c.strength));
        PicaPbrMaterialParameters p = Material();
        p.seamSofteningEnabled = true;
        p.seamStrength = c.strength;
        p.seamWidth = 0.2f;
        PicaPbrUniforms material = BuildPicaPbrUniforms(p, kPicaPbrOrmMap, {});
        // The builder leaves this component at zero, so the triangle count is written afterwards,
        // again as a bit pattern. With a count of 0 no triangle index is in range and the blend is
        // off.
        material.seam_settings[3] = bits(c.triangles);
        const std::string fragment =
            std::string(kProgramStand) + std::string(PicaSurfaceLightingDeclarations()) + std::string(kStubs) +
            std::string(PicaPbrMaterialBindings()) + std::string(PicaPbrFunctions()) +
            std::string(PicaPbrSeamShaderLibrary()) +
            "layout(location=0) out vec4 color;\n"
            "void main() {\n"
            "    PbrSeamBlend b = pbr_seam_blend(0u, " + c.point + ", vec3(0.0, 0.0, 1.0), vec3(1.0, 0.0, 0.0),\n"
            "        vec3(0.0, 1.0, 0.0));\n"
            "    color = vec4(b.weight, b.orm);\n"
            "}\n";
        using tavro_test::GpuBufferBinding;
        std::vector<GpuBufferBinding> bindings(27);
        for (auto& binding : bindings) binding.bytes.assign(16, 0);
        bindings[16].kind = GpuBufferBinding::Kind::Storage;
        bindings[16].bytes.assign(sizeof(PicaSurfaceLightingUniforms), 0);
        bindings[17].kind = GpuBufferBinding::Kind::Storage;
        bindings[17].bytes.resize(sizeof(material));
        std::memcpy(bindings[17].bytes.data(), &material, sizeof(material));
        for (const std::size_t map : {18u, 19u, 20u, 21u}) {
            bindings[map].kind = GpuBufferBinding::Kind::CombinedImageSampler;
            // The texel is chosen to decode to round values: 51, 102 and 153 over 255 are 0.2, 0.4
            // and 0.6. All four maps hold it, so wherever the blend samples, the ORM result is the
            // same.
            bindings[map].bytes = {51, 102, 153, 255};
        }
        bindings[26].bytes.resize(words.size() * 16);
        std::memcpy(bindings[26].bytes.data(), words.data(), bindings[26].bytes.size());
        const auto out = runner_.RunFragment(fragment, bindings, 1, 1, 1, kSeamVertex)[0];
        ASSERT_EQ(out.size(), 4u);
        if (c.weight >= 0.0f) {
            EXPECT_NEAR(out[0], c.weight, 1e-4);
        } else {
            EXPECT_GT(out[0], 0.0f);
            EXPECT_LT(out[0], c.strength);
        }
        // Without a blend the ORM part is expected to be 1 in each channel and not the texel. The
        // case with the negative marker does blend, so it expects the texel.
        const std::array<float, 3> orm = c.weight == 0.0f ? std::array<float, 3>{1, 1, 1}
                                                          : std::array<float, 3>{0.2f, 0.4f, 0.6f};
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[1 + i], orm[i], 1e-4) << i;
    }
}

}  // namespace
}  // namespace Fast::Renderer3ds
