#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <vector>

#include "fast/scene_view/pica_perspective_camera_state.h"
#include "fast/tavro/effects/display/effect_transient_allocation_plan.h"
#include "fast/tavro/effects/reflections/hiz_reflection_filter_shader.h"
#include "fast/tavro/effects/reflections/hiz_reflection_shader.h"
#include "fast/tavro/effects/reflections/hiz_water_uniforms.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/interop/passes/effect_transient_image_arena.h"
#include "fast/tavro/interop/passes/hiz_reflection_pass.h"
#include "fast/tavro/settings/effects_settings.h"
#include "fast/tavro/shaders/water/pica_water_map.h"
#include "interop_gpu_fixture.h"
#include "pass_readback.h"
#include "tavro_test/spirv_in_process.h"

namespace {

using namespace Fast::Tavro;
using Fast::Renderer3ds::PicaPerspectiveCameraState;
using Fast::Renderer3ds::PicaWaterMap;

constexpr std::uint32_t kHiZReflectionSize = 64;
constexpr std::uint32_t kHiZReflectionUsage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;
constexpr float kHiZReflectionNear = 0.5f;
constexpr float kHiZReflectionFar = 100.0f;
constexpr float kWallDepth = 10.0f;
constexpr std::array<float, 3> kWallColour = {0.2f, 0.6f, 0.9f};
constexpr std::array<float, 3> kFloorColour = {0.5f, 0.5f, 0.5f};

// A camera at the origin looking down -z (90-degree view) over a mirror floor at y = -1 that ends at a
// coloured wall at depth 10.
float NdcOf(std::uint32_t texel) { return (static_cast<float>(texel) + 0.5f) / kHiZReflectionSize * 2.0f - 1.0f; }
float DepthAt(std::uint32_t y) {
    const float ndcY = NdcOf(y);
    return ndcY < 0.0f ? std::min(-1.0f / ndcY, kWallDepth) : kWallDepth;
}
bool Floor(std::uint32_t y) { return DepthAt(y) < kWallDepth; }

EffectTransientAllocationPlan HiZReflectionOutputPlan() {
    EffectTransientAllocationPlan plan;
    EffectTransientResource& r = plan.resources[0];
    r.resource = EffectResource::ReflectionOutput;
    r.format = VK_FORMAT_R16G16B16A16_SFLOAT;
    r.width = r.height = kHiZReflectionSize;
    r.usage = kHiZReflectionUsage;
    r.slot = 0;
    EffectTransientSlot& s = plan.slots[0];
    s.format = r.format;
    s.width = s.height = kHiZReflectionSize;
    s.usage = kHiZReflectionUsage;
    s.count = 1;
    plan.resource_count = 1;
    plan.slot_count = 1;
    plan.summary.requirement_count = 1;
    plan.summary.resource_count = 1;
    return plan;
}

EffectPassBarrierPlan HiZReflectionBarrierPlan() {
    EffectPassBarrierPlan plan;
    plan.outputs[0] = {EffectResource::ReflectionOutput, ResourceAccess::ComputeStorage, ResourceAccess::ShaderRead,
                       true, ResourceAccess::Undefined};
    plan.output_count = 1;
    plan.managed_output_count = 1;
    plan.transitions_per_execution = 2;
    plan.valid = true;
    return plan;
}

PicaPerspectiveCameraState HiZReflectionCamera() {
    PicaPerspectiveCameraState camera;
    camera.near = kHiZReflectionNear;
    camera.far = kHiZReflectionFar;
    camera.projection[0] = camera.projection[5] = 1.0f;
    camera.has_camera = true;
    return camera;
}

EffectsSettings Settings(std::uint8_t maxSteps = 64) {
    EffectsSettings settings;
    settings.Reflections.Mode = ReflectionMode::HiZ;
    settings.Reflections.Strength = 1.0f;
    settings.Reflections.MaxDistance = 40.0f;
    settings.Reflections.Thickness = 1.0f;
    settings.Reflections.EdgeFade = 0.05f;
    settings.Reflections.MaxSteps = maxSteps;
    return settings;
}

// Camera at the origin with the identity rotation, no water bodies.
HiZWaterUniforms Water() {
    HiZWaterUniforms water;
    water.view_to_world = {HiZWaterVec4{1.0f, 0.0f, 0.0f, 0.0f}, HiZWaterVec4{0.0f, 1.0f, 0.0f, 0.0f},
                           HiZWaterVec4{0.0f, 0.0f, 1.0f, 0.0f}};
    water.parameters = {0.0f, 0.0f, 0.02f, 0.0f};
    water.medium = {0.0022f, 3.0f, 4.0f, 0.6f};
    return water;
}

PicaWaterMap Map(std::uint32_t side) {
    PicaWaterMap map;
    map.resolution = side;
    map.cellSize = 1.0f;
    map.cells.assign(std::size_t{side} * side, {2.0f, 0.5f, 0.0f, 0.0f});
    map.cells[3][0] = NAN;
    return map;
}

TEST(ReflectionPush, CarriesTheSettingsProjectionAndOrientation) {
    PicaPerspectiveCameraState camera = HiZReflectionCamera();
    camera.projection[8] = 0.25f;
    camera.projection[9] = -0.5f;
    struct Case {
        std::optional<PicaSurfaceCoordinates> coordinates;
        std::uint32_t code;
    };
    for (const Case& c : {Case{std::nullopt, 0}, Case{PicaSurfaceCoordinates{0}, 1}, Case{PicaSurfaceCoordinates{1}, 3}}) {
        const ReflectionPush push = BuildReflectionPush(240, 400, 9, camera, Settings(), c.coordinates);
        EXPECT_EQ(push.surface_orientation, c.code);
        EXPECT_EQ(push.extent[1], 400u);
        EXPECT_EQ(push.inverse_size[0], 1.0f / 240.0f);
        EXPECT_EQ(push.hiz_mip_count, 9u);
        EXPECT_EQ(push.projection_offset_x, 0.25f);
        EXPECT_EQ(push.projection_offset_y, -0.5f);
        EXPECT_EQ(push.normal_sigma, 16.0f);
        EXPECT_EQ(push.max_steps, 64u);
        EXPECT_EQ(push.max_distance, 40.0f);
    }
}

TEST(HiZReflectionPass, ConstructedAndAfterShutdownIsNotInitialized) {
    HiZReflectionPass pass;
    EXPECT_EQ(pass.UnavailableReason(), "SSR pass is not initialized");
    NriInteropContext context;
    EXPECT_FALSE(pass.Initialize(nullptr, nullptr, context));
    EXPECT_EQ(pass.UnavailableReason(), context.UnavailableReason());
    pass.Shutdown();
    EXPECT_EQ(pass.UnavailableReason(), "SSR pass is not initialized");
}

class HiZReflectionPassTest : public interop_test::InteropGpuTest {
protected:
    void SetUp() override {
        InteropGpuTest::SetUp();
        ASSERT_TRUE(Initialize()) << context->UnavailableReason();
        context->SetRecordedWorkBoundary([this] {
            ++waits;
            return true;
        });
        ASSERT_TRUE(arena.Initialize(vulkan->Device(), *context));
        ASSERT_TRUE(arena.Configure(HiZReflectionOutputPlan())) << arena.UnavailableReason();
        ASSERT_TRUE(pass.Initialize(vulkan->PhysicalDevice(), vulkan->Device(), *context)) << pass.UnavailableReason();
        std::vector<float> depth, normal, material;
        for (std::uint32_t y = 0; y < kHiZReflectionSize; ++y) {
            for (std::uint32_t x = 0; x < kHiZReflectionSize; ++x) {
                const bool floor = Floor(y);
                depth.push_back(DepthAt(y));
                const std::array<float, 4> n = floor ? std::array<float, 4>{0.5f, 1.0f, 0.5f, 1.0f}
                                                     : std::array<float, 4>{0.5f, 0.5f, 1.0f, 1.0f};
                normal.insert(normal.end(), n.begin(), n.end());
                // Floor: full strength, roughness 0, reflection weight 1; the wall does not reflect.
                const std::array<float, 4> m = floor ? std::array<float, 4>{1.0f, 0.0f, 127.0f / 255.0f, 0.0f}
                                                     : std::array<float, 4>{0.0f, 0.5f, 0.0f, 0.0f};
                material.insert(material.end(), m.begin(), m.end());
            }
        }
        hiz = Image(VK_FORMAT_R32_SFLOAT, depth);
        normals = Image(VK_FORMAT_R32G32B32A32_SFLOAT, normal);
        materials = Image(VK_FORMAT_R32G32B32A32_SFLOAT, material);
    }

