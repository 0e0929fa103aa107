/*
 * Checks the pass that builds a reflection environment cube from a three-colour profile and a BRDF
 * lookup table. The fixture records one execution per submission in slot 0; the cube is copied
 * back by hand, face after face, the table through the shared float readback. Reference scripts
 * supply the expected texels of both. The rebuild tests follow the pass's counters: the table is
 * built once, the cube again when the profile's signature changes or the profile is invalidated.
 */
#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <cmath>
#include <cstring>
#include <vector>

#include <nlohmann/json.hpp>

#include "fast/tavro/effects/reflections/pica_reflection_environment.h"
#include "fast/tavro/effects/reflections/reflection_brdf_shader.h"
#include "fast/tavro/effects/reflections/reflection_environment_shader.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/interop/passes/reflection_ibl_pass.h"
#include "interop_gpu_fixture.h"
#include "pass_readback.h"
#include "shaders/reference_script.h"
#include "tavro_test/spirv_in_process.h"

namespace {

using namespace Fast::Tavro;

// The signature is computed last because it covers the valid flag too: Profile(false) has the same
// three colours but another signature.
ReflectionEnvironmentProfile Profile(bool picaDerived = true) {
    ReflectionEnvironmentProfile profile;
    profile.sky = {0.2f, 0.4f, 0.9f};
    profile.horizon = {0.7f, 0.6f, 0.5f};
    profile.ground = {0.1f, 0.3f, 0.05f};
    profile.valid = picaDerived;
    profile.signature = ProfileSignature(profile);
    return profile;
}

class ReflectionIblPassTest : public interop_test::InteropGpuTest {
protected:
    void SetUp() override {
        InteropGpuTest::SetUp();
        ASSERT_TRUE(Initialize()) << context->UnavailableReason();
        ASSERT_TRUE(pass.Initialize(vulkan->PhysicalDevice(), vulkan->Device(), *context)) << pass.UnavailableReason();
    }

    void TearDown() override {
        pass.Shutdown();
        InteropGpuTest::TearDown();
    }

    // Execute is given just the slot, so it relies on Submit having wrapped the command buffer for
    // slot 0. ok is written inside the callback and read after Submit returns.
    bool Run(const ReflectionEnvironmentProfile& profile) {
        bool ok = false;
        Submit([&](VkCommandBuffer) { ok = pass.Execute(0, profile); });
        return ok;
    }

    // Mip 0 of the six faces, RGBA halves, read from their shader-read state.
    std::vector<float> ReadEnvironment() {
        constexpr std::uint32_t kSize = ReflectionIblPass::kEnvironmentSize;
        // Six faces of kSize x kSize texels at 8 bytes each, four halves.
        constexpr VkDeviceSize kBytes = 6ull * kSize * kSize * 8;
        tavro_test::VulkanTestBuffer buffer = vulkan->CreateHostBuffer(kBytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
        vulkan->Submit([&](VkCommandBuffer commandBuffer) {
            // The image belongs to the pass, so the readback moves it to the transfer layout and
            // afterwards back to the shader-read layout it was found in. Both stages stand in both
            // masks, so one helper serves either direction.
            const auto barrier = [&](VkImageLayout from, VkImageLayout to, VkAccessFlags source,
                                     VkAccessFlags destination) {
                VkImageMemoryBarrier b{};
                b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
                b.srcAccessMask = source;
                b.dstAccessMask = destination;
                b.oldLayout = from;
                b.newLayout = to;
                b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
                b.image = pass.EnvironmentImage();
                // One mip level from 0 and six layers: any further mips are not copied and keep
                // their layout.
                b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 6};
                vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT,
                                     VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0,
                                     nullptr, 0, nullptr, 1, &b);
            };
            barrier(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                    VK_ACCESS_SHADER_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT);
            // Row length and image height stay zero, which means tightly packed: face f starts at
            // texel f x kSize x kSize of the buffer.
            VkBufferImageCopy copy{};
            copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 6};
            copy.imageExtent = {kSize, kSize, 1};
            vkCmdCopyImageToBuffer(commandBuffer, pass.EnvironmentImage(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                   buffer.buffer, 1, &copy);
            barrier(VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                    VK_ACCESS_TRANSFER_READ_BIT, VK_ACCESS_SHADER_READ_BIT);
        });
        std::vector<float> values(kBytes / 2);
        const auto* halves = static_cast<const std::uint16_t*>(buffer.mapped);
        for (std::size_t i = 0; i < values.size(); ++i) values[i] = passes_test::HalfToFloat(halves[i]);
        vulkan->DestroyBuffer(buffer);
        return values;
    }

