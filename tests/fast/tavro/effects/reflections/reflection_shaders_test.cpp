/*
 * Checks the generated GLSL of the reflection effects as text, without dispatching it. Every
 * listed builder must give a shader that validates, the Hi-Z shaders must embed the shared water
 * code exactly once, and the offsets of two shader blocks must equal those of the C++ records that
 * fill them. A change to a block and its record therefore has to be made on both sides together.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <map>
#include <string>

#include "fast/tavro/effects/reflections/hiz_reflection_filter_shader.h"
#include "fast/tavro/effects/reflections/hiz_reflection_push.h"
#include "fast/tavro/effects/reflections/hiz_reflection_shader.h"
#include "fast/tavro/effects/reflections/hiz_reflection_tiles_shader.h"
#include "fast/tavro/effects/reflections/hiz_water_shader_library.h"
#include "fast/tavro/effects/reflections/hiz_water_uniforms.h"
#include "fast/tavro/effects/reflections/reflection_brdf_shader.h"
#include "fast/tavro/effects/reflections/reflection_environment_shader.h"
#include "fast/tavro/effects/reflections/reflection_material_resolve_shader.h"
#include "shaders/block_offsets.h"
#include "shaders/shader_validation.h"

namespace Fast::Tavro {
namespace {

// Covers the variants with and without water, each for the default dispatch and for tiles, plus
// the shaders that have no such variants.
TEST(ReflectionShaders, EveryTextCompilesAndValidates) {
    const struct {
        const char* name;
        // Lambdas wrap the builders that take a dispatch argument, because a default argument is
        // lost when a function is converted to std::function. The call happens inside the loop,
        // under the trace that names the shader.
        std::function<std::string()> build;
    } shaders[] = {
        {"ray march", [] { return BuildHiZReflectionComputeShader(); }},
        {"bilateral filter", [] { return BuildHiZReflectionBilateralFilterShader(); }},
        {"water-free ray march", [] { return BuildHiZReflectionComputeShaderWithoutWater(); }},
        {"water-free bilateral filter", [] { return BuildHiZReflectionBilateralFilterShaderWithoutWater(); }},
        {"tiled ray march", [] { return BuildHiZReflectionComputeShader(HiZReflectionDispatch::Tiles); }},
        {"tiled bilateral filter", [] { return BuildHiZReflectionBilateralFilterShader(HiZReflectionDispatch::Tiles); }},
        {"tiled water-free ray march",
         [] { return BuildHiZReflectionComputeShaderWithoutWater(HiZReflectionDispatch::Tiles); }},
        {"tiled water-free bilateral filter",
         [] { return BuildHiZReflectionBilateralFilterShaderWithoutWater(HiZReflectionDispatch::Tiles); }},
        {"tile classification", BuildHiZReflectionTileClassificationShader},
        {"water-free tile classification", BuildHiZReflectionTileClassificationShaderWithoutWater},
        {"environment", BuildReflectionEnvironmentComputeShader},
        {"brdf", BuildReflectionBrdfComputeShader},
        {"material resolve", BuildReflectionMaterialResolveComputeShader},
    };
    for (const auto& shader : shaders) {
        SCOPED_TRACE(shader.name);
        const std::string text = shader.build();
        // Searching backwards from position 0 can match only at the start. GLSL wants the version
        // directive ahead of all other code.
        EXPECT_EQ(text.rfind("#version 450\n", 0), 0u);
        // Code that dispatches these shaders works out its group counts from a group of 8 by 8, so
        // another size would leave texels unwritten or run past the image.
        EXPECT_NE(text.find("layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;"), std::string::npos);
        EXPECT_EQ(effects_test::ShaderProblems(text), "");
    }
}

TEST(ReflectionShaders, EveryHiZShaderCarriesTheSameWaterLibrary) {
    const std::string library(HiZWaterShaderLibrary());
    // Rules out an empty or stub library, which could be found in a text without proving that the
    // water code is there.
    ASSERT_GT(library.size(), 1000u);
    for (const std::string& text : {BuildHiZReflectionComputeShader(), BuildHiZReflectionBilateralFilterShader(),
                                    BuildHiZReflectionTileClassificationShader()}) {
        const std::size_t at = text.find(library);
        // Has to stop the test: npos + 1 wraps to 0, and the next search would then start from the
        // beginning and prove nothing.
        ASSERT_NE(at, std::string::npos);
        // A second copy would define the same names twice in one shader.
        EXPECT_EQ(text.find(library, at + 1), std::string::npos);
    }
}

// The maps go from the member names in the shader to byte offsets. Comparing whole maps catches a
// member that was moved, renamed, added to the shader or removed from it, where single lookups
// would miss an added one.
TEST(ReflectionShaders, WaterBlockAndPushConstantsMatchTheirRecords) {
    const std::string shader = BuildHiZReflectionComputeShader();
    const std::map<std::string, std::size_t> water =
        effects_test::BlockOffsets(shader, tavro_test::GlslStage::Compute, "HiZWater");
    const std::map<std::string, std::size_t> expectedWater = {
        {"view_to_world", offsetof(HiZWaterUniforms, view_to_world)},
        {"footprints", offsetof(HiZWaterUniforms, footprints)},
        {"heights", offsetof(HiZWaterUniforms, heights)},
        {"parameters", offsetof(HiZWaterUniforms, parameters)},
        {"medium", offsetof(HiZWaterUniforms, medium)},
        {"rings", offsetof(HiZWaterUniforms, rings)},
        {"map_info", offsetof(HiZWaterUniforms, map_info)},
        {"map_levels", offsetof(HiZWaterUniforms, map_levels)},
        {"map_counts", offsetof(HiZWaterUniforms, map_counts)},
        {"map_extent", offsetof(HiZWaterUniforms, map_extent)},
    };
    EXPECT_EQ(water, expectedWater);
    // The last member starts at 592 and takes 16 bytes, which ends at 608. The two checks together
    // show that the record has no padding or further member after map_extent.
    EXPECT_EQ(sizeof(HiZWaterUniforms), 608u);
    EXPECT_EQ(offsetof(HiZWaterUniforms, map_extent) + 16, 608u);

    const std::map<std::string, std::size_t> push =
        effects_test::BlockOffsets(shader, tavro_test::GlslStage::Compute, "ReflectionPush");
    const std::map<std::string, std::size_t> expectedPush = {
        {"extent", offsetof(ReflectionPush, extent)},
        {"inverse_size", offsetof(ReflectionPush, inverse_size)},
        {"strength", offsetof(ReflectionPush, strength)},
        {"max_distance", offsetof(ReflectionPush, max_distance)},
        {"thickness", offsetof(ReflectionPush, thickness)},
        {"edge_fade", offsetof(ReflectionPush, edge_fade)},
        {"max_steps", offsetof(ReflectionPush, max_steps)},
        {"hiz_mip_count", offsetof(ReflectionPush, hiz_mip_count)},
        {"projection_scale_x", offsetof(ReflectionPush, projection_scale_x)},
        {"projection_scale_y", offsetof(ReflectionPush, projection_scale_y)},
        {"projection_offset_x", offsetof(ReflectionPush, projection_offset_x)},
        {"projection_offset_y", offsetof(ReflectionPush, projection_offset_y)},
        {"near_plane", offsetof(ReflectionPush, near_plane)},
        {"far_plane", offsetof(ReflectionPush, far_plane)},
        {"roughness_bias", offsetof(ReflectionPush, roughness_bias)},
        {"normal_sigma", offsetof(ReflectionPush, normal_sigma)},
        {"surface_orientation", offsetof(ReflectionPush, surface_orientation)},
    };
    EXPECT_EQ(push, expectedPush);
}

}  // namespace
}  // namespace Fast::Tavro