    void TearDown() override {
        pass.Shutdown();
        arena.Shutdown();
        for (tavro_test::VulkanTestImage& image : images) vulkan->DestroyImage(image);
        InteropGpuTest::TearDown();
    }

    VkImage Image(VkFormat format, const std::vector<float>& texels) {
        tavro_test::VulkanTestImage image =
            vulkan->CreateImage(kHiZReflectionSize, kHiZReflectionSize, format, VK_IMAGE_USAGE_SAMPLED_BIT);
        vulkan->UploadSampledImage(image, texels.data(), texels.size() * 4);
        images.push_back(image);
        return image.image;
    }

    VkImage Colour() {
        std::vector<float> colour;
        for (std::uint32_t y = 0; y < kHiZReflectionSize; ++y) {
            for (std::uint32_t x = 0; x < kHiZReflectionSize; ++x) {
                const auto& c = Floor(y) ? kFloorColour : kWallColour;
                colour.insert(colour.end(), {c[0], c[1], c[2], 1.0f});
            }
        }
        return Image(VK_FORMAT_R32G32B32A32_SFLOAT, colour);
    }

    bool Configure(VkImage colour) {
        return pass.Configure(*arena.Find(EffectResource::ReflectionOutput), colour, VK_FORMAT_R32G32B32A32_SFLOAT,
                              hiz, VK_FORMAT_R32_SFLOAT, normals, VK_FORMAT_R32G32B32A32_SFLOAT, materials,
                              VK_FORMAT_R32G32B32A32_SFLOAT);
    }

