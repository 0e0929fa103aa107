#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "backend_window_fixture.h"
#include "fast/tavro/shaders/manifest/pica_graphics_pipeline_manifest_writer.h"
#include "fast/tavro/shaders/stores/pica_aot_shader_pack_writer.h"
#include "gfx_vulkan_pica_pipeline_test_support.h"
#include "tavro_test/temp_dir.h"

namespace Fast {
namespace {

using namespace pica_pipeline_test;
using Counters = std::array<std::uint64_t, 3>;  // created, reused, skipped
using Entry = Tavro::PicaGraphicsPipelineManifestEntry;

constexpr std::uint32_t kSchema = 3;
constexpr std::uint32_t kMaterialGuideBaseline = 0x4000;

// An entry of the fixture's one-attribute draw and the pack's two programs.
Entry MakeEntry(std::uint8_t cull, std::uint8_t domain = 0) {
    Entry entry;
    entry.descriptor_schema_version = kSchema;
    entry.domain = domain;
    entry.applied_instrumentation_features = domain != 0 ? kMaterialGuideBaseline : 0;
    entry.vertex_shader_key = 0x100 + cull;
    entry.fragment_shader_key = 0x200 + cull;
    entry.vertex_source = Tavro::IdentifyPicaAotShaderSource(kVertexText);
    entry.fragment_source = Tavro::IdentifyPicaAotShaderSource(FragmentText(0));
    entry.cull_mode = cull;
    entry.vertex_bindings = {{0, 16, false}};
    entry.vertex_attributes = {{0, 0, 3, 4, 0}};
    entry.color_write_mask = 0x0F;
    // The scene-domain draw tests depth, so its pipeline differs from the canonical one of its cull mode.
    entry.depth_test_enabled = entry.depth_write_enabled = domain != 0;
    return entry;
}

class PrewarmTestBase : public vulkan_backend_test::BackendRendererTest {
protected:
    void SetUp() override {
        BackendRendererTest::SetUp();
        GfxRenderingAPIVulkan& renderer = *renderer_;
        PicaPipelineAccess::Features(renderer).nativeFidelity = false;
        PicaPipelineAccess::Requirements(renderer) = 0;
    }

    // The pack holds the vertex program, the plain fragment program and, with `nri`, its render-interface
    // form (the same text).
    void HandIn(const std::vector<Entry>& entries, bool nri = false) {
        GfxRenderingAPIVulkan& renderer = *renderer_;
        const std::string fragment = FragmentText(0);
        std::vector<Tavro::PicaAotShaderBinary> binaries{
            {Tavro::PicaAotShaderStage::Vertex, Tavro::IdentifyPicaAotShaderSource(kVertexText),
             PicaPipelineAccess::Compile(renderer, kVertexText, true)},
            {Tavro::PicaAotShaderStage::Fragment, Tavro::IdentifyPicaAotShaderSource(fragment),
             PicaPipelineAccess::Compile(renderer, fragment, false)}};
        if (nri) {
            binaries.push_back({Tavro::PicaAotShaderStage::NriFragment, Tavro::IdentifyPicaAotShaderSource(fragment),
                                binaries[1].spirv});
        }
        std::string error;
        ASSERT_TRUE(Tavro::WritePicaAotShaderPack(directory_.Path() / "pack.bin", kSchema, binaries, &error)) << error;
        ASSERT_TRUE(PicaPipelineAccess::Pack(renderer).Load(directory_.Path() / "pack.bin", &error)) << error;
        ASSERT_TRUE(Tavro::WritePicaGraphicsPipelineManifest(directory_.Path() / "manifest.json", kSchema, entries,
                                                             &error))
            << error;
        ASSERT_TRUE(PicaPipelineAccess::Manifest(renderer).Load(directory_.Path() / "manifest.json", &error)) << error;
        PicaPipelineAccess::PrewarmEnabled(renderer) = true;
    }

    Counters Prewarm() {
        renderer_->PrewarmNativePicaPipelines();
        return PicaPipelineAccess::PrewarmCounters(*renderer_);
    }

