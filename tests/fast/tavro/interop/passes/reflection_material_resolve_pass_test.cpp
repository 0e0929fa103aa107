/*
 * Checks the compute pass that weights reflection radiance by surface material and a BRDF table.
 * The fixture takes a 3 x 2 output image from a transient image arena and uploads small inputs
 * with one material per column, so each column has one expected weight. A test first hands the
 * arena's image to Configure, then records Execute or ClearOutput through Submit and reads the
 * halves back as floats. The failure tests check the reported reason and what stays unchanged.
 */
#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <array>
#include <vector>

#include "fast/scene_view/pica_perspective_camera_state.h"
#include "fast/tavro/effects/display/effect_transient_allocation_plan.h"
#include "fast/tavro/effects/reflections/reflection_material_resolve_shader.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/interop/passes/effect_transient_image_arena.h"
#include "fast/tavro/interop/passes/reflection_material_resolve_pass.h"
#include "interop_gpu_fixture.h"
#include "pass_readback.h"
#include "tavro_test/spirv_in_process.h"

namespace {

using namespace Fast::Tavro;
using Fast::Renderer3ds::PicaPerspectiveCameraState;

constexpr std::uint32_t kResolveWidth = 3;
constexpr std::uint32_t kResolveHeight = 2;
constexpr std::uint32_t kResolveUsage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;

// Plans one image in one slot. The slot repeats the resource's format, extent and usage, and the
// counts must agree with the entries filled in here.
EffectTransientAllocationPlan ResolveOutputPlan() {
    EffectTransientAllocationPlan plan;
    EffectTransientResource& r = plan.resources[0];
    r.resource = EffectResource::ReflectionOutput;
    r.format = VK_FORMAT_R16G16B16A16_SFLOAT;
    r.width = kResolveWidth;
    r.height = kResolveHeight;
    r.usage = kResolveUsage;
    r.slot = 0;
    EffectTransientSlot& s = plan.slots[0];
    s.format = r.format;
    s.width = kResolveWidth;
    s.height = kResolveHeight;
    s.usage = kResolveUsage;
    s.count = 1;
    plan.resource_count = 1;
    plan.slot_count = 1;
    plan.summary.requirement_count = 1;
    plan.summary.resource_count = 1;
    return plan;
}

// The output is written as a storage image and left readable by shaders, which makes two
// transitions per execution: into storage access and out of it. Read depends on that final state.
EffectPassBarrierPlan ResolveBarrierPlan() {
    EffectPassBarrierPlan plan;
    plan.outputs[0] = {EffectResource::ReflectionOutput, ResourceAccess::ComputeStorage, ResourceAccess::ShaderRead,
                       true, ResourceAccess::Undefined};
    plan.output_count = 1;
    plan.managed_output_count = 1;
    plan.transitions_per_execution = 2;
    plan.valid = true;
    return plan;
}

PicaPerspectiveCameraState ResolveCamera() {
    PicaPerspectiveCameraState camera;
    camera.near = 1.0f;
    camera.far = 100.0f;
    // Near 1 and far 100 give -100 / 99 twice: at z = -1 the depth is (100 - 100) / 99 = 0, at z =
    // -100 it is (10000 - 100) / 99 / 100 = 1. The matrix is invertible, which Execute requires.
    camera.projection = {1.0f, 0, 0, 0, 0, 1.0f, 0, 0, 0, 0, -100.0f / 99.0f, -1.0f, 0, 0, -100.0f / 99.0f, 0};
    camera.has_camera = true;
    return camera;
}

class ReflectionMaterialResolvePassTest : public interop_test::InteropGpuTest {
protected:
    void SetUp() override {
        InteropGpuTest::SetUp();
        ASSERT_TRUE(Initialize()) << context->UnavailableReason();
        ASSERT_TRUE(arena.Initialize(vulkan->Device(), *context));
        ASSERT_TRUE(pass.Initialize(vulkan->PhysicalDevice(), vulkan->Device(), *context)) << pass.UnavailableReason();
        // Only the arena is configured here. Each test passes the image to pass.Configure itself,
        // so the unconfigured pass can be tested too.
        ASSERT_TRUE(arena.Configure(ResolveOutputPlan())) << arena.UnavailableReason();
        // Columns: reflection weight 127/255 (factor 1), 254/255 (factor 2), and a surface that reflects nothing.
        const std::uint32_t materials[] = {0x007F00FFu, 0x00FE00FFu, 0u};
        std::vector<std::uint32_t> material(kResolveWidth * kResolveHeight),
            normal(kResolveWidth * kResolveHeight, 0xFFFF8080u);
        // On a little-endian machine the lowest byte comes first: 0x007F00FF is red 255, green 0,
        // blue 127, alpha 0.
        for (std::uint32_t i = 0; i < material.size(); ++i) material[i] = materials[i % kResolveWidth];
        normals = Image(kResolveWidth, kResolveHeight, VK_FORMAT_R8G8B8A8_UNORM, normal.data(), normal.size() * 4);
        // The local vector hides the member of the same name, hence this->.
        this->material =
            Image(kResolveWidth, kResolveHeight, VK_FORMAT_R8G8B8A8_UNORM, material.data(), material.size() * 4);
        // Scale and bias summing to one half everywhere.
        const std::vector<float> table(64 * 64 * 2, 0.25f);
        brdf = Image(64, 64, VK_FORMAT_R32G32_SFLOAT, table.data(), table.size() * 4);
    }