    bool Run(std::uint32_t slot = 0, const EffectsSettings& settings = Settings(), const PicaWaterMap* map = nullptr,
             std::uint64_t key = 0) {
        VkCommandBuffer commandBuffer = vulkan->BeginOneTimeCommands();
        EXPECT_TRUE(context->WrapFrameCommandBuffer(slot, commandBuffer));
        const bool ok = pass.Execute(commandBuffer, slot, 1, HiZReflectionCamera(), settings,
                                     HiZReflectionBarrierPlan(), std::nullopt, Water(), map, key);
        vulkan->EndOneTimeCommands(commandBuffer);
        return ok;
    }

    std::vector<float> Read(VkImage_T* image) {
        return passes_test::ReadFloats(*vulkan, image, VK_FORMAT_R16G16B16A16_SFLOAT, kHiZReflectionSize,
                                       kHiZReflectionSize, 4, true);
    }

    NriEffectGraphTransientImageArena arena;
    HiZReflectionPass pass;
    std::vector<tavro_test::VulkanTestImage> images;
    VkImage hiz = VK_NULL_HANDLE;
    VkImage normals = VK_NULL_HANDLE;
    VkImage materials = VK_NULL_HANDLE;
    int waits = 0;
};

TEST_F(HiZReflectionPassTest, BothResolvedProgramsValidate) {
    for (const auto& [text, name] :
         {std::pair{BuildHiZReflectionComputeShader(), "tavro_hiz_reflection.comp"},
          std::pair{BuildHiZReflectionBilateralFilterShader(), "tavro_hiz_reflection_filter.comp"},
          std::pair{BuildHiZReflectionComputeShaderWithoutWater(), "tavro_hiz_reflection_dry.comp"},
          std::pair{BuildHiZReflectionBilateralFilterShaderWithoutWater(), "tavro_hiz_reflection_filter_dry.comp"}}) {
        SCOPED_TRACE(name);
        const std::vector<std::uint32_t> words =
            context->shaderCompiler.Resolve(text, Fast::Renderer::SpirvStage::Compute, name, {});
        ASSERT_FALSE(words.empty());
        EXPECT_EQ(tavro_test::ValidateSpirvInProcess(words), "");
    }
}

// The floor shows the wall where its mirrored rays meet it (rows nearer than half the wall's depth: beyond
// that the rays leave the screen at the top); the wall itself reflects nothing.
TEST_F(HiZReflectionPassTest, AMirrorFloorShowsTheWallsColour) {
    ASSERT_TRUE(Configure(Colour())) << pass.UnavailableReason();
    ASSERT_TRUE(Run()) << pass.UnavailableReason();
    EXPECT_TRUE(pass.OutputsOwnedByNri());
    EXPECT_TRUE(pass.ComputeOwnedByNri());
    EXPECT_TRUE(pass.BarriersOwnedByNri());
    EXPECT_EQ(pass.LastBarrierExecution().EmittedGraphTransitionCount(), 2u);
    EXPECT_EQ(pass.LastBarrierExecution().EmittedPrivateTransitionCount(), 2u);
    const std::vector<float> reflection = Read(pass.OutputImage());
    int hits = 0;
    for (std::uint32_t y = 2; y < kHiZReflectionSize - 2; ++y) {
        for (std::uint32_t x = 16; x < 48; ++x) {
            const float* texel = &reflection[(y * kHiZReflectionSize + x) * 4];
            if (!Floor(y)) {
                EXPECT_EQ(texel[3], 0.0f) << x << "," << y;
                continue;
            }
            if (DepthAt(y) > 5.0f || !Floor(y + 2)) continue;
            ++hits;
            EXPECT_GT(texel[3], 0.1f) << x << "," << y;
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(texel[c], kWallColour[c], 4e-3f) << x << "," << y;
        }
    }
    EXPECT_GT(hits, 100);

    // Without steps nothing off water is hit.
    ASSERT_TRUE(Run(0, Settings(0)));
    for (std::size_t i = 0; i < kHiZReflectionSize * kHiZReflectionSize; ++i)
        ASSERT_EQ(Read(pass.OutputImage())[4 * i + 3], 0.0f) << i;
}

TEST_F(HiZReflectionPassTest, TheWaterMapIsCopiedOncePerKeyAndParityWithoutItsNaNs) {
    ASSERT_TRUE(Configure(Colour()));
    const PicaWaterMap map = Map(HiZReflectionPass::kWaterMapSide);
    for (std::uint32_t frame = 0; frame < 4; ++frame) ASSERT_TRUE(Run(frame & 1u, Settings(), &map, 7));
    EXPECT_EQ(pass.WaterMapCopies(0), 1u);
    EXPECT_EQ(pass.WaterMapCopies(1), 1u);
    for (std::uint32_t parity : {0u, 1u}) {
        const float* texels = pass.MappedWaterMap(parity);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(texels[3 * 4]), 0xF149F2CAu);
        EXPECT_EQ(texels[0], 2.0f);
        EXPECT_EQ(texels[1], 0.5f);
    }
    ASSERT_TRUE(Run(0, Settings(), &map, 8));
    EXPECT_EQ(pass.WaterMapCopies(0), 2u);