    ReflectionIblPass pass;
};

TEST(ReflectionIblPass, ConstructedAndAfterShutdownIsNotInitialized) {
    ReflectionIblPass pass;
    EXPECT_EQ(pass.UnavailableReason(), "reflection IBL pass is not initialized");
    EXPECT_EQ(pass.EnvironmentImage(), nullptr);
    NriInteropContext context;
    // Fails with the reason of the context, which was never initialized; Execute must then refuse
    // as well.
    EXPECT_FALSE(pass.Initialize(nullptr, nullptr, context));
    EXPECT_EQ(pass.UnavailableReason(), context.UnavailableReason());
    EXPECT_FALSE(pass.Execute(0, Profile()));
    pass.Shutdown();
    EXPECT_EQ(pass.UnavailableReason(), "reflection IBL pass is not initialized");
}

TEST_F(ReflectionIblPassTest, BothResolvedProgramsValidate) {
    for (const auto& [text, name] :
         {std::pair{BuildReflectionEnvironmentComputeShader(), "tavro_reflection_environment.comp"},
          std::pair{BuildReflectionBrdfComputeShader(), "tavro_reflection_brdf.comp"}}) {
        SCOPED_TRACE(name);
        const std::vector<std::uint32_t> words =
            context->shaderCompiler.Resolve(text, Fast::Renderer::SpirvStage::Compute, name, {});
        ASSERT_FALSE(words.empty());
        EXPECT_EQ(tavro_test::ValidateSpirvInProcess(words), "");
    }
    // These hold after Initialize alone; nothing has been executed in this test.
    EXPECT_TRUE(pass.ComputeOwnedByNri());
    EXPECT_TRUE(pass.EnvironmentOwnedByNri());
    EXPECT_TRUE(pass.BrdfOwnedByNri());
}

// The first execution writes both images: mip 0 of the cube is the gradient in each texel's direction, the
// table the split-sum integral.
TEST_F(ReflectionIblPassTest, TheFirstExecutionWritesTheGradientCubeAndTheBrdfTable) {
    const ReflectionEnvironmentProfile profile = Profile();
    ASSERT_TRUE(Run(profile)) << pass.UnavailableReason();
    EXPECT_TRUE(pass.ProfileUpdatedLastExecute());
    EXPECT_TRUE(pass.PicaDerivedLastExecute());
    EXPECT_TRUE(pass.BarriersOwnedByNri());
    // Two transitions for each of the two images; a rebuild of the cube alone emits 2, as the next
    // test checks.
    EXPECT_EQ(pass.LastBarrierExecution().EmittedPrivateTransitionCount(), 4u);

    const nlohmann::json gradient = effects_test::RunReferenceScript(
        "../reflections/environment_reference.py", {{"extent", ReflectionIblPass::kEnvironmentSize},
                                                     {"sky", profile.sky},
                                                     {"horizon", profile.horizon},
                                                     {"ground", profile.ground}});
    ASSERT_EQ(gradient.size(), 6u);
    const std::vector<float> cube = ReadEnvironment();
    constexpr std::size_t kTexels = ReflectionIblPass::kEnvironmentSize * ReflectionIblPass::kEnvironmentSize;
    for (std::size_t face = 0; face < 6; ++face) {
        ASSERT_EQ(gradient[face].size(), kTexels);
        for (std::size_t i = 0; i < kTexels; ++i) {
            // Matches the packing of ReadEnvironment: four floats per texel, faces one after
            // another.
            const float* texel = &cube[(face * kTexels + i) * 4];
            for (int c = 0; c < 3; ++c) {
                ASSERT_NEAR(texel[c], gradient[face][i][c].get<double>(), 2e-3) << "face " << face << " texel " << i;
            }
            // Alpha is a constant 1, which is exact in half precision, so no tolerance is needed.
            ASSERT_EQ(texel[3], 1.0f);
        }
    }

    constexpr std::uint32_t kSide = ReflectionIblPass::kBrdfSize;
    const std::vector<float> table =
        passes_test::ReadFloats(*vulkan, pass.BrdfImage(), VK_FORMAT_R16G16_SFLOAT, kSide, kSide, 2, true);
    nlohmann::json input = {{"side", 512}, {"seed", 7}, {"points", nlohmann::json::array()}};
    std::vector<std::size_t> referenced;
    // Compares every fourth column and row, starting at 1, which is about one texel in sixteen.
    // Coordinates are texel centres, and the second one is flipped: row 0 lies next to 1, the last
    // row next to 0.
    for (std::uint32_t y = 1; y < kSide; y += 4) {
        for (std::uint32_t x = 1; x < kSide; x += 4) {
            input["points"].push_back({(x + 0.5f) / kSide, 1.0f - (y + 0.5f) / kSide});
            // Index of the first of the texel's two channels, stored in the order of the points so
            // that reference[k] belongs to referenced[k].
            referenced.push_back((y * kSide + x) * 2);
        }
    }
    const nlohmann::json reference = effects_test::RunReferenceScript("../reflections/brdf_reference.py", input);
    ASSERT_EQ(reference.size(), referenced.size());
    for (std::size_t k = 0; k < referenced.size(); ++k) {
        SCOPED_TRACE(::testing::Message() << "point " << input["points"][k]);
        // The table's 256 Hammersley samples resolve grazing and rough lobes to about 1.5e-2 of the
        // reference; the program itself meets 1e-2 at 1024 samples (its own test).
        constexpr double tolerance = 2e-2;
        EXPECT_NEAR(table[referenced[k]], reference[k][0].get<double>(), tolerance);
        EXPECT_NEAR(table[referenced[k] + 1], reference[k][1].get<double>(), tolerance);
    }
}