    tavro_test::TempDir directory_;
};

// Without the bridge every prewarmed pipeline is a plain one. Start-up reads the switch, so it is a member.
class GfxVulkanPicaPrewarmTest : public PrewarmTestBase {
protected:
    ScopedEnv noBridge_{"TAVRO_GRAPHICS_NRI_PICA_PIPELINES", "0"};
};

TEST_F(GfxVulkanPicaPrewarmTest, TheFirstFrameOfAProfileCreatesItsPipelinesAndLaterFramesNothing) {
    GfxRenderingAPIVulkan& renderer = *renderer_;
    Entry otherRequirements = MakeEntry(0);
    otherRequirements.attachment_requirements_key = 0x20;
    Entry fourSamples = MakeEntry(1);
    fourSamples.sample_count = 4;
    HandIn({MakeEntry(0), MakeEntry(1), MakeEntry(2), MakeEntry(0, 1), otherRequirements, fourSamples});

    // The first entry was drawn before, by a program of the same texts that the table does not hold.
    {
        ProgramFixture program(renderer);
        DrawFixture draw;
        Acquire(renderer, draw.view, program.program);
    }
    const std::uint64_t pairs = PicaPipelineAccess::ShaderPairs(renderer);
    EXPECT_EQ(Prewarm(), (Counters{3, 1, 0}));
    EXPECT_EQ(PicaPipelineAccess::PrewarmedProfiles(renderer), 1u);
    EXPECT_EQ(PicaPipelineAccess::Records(renderer), 4u);
    // One program per table, made from the pack.
    EXPECT_EQ(PicaPipelineAccess::ShaderPairs(renderer), pairs + 2);
    EXPECT_EQ(Prewarm(), (Counters{3, 1, 0}));

    // The pipeline reset forgets the profile; its pipelines are made again with the programs kept.
    PicaPipelineAccess::ResetPipelines(renderer);
    EXPECT_EQ(PicaPipelineAccess::PrewarmedProfiles(renderer), 0u);
    EXPECT_EQ(Prewarm(), (Counters{7, 1, 0}));
    EXPECT_EQ(PicaPipelineAccess::ShaderPairs(renderer), pairs + 2);

    // Faithful rendering is another profile without the instrumented entry.
    PicaPipelineAccess::Features(renderer).nativeFidelity = true;
    EXPECT_EQ(Prewarm(), (Counters{7, 4, 0}));
    EXPECT_EQ(PicaPipelineAccess::PrewarmedProfiles(renderer), 2u);

    // Requirements no entry uses: nothing made or counted, but the profile is done.
    PicaPipelineAccess::Requirements(renderer) = 0x7F;
    EXPECT_EQ(Prewarm(), (Counters{7, 4, 0}));
    EXPECT_EQ(PicaPipelineAccess::PrewarmedProfiles(renderer), 3u);

    // Another sample count resets the pipelines and prewarms the entries recorded at it.
    PicaPipelineAccess::Requirements(renderer) = 0;
    PicaPipelineAccess::ApplySamples(renderer, VK_SAMPLE_COUNT_4_BIT);
    EXPECT_EQ(PicaPipelineAccess::PrewarmedProfiles(renderer), 0u);
    EXPECT_EQ(Prewarm(), (Counters{8, 4, 0}));
    EXPECT_EQ(PicaPipelineAccess::Records(renderer), 1u);
}

TEST_F(GfxVulkanPicaPrewarmTest, NothingHappensUnlessEnabledWithAManifestAndAPack) {
    GfxRenderingAPIVulkan& renderer = *renderer_;
    HandIn({MakeEntry(0)});
    PicaPipelineAccess::PrewarmEnabled(renderer) = false;
    EXPECT_EQ(Prewarm(), (Counters{0, 0, 0}));
    PicaPipelineAccess::PrewarmEnabled(renderer) = true;
    PicaPipelineAccess::Pack(renderer).Clear();
    EXPECT_EQ(Prewarm(), (Counters{0, 0, 0}));
    EXPECT_EQ(PicaPipelineAccess::PrewarmedProfiles(renderer), 0u);
    EXPECT_EQ(PicaPipelineAccess::Records(renderer), 0u);
}

TEST_F(GfxVulkanPicaPrewarmTest, EntriesThePackCannotServeAreSkipped) {
    GfxRenderingAPIVulkan& renderer = *renderer_;
    Entry missingFragment = MakeEntry(1);
    missingFragment.fragment_source = Tavro::IdentifyPicaAotShaderSource(FragmentText(1));
    HandIn({MakeEntry(0), missingFragment});
    EXPECT_EQ(Prewarm(), (Counters{1, 0, 1}));
    EXPECT_EQ(PicaPipelineAccess::Records(renderer), 1u);
}

// With the bridge every prewarmed pipeline is owned; an entry without the render-interface form cannot be.
class GfxVulkanPicaPrewarmBridgeTest : public PrewarmTestBase {
protected:
    ScopedEnv bridge_{"TAVRO_GRAPHICS_NRI_PICA_PIPELINES", nullptr};
};

TEST_F(GfxVulkanPicaPrewarmBridgeTest, OwnedPipelinesForEntriesWithTheRenderInterfaceForm) {
    GfxRenderingAPIVulkan& renderer = *renderer_;
    ASSERT_TRUE(PicaPipelineAccess::Bridge(renderer).OwnedDrawsEnabled());
    Entry owned = MakeEntry(1);
    owned.nri_fragment_available = true;
    owned.nri_fragment_source = Tavro::IdentifyPicaAotShaderSource(FragmentText(0));
    HandIn({MakeEntry(0), owned}, true);
    const std::uint64_t vulkanPipelines = PicaPipelineAccess::Created(renderer);
    EXPECT_EQ(Prewarm(), (Counters{1, 0, 1}));
    EXPECT_EQ(PicaPipelineAccess::Bridge(renderer).OwnedPipelineCount(), 1u);
    EXPECT_EQ(PicaPipelineAccess::Created(renderer), vulkanPipelines);
}

}  // namespace
}  // namespace Fast