    void TearDown() override {
        // Pass before arena, since the pass writes to the arena's image; the input images follow
        // once neither needs them.
        pass.Shutdown();
        arena.Shutdown();
        for (tavro_test::VulkanTestImage& image : images) vulkan->DestroyImage(image);
        InteropGpuTest::TearDown();
    }

    VkImage Image(std::uint32_t width, std::uint32_t height, VkFormat format, const void* texels, std::size_t size) {
        tavro_test::VulkanTestImage image = vulkan->CreateImage(width, height, format, VK_IMAGE_USAGE_SAMPLED_BIT);
        vulkan->UploadSampledImage(image, texels, size);
        images.push_back(image);
        return image.image;
    }

    // Fills the output extent with one colour, so differences between columns come from the
    // material alone.
    VkImage Radiance(std::array<float, 4> colour) {
        std::vector<float> texels;
        for (std::uint32_t i = 0; i < kResolveWidth * kResolveHeight; ++i)
            texels.insert(texels.end(), colour.begin(), colour.end());
        return Image(kResolveWidth, kResolveHeight, VK_FORMAT_R32G32B32A32_SFLOAT, texels.data(), texels.size() * 4);
    }

    // A default layering selects the plain resolve, {true, 1.0f, false} the fill mode. The camera
    // can be replaced to provoke a failure.
    bool Run(VkImage radiance, ReflectionResolveLayering layering,
             const PicaPerspectiveCameraState& camera = ResolveCamera()) {
        bool ok = false;
        Submit([&](VkCommandBuffer) {
            ok = pass.Execute(0, radiance, VK_FORMAT_R32G32B32A32_SFLOAT, normals, VK_FORMAT_R8G8B8A8_UNORM, material,
                              VK_FORMAT_R8G8B8A8_UNORM, brdf, VK_FORMAT_R32G32_SFLOAT, camera, 0.0f,
                              ResolveBarrierPlan(), std::nullopt, layering);
        });
        return ok;
    }

    std::vector<float> Read() {
        return passes_test::ReadFloats(*vulkan, pass.OutputImage(), VK_FORMAT_R16G16B16A16_SFLOAT, kResolveWidth,
                                       kResolveHeight, 4, true);
    }

