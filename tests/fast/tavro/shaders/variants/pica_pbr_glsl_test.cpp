// The physically based texts compile after the surface lighting declarations.

#include <gtest/gtest.h>

#include <string>

#include "fast/tavro/shaders/variants/pica_pbr_shader_texts.h"
#include "fast/tavro/shaders/variants/pica_surface_lighting_library.h"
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

}  // namespace
}  // namespace Fast::Renderer3ds