    // A map of another size, or none, leaves no water behind: one fill per parity.
    const PicaWaterMap small = Map(256);
    ASSERT_TRUE(Run(0, Settings(), &small, 9));
    ASSERT_TRUE(Run(0, Settings(), nullptr, 0));
    EXPECT_EQ(pass.WaterMapCopies(0), 3u);
    EXPECT_EQ(pass.MappedWaterMap(0)[0], std::bit_cast<float>(0xF149F2CAu));
    ASSERT_TRUE(Run(0, Settings(), &map, 7));
    EXPECT_EQ(pass.WaterMapCopies(0), 4u);
    EXPECT_EQ(pass.MappedWaterMap(0)[0], 2.0f);
}

TEST_F(HiZReflectionPassTest, AlternatingColourImagesShareOneConfigurationUntilAFifth) {
    std::vector<VkImage> colours;
    for (int i = 0; i < 5; ++i) colours.push_back(Colour());
    ASSERT_TRUE(Configure(colours[0]));
    EXPECT_EQ(pass.Rebuilds(), 1u);
    for (int frame = 0; frame < 6; ++frame) {
        ASSERT_TRUE(Configure(colours[frame % 2]));
        ASSERT_TRUE(Run(frame & 1));
    }
    EXPECT_EQ(pass.ColorSetCount(), 2u);
    EXPECT_EQ(pass.Rebuilds(), 1u);
    EXPECT_EQ(waits, 0);
    ASSERT_TRUE(Configure(colours[2]));
    ASSERT_TRUE(Configure(colours[3]));
    EXPECT_EQ(pass.ColorSetCount(), 4u);
    EXPECT_EQ(waits, 0);
    ASSERT_TRUE(Configure(colours[4]));
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(pass.Rebuilds(), 2u);
    EXPECT_EQ(pass.ColorSetCount(), 1u);
    EXPECT_EQ(pass.UnavailableReason(), "");
    ASSERT_TRUE(Run());
}

}  // namespace