    NriEffectGraphTransientImageArena arena;
    ReflectionMaterialResolvePass pass;
    std::vector<tavro_test::VulkanTestImage> images;
    // Handles without ownership; the images list destroys these images in TearDown.
    VkImage normals = VK_NULL_HANDLE;
    VkImage material = VK_NULL_HANDLE;
    VkImage brdf = VK_NULL_HANDLE;
};

TEST_F(ReflectionMaterialResolvePassTest, TheResolvedProgramValidates) {
    const std::vector<std::uint32_t> words =
        context->shaderCompiler.Resolve(BuildReflectionMaterialResolveComputeShader(),
                                        Fast::Renderer::SpirvStage::Compute, "tavro_reflection_material_resolve.comp", {});
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(tavro_test::ValidateSpirvInProcess(words), "");
}

TEST_F(ReflectionMaterialResolvePassTest, UnconfiguredItNeitherClearsNorResolves) {
    // Starts as true so that the false below can only come from ClearOutput.
    bool ok = true;
    Submit([&](VkCommandBuffer) { ok = pass.ClearOutput(0, ResolveBarrierPlan()); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(pass.UnavailableReason(), "reflection material resolve output is not configured");
    EXPECT_FALSE(Run(Radiance({1, 1, 1, 1}), {}));
    EXPECT_EQ(pass.UnavailableReason(), "reflection material resolve inputs are unavailable");
}

// The weight is the material's reflection weight (blue x 255 / 127) x reflectivity x the BRDF sum; fill mode
// keeps what a covered texel holds and leaves nothing where neither layer has weight.
TEST_F(ReflectionMaterialResolvePassTest, WeightsFollowTheMaterialAndFillModeKeepsCoveredTexels) {
    ASSERT_TRUE(pass.Configure(*arena.Find(EffectResource::ReflectionOutput)));
    ASSERT_TRUE(Run(Radiance({0.5f, 0.25f, 0.125f, 1.0f}), {})) << pass.UnavailableReason();
    EXPECT_EQ(pass.LastState().surface_orientation, 0u);
    std::vector<float> own = Read();
    // The table's scale and bias sum to 0.5, so the columns weigh 1 x 0.5 = 0.5, 2 x 0.5 = 1 and
    // 0. The weight goes to alpha; the colour is stored unscaled.
    for (std::uint32_t y = 0; y < kResolveHeight; ++y) {
        const float* row = &own[y * kResolveWidth * 4];
        EXPECT_NEAR(row[3], 0.5f, 1e-3f);      // 127 / 255: factor 1
        EXPECT_NEAR(row[4 + 3], 1.0f, 1e-3f);  // 254 / 255: factor 2
        EXPECT_EQ(row[8 + 3], 0.0f);
        EXPECT_EQ(row[4], 0.5f);
        EXPECT_EQ(row[5], 0.25f);
    }

    // Runs on top of the previous output, so the order matters. The radiance of 4 exceeds each
    // stored colour and would show at once if a covered texel were overwritten.
    ASSERT_TRUE(Run(Radiance({4.0f, 4.0f, 4.0f, 1.0f}), {true, 1.0f, false}));
    const std::vector<float> filled = Read();
    for (std::uint32_t y = 0; y < kResolveHeight; ++y) {
        const float* row = &filled[y * kResolveWidth * 4];
        // Fully covered: the screen-space texel whatever the radiance.
        EXPECT_EQ(row[4 + 0], 0.5f);
        EXPECT_EQ(row[4 + 1], 0.25f);
        EXPECT_EQ(row[4 + 2], 0.125f);
        EXPECT_EQ(row[4 + 3], 1.0f);
        for (int c = 0; c < 4; ++c) EXPECT_EQ(row[8 + c], 0.0f);  // no coverage and no weight
    }

    // Clearing comes after runs that left nonzero texels, so the zeros are its own work.
    bool cleared = false;
    Submit([&](VkCommandBuffer) { cleared = pass.ClearOutput(0, ResolveBarrierPlan()); });
    ASSERT_TRUE(cleared) << pass.UnavailableReason();
    for (float value : Read()) EXPECT_EQ(value, 0.0f);
    EXPECT_TRUE(pass.BarriersOwnedByNri());
}

TEST_F(ReflectionMaterialResolvePassTest, ASingularProjectionFailsAndRecordsNothing) {
    // Configured first, so that the refusal comes from the projection and not from a missing
    // output.
    ASSERT_TRUE(pass.Configure(*arena.Find(EffectResource::ReflectionOutput)));
    PicaPerspectiveCameraState singular = ResolveCamera();
    singular.projection = {};
    EXPECT_FALSE(Run(Radiance({1, 1, 1, 1}), {}, singular));
    EXPECT_EQ(pass.UnavailableReason(), "reflection material resolve projection is not invertible");
    EXPECT_EQ(BarrierCommands(), 0u);
}

// A new output waits for recorded work; a failed wait says so and keeps the old configuration.
TEST_F(ReflectionMaterialResolvePassTest, AFailedWaitForANewOutputNamesItself) {
    const NriEffectGraphTransientImageBinding bound = *arena.Find(EffectResource::ReflectionOutput);
    ASSERT_TRUE(pass.Configure(bound));
    NriEffectGraphTransientImageBinding moved = bound;
    moved.texture.image = material;  // another image of the same kind; nothing reads it before the wait
    // From here on a wait reports failure. The first Configure had no output to replace; the
    // second one has to wait and so fails.
    context->SetRecordedWorkBoundary([] { return false; });
    EXPECT_FALSE(pass.Configure(moved));
    EXPECT_EQ(pass.UnavailableReason(), "reflection material resolve resize wait failed");
    EXPECT_EQ(pass.OutputImage(), bound.texture.image);
    // Removes the failing boundary before TearDown shuts down the pass and the arena.
    context->SetRecordedWorkBoundary({});
}

}  // namespace
