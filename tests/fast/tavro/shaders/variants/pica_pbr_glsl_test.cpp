// The physically based texts compile after the surface lighting declarations, spliced into generated
// fragment programs as the instrumentation variant places them, and in the uber program's form.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "fast/tavro/shaders/variants/pica_pbr_shader.h"
#include "fast/tavro/shaders/variants/pica_pbr_shader_texts.h"
#include "fast/tavro/shaders/variants/pica_pbr_uber_shader.h"
#include "fast/tavro/shaders/variants/pica_surface_lighting_library.h"
#include "fragment_shader_fixtures.h"
#include "tavro_native/pica/shader_state/pica_lighting_registers.h"
#include "tavro_native/shader/fragment/tavro_pica_fragment_shader_generator.h"
#include "tavro_test/glsl_compiler.h"

namespace Fast::Renderer3ds {
namespace {

// What a generated fragment program gives the texts: its inputs, the lookup tables and the shadow.
constexpr std::string_view kProgramStand = "#version 450\n"
                                           "layout(location=6) in vec3 pica_view;\n"
                                           "vec4 pica_shadow_factor = vec4(1.0);\n"
                                           "float pica_lighting_lut_unsigned(int t, float p) { return p; }\n"
                                           "float pica_lighting_lut_signed(int t, float p) { return p; }\n";

constexpr std::string_view kStubs =
    "vec3 pica_surface_shadow(int slot) { return vec3(1.0); }\n"
    "float pica_point_shadow(float slot, vec3 light_to_fragment, float radius) { return 1.0; }\n";

TEST(PicaPbrGlsl, FunctionsCompileAfterTheSurfaceLightingDeclarations) {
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
    const auto verdict = tavro_test::RunGlslangValidator(program, tavro_test::GlslStage::Fragment);
    ASSERT_EQ(verdict.exit_code, 0) << verdict.output << "\n" << program;
}

PicaShaderHookLayout UnitLayout(std::uint8_t coordinate, std::uint8_t mode) {
    PicaShaderHookLayout layout;
    layout.texture_coordinates[0] = {coordinate, mode};
    return layout;
}

TEST(PicaPbrShader, UnusableUnitsGiveNothing) {
    EXPECT_FALSE(BuildPicaPbrShader(UnitLayout(0, 1), {3, 0, 0, 0}));
    EXPECT_FALSE(BuildPicaPbrShader(UnitLayout(3, 1), {0, 0, 0, 0}));
    EXPECT_FALSE(BuildPicaPbrShader(UnitLayout(0xFF, 1), {0, 0, 0, 0}));
    EXPECT_FALSE(BuildPicaPbrShader(UnitLayout(0, 0), {0, 0, 0, 0}));
    EXPECT_FALSE(BuildPicaPbrShader(UnitLayout(0, 3), {0, 0, 0, 0}));
    // Another unit's coordinates do not count.
    EXPECT_FALSE(BuildPicaPbrShader(UnitLayout(0, 1), {1, 0, 0, 0}));
    EXPECT_TRUE(BuildPicaPbrShader(UnitLayout(0, 1), {0, 0, 0, 0}));
}

TEST(PicaPbrShader, CoordinatesFollowTheUnitsSamplingMode) {
    PicaShaderHookLayout layout;
    layout.texture_coordinates[2] = {1, 1};
    const auto direct = BuildPicaPbrShader(layout, {2, 0, 0, 0});
    ASSERT_TRUE(direct);
    EXPECT_NE(direct->prelude.find("    vec2 pbr_native_coordinate = pica_texcoord1;\n"
                                   "    vec2 pbr_native_uv = vec2(pica_texcoord1.x, 1.0 - pica_texcoord1.y);\n"),
              std::string::npos);
    EXPECT_NE(direct->prelude.find("    vec2 pica_texcoord1 = pbr_native_coordinate;\n"
                                   "    if (pbr_relief && any(notEqual(pbr_uv, pbr_native_uv)))\n"
                                   "        pica_texcoord1 = vec2(pbr_uv.x, 1.0 - pbr_uv.y);\n"),
              std::string::npos);
    EXPECT_EQ(direct->coordinate_line, "        vec2 pica_texcoord1 = pbr_native_coordinate;\n");
    EXPECT_EQ(direct->prelude.find("pica_texcoord0_w"), std::string::npos);

    const auto projective = BuildPicaPbrShader(UnitLayout(0, 2), {0, 0, 0, 0});
    ASSERT_TRUE(projective);
    EXPECT_NE(projective->prelude.find("    vec2 pbr_native_uv = vec2(pica_texcoord0.x / pica_texcoord0_w, "
                                       "1.0 - pica_texcoord0.y / pica_texcoord0_w);\n"),
              std::string::npos);
    EXPECT_NE(projective->prelude.find("        pica_texcoord0 = vec2(pbr_uv.x, 1.0 - pbr_uv.y) * pica_texcoord0_w;\n"),
              std::string::npos);
}

TEST(PicaPbrShader, OptionsChooseThePieces) {
    const auto plain = BuildPicaPbrShader(UnitLayout(0, 1), {0, 0, 0, 0});
    const auto full = BuildPicaPbrShader(UnitLayout(0, 1), {0, 1, 1, 1});
    const auto no_spot = BuildPicaPbrShader(UnitLayout(0, 1), {0, 1, 0, 1});
    ASSERT_TRUE(plain && full && no_spot);
    EXPECT_EQ(plain->declarations, std::string(PicaPbrMaterialBindings()) + std::string(PicaPbrFunctions()));
    EXPECT_EQ(plain->declarations.find("pbr_seams"), std::string::npos);
    EXPECT_NE(full->declarations.find("PicaPbrSeams"), std::string::npos);
    EXPECT_NE(full->declarations.find("float pbr_native_spot("), std::string::npos);
    EXPECT_EQ(no_spot->declarations.find("float pbr_native_spot("), std::string::npos);
    EXPECT_EQ(plain->prelude.find("primary_fragment_color"), std::string::npos);
    EXPECT_NE(full->prelude.find("    primary_fragment_color.rgb = vec3(1.0);\n"), std::string::npos);
    EXPECT_NE(full->body.find("    bool pbr_baked_reference = false;\n"), std::string::npos);
    EXPECT_NE(plain->body.find("pica_surface_light(pbr_slot"), std::string::npos);
    EXPECT_EQ(full->body.find("pica_surface_light(pbr_slot"), std::string::npos);
    EXPECT_EQ(no_spot->body.find("pbr_native_spot("), std::string::npos);
    EXPECT_EQ(plain->debug_view, PicaPbrBlocks().debug_view);
}

std::string Generate(const std::function<void(fragment_shader_test::Fixture&)>& build,
                     PicaShaderHookLayout* layout) {
    fragment_shader_test::Fixture f;
    build(f);
    TavroNativeGame::TavroPicaGeneratedFragmentShader shader;
    std::string error;
    EXPECT_TRUE(TavroNativeGame::GenerateTavroPicaFragmentShader(*f.packet, f.state, shader, &error,
                                                                 TavroNativeGame::TavroPicaShaderBuildPurpose::LiveDraw,
                                                                 TavroNativeGame::TavroPicaTevMode::Specialized))
        << error;
    *layout = shader.hook_layout;
    return shader.source;
}

void Textured(fragment_shader_test::Fixture& f) {
    f.EnableUnit(0);
    f.PassThrough(3);
}

void Projective(fragment_shader_test::Fixture& f) {
    f.EnableUnit(0, 3);
    f.PassThrough(3);
}

void FragmentLit(fragment_shader_test::Fixture& f) {
    namespace Lighting = Fast::Tavro::PicaLightingRegister;
    f.EnableUnit(0);
    f.PassThrough(3);
    f.Reg(Lighting::kEnable) = 1;
    f.Reg(Lighting::kDisable) = 0xFFFFFFFEu;
    f.Reg(Lighting::kConfig1) = (0xFF7B0000u & ~(1u << 16)) | 0x0000FF00u;
    f.Reg(Lighting::Light(0, Lighting::kLightConfig)) = 1;
    f.AttachLightingLuts();
}

// The variant's splices: declarations before main, the native colours and the prelude at the lighting
// point, and at its end the lit re-run of the combiners (with the coordinate line), then the body and
// the debug view.
std::string Splice(const std::string& text, const PicaShaderHookLayout& layout, const PicaPbrShader& pbr) {
    const std::size_t main = text.find("void main() {");
    EXPECT_NE(main, std::string::npos);
    EXPECT_NE(layout.lighting_offset, kPicaShaderOffsetNone);
    EXPECT_NE(layout.lighting_end_offset, kPicaShaderOffsetNone);
    const std::size_t begin = layout.lighting_offset;
    const std::size_t end = layout.lighting_end_offset;
    const std::string region = text.substr(begin, end - begin);
    std::string out = text.substr(0, main) + std::string(PicaSurfaceLightingDeclarations()) + std::string(kStubs) +
                      pbr.declarations + text.substr(main, begin - main);
    out += "\n    vec4 surface_native_primary = rounded_primary_color;\n"
           "    vec4 surface_native_fragment = primary_fragment_color;\n"
           "    vec4 surface_native_secondary = secondary_fragment_color;\n" +
           pbr.prelude + region;
    out += "\n    {\n        vec3 surface_lit_rgb = combiner_output.rgb;\n"
           "        vec4 rounded_primary_color = surface_native_primary;\n"
           "        vec4 primary_fragment_color = surface_native_fragment;\n"
           "        vec4 secondary_fragment_color = surface_native_secondary;\n"
           "        vec4 combiner_buffer = vec4(0.0);\n"
           "        vec4 next_combiner_buffer = fragment_uniforms.combiner_buffer_color;\n"
           "        combiner_output = vec4(0.0);\n" +
           pbr.coordinate_line + region + "\n        combiner_output.rgb = surface_lit_rgb;\n    }\n";
    out += pbr.body + std::string(pbr.debug_view) + text.substr(end);
    return out;
}

TEST(PicaPbrShader, SplicedPiecesCompileInGeneratedPrograms) {
    const std::map<std::string, std::function<void(fragment_shader_test::Fixture&)>> programs{
        {"textured", Textured}, {"projective", Projective}, {"fragment-lit", FragmentLit}};
    for (const auto& [name, build] : programs) {
        PicaShaderHookLayout layout;
        const std::string source = Generate(build, &layout);
        const bool fragment_lit = name == "fragment-lit";
        for (const std::uint8_t seams : {0, 1}) {
            for (const std::uint8_t spot : {0, 1}) {
                SCOPED_TRACE(testing::Message() << name << " seams " << int(seams) << " spot " << int(spot));
                const auto pbr = BuildPicaPbrShader(layout, {0, std::uint8_t(fragment_lit ? 1 : 0), spot, seams});
                ASSERT_TRUE(pbr);
                const std::string program = Splice(source, layout, *pbr);
                const auto verdict = tavro_test::RunGlslangValidator(program, tavro_test::GlslStage::Fragment);
                ASSERT_EQ(verdict.exit_code, 0) << verdict.output << "\n" << program;
            }
        }
    }
}

// The uber program's controls and its local copies of the coordinates (which the text may move).
PicaPbrUberControls UberControls() {
    return {"TAVRO_U(4u)",
            "(tavro_uber.control.z & 3u)",
            "((tavro_uber.control.z & 4u) != 0u)",
            "((tavro_uber.control.z & 8u) != 0u)",
            "((tavro_uber.control.z & 16u) != 0u)",
            "((tavro_uber.control.z & 32u) != 0u)"};
}

TEST(PicaPbrUberShader, CompilesWithTheUberControls) {
    PicaShaderHookLayout layout;
    const std::string source = Generate(FragmentLit, &layout);
    for (const bool fragment_lighting : {false, true}) {
        for (const bool seams : {false, true}) {
            SCOPED_TRACE(testing::Message() << "fragment lighting " << fragment_lighting << " seams " << seams);
            const PicaPbrUberShader pbr = BuildPicaPbrUberShader(UberControls(), fragment_lighting, seams);
            const std::size_t main = source.find("void main() {");
            const std::size_t open = source.find('\n', main) + 1;
            const std::size_t begin = layout.lighting_offset;
            const std::size_t end = layout.lighting_end_offset;
            std::string program = source.substr(0, main) + std::string(PicaSurfaceLightingDeclarations()) +
                                  std::string(kStubs) +
                                  "layout(set=0,binding=15,std140) uniform TavroUberEffects { uvec4 control; } tavro_uber;\n"
                                  "#define TAVRO_U(bit) ((tavro_uber.control.x & (bit)) != 0u)\n" +
                                  pbr.declarations + source.substr(main, open - main);
            for (int c = 0; c < 3; ++c) {
                program += "    vec2 tavro_native_texcoord" + std::to_string(c) + " = pica_texcoord" + std::to_string(c) + ";\n";
            }
            for (int c = 0; c < 3; ++c) {
                program += "    vec2 pica_texcoord" + std::to_string(c) + " = tavro_native_texcoord" + std::to_string(c) + ";\n";
            }
            program += pbr.hoisted + source.substr(open, begin - open) + "\n" + pbr.prelude + source.substr(begin, end - begin) +
                       pbr.body + std::string(pbr.debug_view) + source.substr(end);
            const auto verdict = tavro_test::RunGlslangValidator(program, tavro_test::GlslStage::Fragment);
            ASSERT_EQ(verdict.exit_code, 0) << verdict.output << "\n" << program;
            EXPECT_EQ(pbr.prelude.find("    vec3 pbr_view"), std::string::npos);
            EXPECT_NE(pbr.hoisted.find("    vec3 pbr_view;\n"), std::string::npos);
            EXPECT_NE(pbr.hoisted.find("    float pbr_roughness;\n"), std::string::npos);
            EXPECT_EQ(pbr.hoisted.find("pbr_seam;") != std::string::npos, seams);
        }
    }
}

}  // namespace
}  // namespace Fast::Renderer3ds