TEST_F(ReflectionIblPassTest, OnlyAChangedProfileOrAnInvalidationRebuildsTheEnvironment) {
    ASSERT_TRUE(Run(Profile()));
    // Taken now because the count covers the latest recording: it must be above 0 here for the 0
    // after the repeated run to mean anything.
    const std::uint64_t commands = BarrierCommands();
    // The same profile records nothing and keeps the images.
    ASSERT_TRUE(Run(Profile()));
    EXPECT_FALSE(pass.ProfileUpdatedLastExecute());
    EXPECT_EQ(pass.LastBarrierExecution().EmittedPrivateTransitionCount(), 0u);
    EXPECT_EQ(BarrierCommands(), 0u);
    EXPECT_TRUE(pass.BarriersOwnedByNri());
    EXPECT_NE(commands, 0u);
    EXPECT_EQ(pass.EnvironmentBuilds(), 1u);
    EXPECT_EQ(pass.BrdfBuilds(), 1u);

    // The invalidation touches the environment only, so the same profile builds the cube again
    // with its 2 transitions while the table stays.
    pass.InvalidateProfile();
    ASSERT_TRUE(Run(Profile()));
    EXPECT_TRUE(pass.ProfileUpdatedLastExecute());
    EXPECT_EQ(pass.EnvironmentBuilds(), 2u);
    EXPECT_EQ(pass.BrdfBuilds(), 1u);
    EXPECT_EQ(pass.LastBarrierExecution().EmittedPrivateTransitionCount(), 2u);

    // The flag alone changes the signature.
    ASSERT_TRUE(Run(Profile(false)));
    EXPECT_TRUE(pass.ProfileUpdatedLastExecute());
    EXPECT_FALSE(pass.PicaDerivedLastExecute());
    EXPECT_EQ(pass.EnvironmentBuilds(), 3u);
    EXPECT_EQ(pass.BrdfBuilds(), 1u);
}

TEST_F(ReflectionIblPassTest, WithoutACommandBufferNothingIsBuilt) {
    EXPECT_FALSE(pass.Execute(1, Profile()));  // slot 1 has never been wrapped
    EXPECT_EQ(pass.UnavailableReason(), "reflection IBL NRI command buffer is unavailable");
    EXPECT_EQ(pass.EnvironmentBuilds(), 0u);
    // The refused run must leave the profile unremembered; otherwise this run would take it for
    // unchanged and build nothing.
    ASSERT_TRUE(Run(Profile()));
    EXPECT_EQ(pass.UnavailableReason(), "");
    EXPECT_EQ(pass.EnvironmentBuilds(), 1u);
    EXPECT_EQ(pass.BrdfBuilds(), 1u);
}

}  // namespace
