// The draw stages on the renderer: texture slots and lookup table over its texture services, the
// neutral uber program, and a draw carried from its request to a pipeline through the cache, the
// program table and the pipeline choice.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "backend_window_fixture.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_stages.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_shader_stores.h"
#include "gfx_vulkan_pica_pipeline_test_support.h"
#include "scoped_env.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_programs.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_records.h"

namespace Fast {

struct GfxRenderingAPIVulkanPicaDrawPipelineStageTestAccess {
    static Renderer3ds::NativePicaProgramTables& Programs(GfxRenderingAPIVulkan& r) { return r.mShaderStores->mNativePicaPrograms; }
    static bool HybridMode(GfxRenderingAPIVulkan& r) {
        return r.mShaderPreparationMode == GfxRenderingAPIVulkan::ShaderPreparationMode::Hybrid;
    }
};

namespace {

using PicaDrawPipelineStageAccess = GfxRenderingAPIVulkanPicaDrawPipelineStageTestAccess;
using pica_pipeline_test::DrawFixture;
using Renderer3ds::PicaTextureView;
using vulkan_backend_test::ScopedEnv;

class GfxVulkanPicaDrawPipelineStagesTest : public vulkan_backend_test::BackendRendererTest {
protected:
    ScopedEnv nriSwapchain_{"TAVRO_GRAPHICS_NRI_SWAPCHAIN", "0"};
};

TEST_F(GfxVulkanPicaDrawPipelineStagesTest, ADrawWithoutUnitsOrTableBindsTheDefaultTextureEverywhere) {
    DrawFixture draw;
    GfxRenderingAPIVulkan::NativePicaDrawTextures textures;
    std::string error;
    ASSERT_TRUE(VulkanPicaDrawStages::ResolveNativePicaDrawTextures(*renderer_, draw.view, textures, &error)) << error;
    const auto* fallback = textures.slots[0].texture;
    ASSERT_NE(fallback, nullptr);
    EXPECT_NE(fallback->image, VK_NULL_HANDLE);
    for (const auto& slot : textures.slots) {
        EXPECT_EQ(slot.texture, fallback);
        EXPECT_EQ(slot.format, 37u);
        EXPECT_FALSE(slot.shadow);
    }
    EXPECT_EQ(textures.lookup_table, fallback);
    EXPECT_FALSE(textures.lookup_table_present);
    EXPECT_FALSE(textures.material.Bound());
    EXPECT_EQ(textures.material.maps[3], fallback);
}

TEST_F(GfxVulkanPicaDrawPipelineStagesTest, RefusedUnitsThrowAndAFailingTextureReturnsTheServicesMessage) {
    DrawFixture draw;
    PicaTextureView invalid;
    invalid.slot = 3;
    draw.view.textures = std::span(&invalid, 1);
    GfxRenderingAPIVulkan::NativePicaDrawTextures textures;
    EXPECT_THROW(VulkanPicaDrawStages::ResolveNativePicaDrawTextures(*renderer_, draw.view, textures, nullptr),
                 std::runtime_error);

    // A texture whose bytes are too short for its extent cannot be created.
    const std::vector<std::uint8_t> bytes(16, 0x55);
    PicaTextureView truncated;
    truncated.width = 64;
    truncated.height = 64;
    truncated.format = 0;
    truncated.bytes = bytes;
    draw.view.textures = std::span(&truncated, 1);
    std::string expected;
    ASSERT_EQ(renderer_->GetOrCreateNativePicaTexture(truncated, &expected, 0, draw.view.target_namespace, nullptr),
              nullptr);
    ASSERT_FALSE(expected.empty());
    std::string error;
    EXPECT_FALSE(VulkanPicaDrawStages::ResolveNativePicaDrawTextures(*renderer_, draw.view, textures, &error));
    EXPECT_EQ(error, expected);
}

TEST_F(GfxVulkanPicaDrawPipelineStagesTest, AnUberProgramNeedsEffectiveIdentities) {
    // The default mode stays hybrid where the bridge owns draws through pipeline libraries.
    EXPECT_EQ(renderer_->UsesAlwaysAvailablePrograms(), PicaDrawPipelineStageAccess::HybridMode(*renderer_));
    Renderer3ds::NativePicaUberUnavailable reason = Renderer3ds::NativePicaUberUnavailable::EffectsNotServed;
    try {
        renderer_->ResolveUberNativePicaProgram({}, DrawFixture().view, &reason);
        ADD_FAILURE() << "a result without identities was resolved";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "shader modules require effective source identities");
    }
    EXPECT_EQ(reason, Renderer3ds::NativePicaUberUnavailable::EffectsNotServed);
}

TEST_F(GfxVulkanPicaDrawPipelineStagesTest, ACanonicalDrawGetsItsProgramAndPipeline) {
    DrawFixture draw;
    const std::string fragment =
        "#version 450\nlayout(location = 0) out vec4 pica_color;\nvoid main() {\n    pica_color = vec4(1.0);\n}\n";
    draw.view.vertex_source = pica_pipeline_test::kVertexText;
    draw.view.fragment_source = fragment;
    draw.view.vertex_shader_key = 0x31;
    draw.view.fragment_shader_key = 0x32;
    draw.view.width = 64;
    draw.view.height = 64;
    draw.view.identity.schema_version = 3;

    NativePicaShaderDrawInputs inputs;
    inputs.native_fidelity = true;
    bool hit = true;
    const Tavro::PicaShaderPipelineResult& result =
        VulkanPicaDrawStages::ResolveNativePicaDrawShaders(*renderer_, draw.view, inputs, &hit);
    EXPECT_FALSE(hit);
    EXPECT_EQ(result.domain, Tavro::PicaShaderDomain::Canonical);
    GfxRenderingAPIVulkan::NativePicaShaderProgram& program =
        VulkanPicaDrawStages::ResolveNativePicaDrawProgram(*renderer_, draw.view, result);
    EXPECT_EQ(&VulkanPicaDrawStages::ResolveNativePicaDrawProgram(*renderer_, draw.view, result), &program);
    EXPECT_EQ(PicaDrawPipelineStageAccess::Programs(*renderer_).canonical.size(), 1u);

    for (int i = 0; i < 2; ++i) {
        const NativePicaPipelineChoice choice =
            VulkanPicaDrawStages::ChooseNativePicaPipeline(*renderer_, draw.view, result, program);
        ASSERT_NE(choice.pipeline, nullptr);
        EXPECT_NE(choice.pipeline->pipeline, VK_NULL_HANDLE);
        EXPECT_FALSE(choice.uber);
        EXPECT_EQ(choice.program, &program);
        EXPECT_EQ(VulkanPicaDrawStages::NativePicaCoveragePipeline(*renderer_, choice, result, false), nullptr);
    }
    const NativePicaPipelineCounters& counters = VulkanPicaDrawStages::NativePicaDrawPipelineCounters(*renderer_);
    EXPECT_EQ(counters.specialised_draws + counters.blocking_draws, 2u);
    EXPECT_GE(counters.specialised_draws, 1u);  // once the preparation has finished
    // With always-available programs a draw that waited counts under reason 0: the view has no uber fragment.
    EXPECT_EQ(counters.uber_unavailable_draws[0],
              renderer_->UsesAlwaysAvailablePrograms() ? counters.blocking_draws : 0u);
}

}  // namespace
}  // namespace Fast
