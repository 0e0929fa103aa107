// The GLSL shared by the shadow grid pass and the blade vertex shader compiles, lays the patch out
// in seven 16-byte vectors and projects on the axis planes.

#include "fast/tavro/grass/grass_shadow_refinement_shader.h"

#include <gtest/gtest.h>

#include <string>

#include "tavro_test/glsl_compiler.h"

namespace {

TEST(GrassShadowRefinementShader, DeclarationsCompileWithTheirLayout) {
    const std::string text = std::string("#version 450\nlayout(local_size_x = 1) in;\n") +
                             Fast::Tavro::kGrassShadowRefinementShader + R"(
layout(std430, binding = 0) buffer Patches { GrassShadowPatch patches[]; };
layout(std430, binding = 1) buffer Visibility { GrassShadowVisibility visibility[]; };
void main() {
    GrassShadowPatch p = patches[0];
    vec2 uv = grass_shadow_plane(p.a.xyz, floatBitsToUint(p.normal.w));
    visibility[0].visibility = uv.x + uv.y + float(p.address.w);
    visibility[0].patches = p.address.x;
}
)";
    const tavro_test::GlslangValidatorResult result =
        tavro_test::RunGlslangValidator(text, tavro_test::GlslStage::Compute, {"-q"});
    ASSERT_EQ(result.exit_code, 0) << result.output;
    // Reflection: the patch is 112 bytes, the visibility record 8.
    EXPECT_NE(result.output.find("patches.address: offset 96, type 8dc8, size 1, index 0, binding -1, stages 32, "
                                 "topLevelArrayStride 112"),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("visibility.patches: offset 4, type 1405, size 1, index 1, binding -1, stages 32, "
                                 "topLevelArrayStride 8"),
              std::string::npos)
        << result.output;
}

}  // namespace
