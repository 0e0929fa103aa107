/*
 * Runs the screen-space reflection pass on small synthetic scenes and checks its output and its
 * bookkeeping. The scene is a mirror floor before a coloured wall, given as depth, normal,
 * material and colour images. One fixture covers the hit colours, the water map copies and the
 * colour image sets. The other compares the tile path, which classifies tiles and dispatches only
 * the listed ones, bit for bit with whole-extent dispatches of reference shaders. In both, the
 * arena must hold an output of the right extent before the pass is configured, and the pass must
 * be configured before it executes.
 */
#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fast/scene_view/pica_perspective_camera_state.h"
#include "fast/tavro/effects/display/effect_transient_allocation_plan.h"
#include "fast/tavro/effects/reflections/hiz_reflection_filter_shader.h"
#include "fast/tavro/effects/reflections/hiz_reflection_shader.h"
#include "fast/tavro/effects/reflections/hiz_reflection_tiles_shader.h"
#include "fast/tavro/effects/reflections/hiz_water_uniforms.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/interop/passes/effect_transient_image_arena.h"
#include "fast/tavro/interop/passes/hiz_reflection_pass.h"
#include "fast/tavro/settings/effects_settings.h"
#include "fast/tavro/shaders/water/pica_water_map.h"
#include "interop_gpu_fixture.h"
#include "pass_readback.h"
#include "shaders/image_compute_harness.h"
#include "tavro_test/spirv_in_process.h"

namespace {

using namespace Fast::Tavro;
using Fast::Renderer3ds::PicaPerspectiveCameraState;
using Fast::Renderer3ds::PicaWaterMap;

constexpr std::uint32_t kHiZReflectionSize = 64;
constexpr std::uint32_t kHiZReflectionUsage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;
constexpr float kHiZReflectionNear = 0.5f;
constexpr float kHiZReflectionFar = 100.0f;
// The floor ends here, so this is also the largest depth in the scene apart from the sky of some
// tile cases.
constexpr float kWallDepth = 10.0f;
constexpr std::array<float, 3> kWallColour = {0.2f, 0.6f, 0.9f};
constexpr std::array<float, 3> kFloorColour = {0.5f, 0.5f, 0.5f};

// A camera at the origin looking down -z (90-degree view) over a mirror floor at y = -1 that ends at a
// coloured wall at depth 10.
float NdcOf(std::uint32_t texel) { return (static_cast<float>(texel) + 0.5f) / kHiZReflectionSize * 2.0f - 1.0f; }
float DepthAt(std::uint32_t y) {
    // The view spans -1 to 1 at depth 1, so a row at height ndcY meets the floor y = -1 at depth
    // -1 / ndcY. Row 0 has ndcY = -0.984 and depth 1.016. Row 28 gives 9.14 and is the last floor
    // row, while row 29 would give 12.8 and is cut to the wall's 10. Rows at or above the horizon
    // never meet the floor.
    const float ndcY = NdcOf(y);
    return ndcY < 0.0f ? std::min(-1.0f / ndcY, kWallDepth) : kWallDepth;
}
// The comparison is strict because DepthAt returns exactly kWallDepth for the wall.
bool Floor(std::uint32_t y) { return DepthAt(y) < kWallDepth; }

// The extent can be chosen for the tile tests, whose cases change it. Mips and samples keep the
// defaults of the plan's types.
EffectTransientAllocationPlan HiZReflectionOutputPlan(std::uint32_t width = kHiZReflectionSize,
                                                      std::uint32_t height = kHiZReflectionSize) {
    EffectTransientAllocationPlan plan;
    EffectTransientResource& r = plan.resources[0];
    r.resource = EffectResource::ReflectionOutput;
    r.format = VK_FORMAT_R16G16B16A16_SFLOAT;
    r.width = width;
    r.height = height;
    r.usage = kHiZReflectionUsage;
    r.slot = 0;
    EffectTransientSlot& s = plan.slots[0];
    s.format = r.format;
    s.width = width;
    s.height = height;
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
    // The output is written as compute storage and handed on for shader reads, which makes the two
    // transitions counted in the tests.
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
    // Unit scales on both axes give the 90-degree view that DepthAt assumes. Changing them here
    // without changing DepthAt would put the uploaded depths out of step with the rays.
    camera.projection[0] = camera.projection[5] = 1.0f;
    camera.has_camera = true;
    return camera;
}

// Strength 1 and a range of 40 leave a mirrored ray free to reach the wall. A step count of 0 is
// used to show that no hit is made without marching.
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
    // The first parameter is 0 here, for no water. TileWater raises it to 1 when it adds a body.
    water.parameters = {0.0f, 0.0f, 0.02f, 0.0f};
    water.medium = {0.0022f, 3.0f, 4.0f, 0.6f};
    return water;
}

PicaWaterMap Map(std::uint32_t side) {
    PicaWaterMap map;
    map.resolution = side;
    map.cellSize = 1.0f;
    map.cells.assign(std::size_t{side} * side, {2.0f, 0.5f, 0.0f, 0.0f});
    // One NaN is planted in the first component of cell 3, for the copy test to find replaced.
    map.cells[3][0] = NAN;
    return map;
}

TEST(ReflectionPush, CarriesTheSettingsProjectionAndOrientation) {
    PicaPerspectiveCameraState camera = HiZReflectionCamera();
    camera.projection[8] = 0.25f;
    camera.projection[9] = -0.5f;
    struct Case {
        // No coordinates give code 0, value 0 gives 1 and value 1 gives 3. An absent value is thus
        // distinct from a zero one.
        std::optional<PicaSurfaceCoordinates> coordinates;
        std::uint32_t code;
    };
    for (const Case& c : {Case{std::nullopt, 0}, Case{PicaSurfaceCoordinates{0}, 1}, Case{PicaSurfaceCoordinates{1}, 3}}) {
        // Width and height differ, so a swapped pair in the push data would show.
        const ReflectionPush push = BuildReflectionPush(240, 400, 9, camera, Settings(), c.coordinates);
        EXPECT_EQ(push.surface_orientation, c.code);
        EXPECT_EQ(push.extent[1], 400u);
        // Exact equality is fair here, as both sides are the same single-precision division.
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
    // The context was never initialized, so its reason is the one the pass reports, and Shutdown
    // puts the initial text back.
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
        // The output is realised once here, and the Configure helper looks it up by resource each
        // time it is called.
        ASSERT_TRUE(arena.Configure(HiZReflectionOutputPlan())) << arena.UnavailableReason();
        ASSERT_TRUE(pass.Initialize(vulkan->PhysicalDevice(), vulkan->Device(), *context)) << pass.UnavailableReason();
        std::vector<float> depth, normal, material;
        for (std::uint32_t y = 0; y < kHiZReflectionSize; ++y) {
            for (std::uint32_t x = 0; x < kHiZReflectionSize; ++x) {
                const bool floor = Floor(y);
                depth.push_back(DepthAt(y));
                // Normals are stored as n * 0.5 + 0.5: up (0, 1, 0) becomes (0.5, 1, 0.5) for the
                // floor, and towards the camera (0, 0, 1) becomes (0.5, 0.5, 1) for the wall.
                // Alpha 1 marks the pixel as covered.
                const std::array<float, 4> n = floor ? std::array<float, 4>{0.5f, 1.0f, 0.5f, 1.0f}
                                                     : std::array<float, 4>{0.5f, 0.5f, 1.0f, 1.0f};
                normal.insert(normal.end(), n.begin(), n.end());
                // Floor: full strength, roughness 0, reflection weight 1; the wall does not reflect.
                const std::array<float, 4> m = floor ? std::array<float, 4>{1.0f, 0.0f, 127.0f / 255.0f, 0.0f}
                                                     : std::array<float, 4>{0.0f, 0.5f, 0.0f, 0.0f};
                material.insert(material.end(), m.begin(), m.end());
            }
        }
        // A single level is uploaded instead of a whole pyramid, which goes with the mip count of
        // 1 that Run passes to Execute.
        hiz = Image(VK_FORMAT_R32_SFLOAT, depth);
        normals = Image(VK_FORMAT_R32G32B32A32_SFLOAT, normal);
        materials = Image(VK_FORMAT_R32G32B32A32_SFLOAT, material);
    }

    void TearDown() override {
        // The pass lets go of its output and inputs before the arena and the uploaded images are
        // destroyed, and the device goes last.
        pass.Shutdown();
        arena.Shutdown();
        for (tavro_test::VulkanTestImage& image : images) vulkan->DestroyImage(image);
        InteropGpuTest::TearDown();
    }

    VkImage Image(VkFormat format, const std::vector<float>& texels) {
        tavro_test::VulkanTestImage image =
            vulkan->CreateImage(kHiZReflectionSize, kHiZReflectionSize, format, VK_IMAGE_USAGE_SAMPLED_BIT);
        // The 4 is the size of a float in bytes. The vector holds as many floats per pixel as the
        // format has channels.
        vulkan->UploadSampledImage(image, texels.data(), texels.size() * 4);
        images.push_back(image);
        return image.image;
    }

    // Each call uploads a new image with the same content. The test with alternating colours needs
    // different handles and doesn't look at what they hold.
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
        // The context has to know the command buffer under its frame slot before the pass records
        // into it.
        EXPECT_TRUE(context->WrapFrameCommandBuffer(slot, commandBuffer));
        // The key names the contents of the map: the pass decides by it, and not by comparing
        // cells, whether its copy is current.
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
    // Uploaded images stay alive until TearDown, because the pass goes on referring to them from
    // one Configure to the next.
    std::vector<tavro_test::VulkanTestImage> images;
    VkImage hiz = VK_NULL_HANDLE;
    VkImage normals = VK_NULL_HANDLE;
    VkImage materials = VK_NULL_HANDLE;
    // Counts the waits on recorded work, which shows whether a Configure had to replace something
    // that may be in use.
    int waits = 0;
};

TEST_F(HiZReflectionPassTest, EveryResolvedProgramValidates) {
    // These are the forms that run over listed tiles, for the march and the filter, with and
    // without water. The two classification programs that write the lists complete the set.
    constexpr HiZReflectionDispatch kTiles = HiZReflectionDispatch::Tiles;
    for (const auto& [text, name] :
         {std::pair{BuildHiZReflectionComputeShader(kTiles), "tavro_hiz_reflection.comp"},
          std::pair{BuildHiZReflectionBilateralFilterShader(kTiles), "tavro_hiz_reflection_filter.comp"},
          std::pair{BuildHiZReflectionComputeShaderWithoutWater(kTiles), "tavro_hiz_reflection_dry.comp"},
          std::pair{BuildHiZReflectionBilateralFilterShaderWithoutWater(kTiles), "tavro_hiz_reflection_filter_dry.comp"},
          std::pair{BuildHiZReflectionTileClassificationShader(), "tavro_hiz_reflection_tiles.comp"},
          std::pair{BuildHiZReflectionTileClassificationShaderWithoutWater(), "tavro_hiz_reflection_tiles_dry.comp"}}) {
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
    // These are the two transitions of the barrier plan. The private ones counted next concern
    // images of the pass itself and are not part of the graph's plan.
    EXPECT_EQ(pass.LastBarrierExecution().EmittedGraphTransitionCount(), 2u);
    EXPECT_EQ(pass.LastBarrierExecution().EmittedPrivateTransitionCount(), 2u);
    const std::vector<float> reflection = Read(pass.OutputImage());
    int hits = 0;
    // Two rows are left out at each end and sixteen columns at each side, so that neither the
    // filter's reach of two pixels nor the fade at the screen edge blurs the result.
    for (std::uint32_t y = 2; y < kHiZReflectionSize - 2; ++y) {
        for (std::uint32_t x = 16; x < 48; ++x) {
            const float* texel = &reflection[(y * kHiZReflectionSize + x) * 4];
            if (!Floor(y)) {
                EXPECT_EQ(texel[3], 0.0f) << x << "," << y;
                continue;
            }
            // Row 25 at depth 4.92 is the last one tested, since row 26 lies at 5.82. Floor rows
            // whose neighbours two rows up already belong to the wall would be skipped too,
            // because the filter could mix the two surfaces there.
            if (DepthAt(y) > 5.0f || !Floor(y + 2)) continue;
            ++hits;
            EXPECT_GT(texel[3], 0.1f) << x << "," << y;
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(texel[c], kWallColour[c], 4e-3f) << x << "," << y;
        }
    }
    // Guards against a loop that checks nothing. Rows 2 to 25 over 32 columns make 768 tested
    // texels.
    EXPECT_GT(hits, 100);

    // Without steps nothing off water is hit.
    ASSERT_TRUE(Run(0, Settings(0)));
    // Alpha is the weight of the reflection, so zero in every pixel means that nothing was found.
    for (std::size_t i = 0; i < kHiZReflectionSize * kHiZReflectionSize; ++i)
        ASSERT_EQ(Read(pass.OutputImage())[4 * i + 3], 0.0f) << i;
}

TEST_F(HiZReflectionPassTest, TheWaterMapIsCopiedOncePerKeyAndParityWithoutItsNaNs) {
    ASSERT_TRUE(Configure(Colour()));
    const PicaWaterMap map = Map(HiZReflectionPass::kWaterMapSide);
    // Slots alternate 0, 1, 0, 1, and each parity has its own copy. Frames 0 and 1 copy the map,
    // and frames 2 and 3 find key 7 already in place.
    for (std::uint32_t frame = 0; frame < 4; ++frame) ASSERT_TRUE(Run(frame & 1u, Settings(), &map, 7));
    EXPECT_EQ(pass.WaterMapCopies(0), 1u);
    EXPECT_EQ(pass.WaterMapCopies(1), 1u);
    for (std::uint32_t parity : {0u, 1u}) {
        const float* texels = pass.MappedWaterMap(parity);
        // Cell 3 starts at float 12, with four floats to a cell. The planted NaN has become a
        // fixed marker value, compared by its bits so that no rounding can hide a difference. The
        // same marker fills a map that holds no water.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(texels[3 * 4]), 0xF149F2CAu);
        EXPECT_EQ(texels[0], 2.0f);
        EXPECT_EQ(texels[1], 0.5f);
    }
    // The same map under a new key is copied again, so a caller must change the key with the
    // contents and keep it otherwise.
    ASSERT_TRUE(Run(0, Settings(), &map, 8));
    EXPECT_EQ(pass.WaterMapCopies(0), 2u);

    // A map of another size, or none, leaves no water behind: one fill per parity.
    const PicaWaterMap small = Map(256);
    // 256 is not the side length the pass accepts, so the map is treated as none and the copy is
    // filled with the marker: the third write.
    ASSERT_TRUE(Run(0, Settings(), &small, 9));
    // The copy already holds no water, so a missing map needs no second fill and the count stays
    // at 3.
    ASSERT_TRUE(Run(0, Settings(), nullptr, 0));
    EXPECT_EQ(pass.WaterMapCopies(0), 3u);
    EXPECT_EQ(pass.MappedWaterMap(0)[0], std::bit_cast<float>(0xF149F2CAu));
    // Key 7 was seen before, but the fill has since overwritten its contents. A pass that only
    // remembered the key would leave the water out.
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
        // Two colours alternate, as images do that a renderer writes in turn. Each gets a
        // descriptor set the first time it is seen and finds it again later, so there is neither a
        // rebuild nor a wait.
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
    // Four sets are the limit. The fifth colour makes the pass wait for recorded work, rebuild and
    // start again with a single set, after which it runs as before.
    ASSERT_TRUE(Configure(colours[4]));
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(pass.Rebuilds(), 2u);
    EXPECT_EQ(pass.ColorSetCount(), 1u);
    EXPECT_EQ(pass.UnavailableReason(), "");
    ASSERT_TRUE(Run());
}

// The mirror-floor view at any extent, reflective only where a case says: the tile path (classification,
// then the march and the filter over the listed tiles) against the whole-extent dispatch of both.
struct TileCase {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    // Decides the material of each pixel, and so which tiles the classification should list.
    std::function<bool(std::uint32_t x, std::uint32_t y)> reflective;
    bool water = false;  // a water box over the left half, found by the water forms
    // Pixels whose normal is uncovered (alpha 0) and pixels of sky depth, where the march and the filter
    // write zero whatever the material says.
    std::function<bool(std::uint32_t x, std::uint32_t y)> uncovered = [](std::uint32_t, std::uint32_t) { return false; };
    std::function<bool(std::uint32_t x, std::uint32_t y)> sky = [](std::uint32_t, std::uint32_t) { return false; };
    bool wallNormalsUp = false;  // the wall's normals point up as the floor's, so its pixels reflect too
};

struct TileScene {
    // Row by row, with one float per pixel for the depth and four for each of the others, in the
    // layout the uploads expect.
    std::vector<float> depth, normal, material, colour;

    explicit TileScene(const TileCase& c) {
        for (std::uint32_t y = 0; y < c.height; ++y) {
            // The same geometry as DepthAt, but scaled by the case's own height, so the horizon
            // stays in the middle at any extent.
            const float ndcY = (static_cast<float>(y) + 0.5f) / static_cast<float>(c.height) * 2.0f - 1.0f;
            const float d = ndcY < 0.0f ? std::min(-1.0f / ndcY, kWallDepth) : kWallDepth;
            const bool floor = d < kWallDepth;
            for (std::uint32_t x = 0; x < c.width; ++x) {
                // Sky is given as infinite depth. The normal and the material are still written as
                // usual, so such a pixel can be listed by its material and yet must come out as
                // zero.
                depth.push_back(c.sky(x, y) ? std::numeric_limits<float>::infinity() : d);
                const float covered = c.uncovered(x, y) ? 0.0f : 1.0f;
                // With wallNormalsUp the wall gets the floor's normal, so that its pixels are not
                // left blank for facing the camera.
                const std::array<float, 4> n = floor || c.wallNormalsUp
                                                   ? std::array<float, 4>{0.5f, 1.0f, 0.5f, covered}
                                                   : std::array<float, 4>{0.5f, 0.5f, 1.0f, covered};
                normal.insert(normal.end(), n.begin(), n.end());
                const std::array<float, 4> m = c.reflective(x, y) ? std::array<float, 4>{1.0f, 0.0f, 127.0f / 255.0f, 0.0f}
                                                                  : std::array<float, 4>{0.0f, 0.5f, 0.0f, 0.0f};
                material.insert(material.end(), m.begin(), m.end());
                const auto& rgb = floor ? kFloorColour : kWallColour;
                // A gradient, so that a hit read from the wrong place shows.
                colour.insert(colour.end(), {rgb[0], rgb[1] * static_cast<float>(x + 1) / c.width,
                                             rgb[2] * static_cast<float>(y + 1) / c.height, 1.0f});
            }
        }
    }
};

HiZWaterUniforms TileWater(bool water) {
    HiZWaterUniforms uniforms = Water();
    if (water) {
        // One water body lies at height -0.5, between the camera at 0 and the floor at -1. Its
        // footprint ends at x = 0, the middle of the view, which gives the left half that the case
        // speaks of.
        uniforms.parameters[0] = 1.0f;
        uniforms.footprints[0] = {-100.0f, -9.0f, 0.0f, -1.0f};
        uniforms.heights[0][0] = -0.5f;
    }
    return uniforms;
}

// `text` with `from` replaced by `to`, failing when `from` is not in it.
std::string HiZReferenceReplaced(std::string text, std::string_view from, std::string_view to) {
    const std::size_t at = text.find(from);
    // The references are made by editing the current shader text. If the line has changed, an
    // unedited shader would be compared with itself and prove little, so the test fails here
    // instead.
    if (at == std::string::npos) {
        ADD_FAILURE() << "the shader no longer holds " << from;
        return text;
    }
    // Only the first occurrence is replaced, so the text searched for must be unique where that
    // matters.
    return text.replace(at, from.size(), to);
}

// The march and the filter in the forms they had before their faster ones, the reference every output is
// compared with bit for bit: the march queried each Hi-Z level's size at every step, the filter read its
// spatial exponents from a table.
std::string HiZReferenceMarch(std::string text) {
    // Halving the base size with a floor of one is how Vulkan sizes mip levels, so both forms must
    // give the same extent.
    return HiZReferenceReplaced(std::move(text), "ivec2 size = max(base >> mip, ivec2(1));",
                                "ivec2 size = textureSize(sampler2D(hiz_depth, nearest_sampler), mip);");
}

std::string HiZReferenceFilter(std::string text) {
    // The first edit makes the filter read from a table and the second declares and fills it.
    // Either one alone would leave a shader that does not compile or a table nobody reads. Offset
    // (-2, -2) uses entry 0, the centre entry 12 and (2, 2) entry 24.
    text = HiZReferenceReplaced(std::move(text),
                                "float w = exp2(-0.5 * float(x * x + y * y) * 1.44269502 + depth_exponent);",
                                "float w = exp2(spatial[(y + 2) * 5 + x + 2] + depth_exponent);");
    return HiZReferenceReplaced(std::move(text), "    int radius = 1 + int(group_participates);", R"(    float spatial[25];
    for (int y = -2; y <= 2; ++y) {
        for (int x = -2; x <= 2; ++x) {
            spatial[(y + 2) * 5 + x + 2] = -0.5 * float(x * x + y * y) * 1.44269502;
        }
    }
    int radius = 1 + int(group_participates);)");
}

// Every channel of `tiles` holds the bits of `full`'s; the first differing ones are named.
void ExpectSameReflectionBits(const std::vector<float>& tiles, const std::vector<float>& full, std::uint32_t width) {
    ASSERT_EQ(tiles.size(), full.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < full.size(); ++i) {
        // Comparing bits tells 0 from -0 and accepts equal NaNs, neither of which == does. Every
        // differing channel is counted, but only the first four are printed, which keeps a total
        // mismatch readable.
        if (std::bit_cast<std::uint32_t>(tiles[i]) != std::bit_cast<std::uint32_t>(full[i]) && differing++ < 4) {
            // Four floats make a pixel: at width 64, index 262 is pixel 65, which is column 1 of
            // row 1, channel 2.
            ADD_FAILURE() << "pixel " << (i / 4) % width << "," << (i / 4) / width << " channel " << i % 4 << ": "
                          << tiles[i] << " against " << full[i];
        }
    }
    EXPECT_EQ(differing, 0u);
}

// Unlike the fixture above, this one doesn't configure the arena in SetUp, because the extent
// depends on the case. TilePath does it when needed.
class HiZReflectionTilesTest : public interop_test::InteropGpuTest {
protected:
    void SetUp() override {
        InteropGpuTest::SetUp();
        ASSERT_TRUE(Initialize()) << context->UnavailableReason();
        ASSERT_TRUE(arena.Initialize(vulkan->Device(), *context));
        ASSERT_TRUE(pass.Initialize(vulkan->PhysicalDevice(), vulkan->Device(), *context)) << pass.UnavailableReason();
    }

    void TearDown() override {
        pass.Shutdown();
        arena.Shutdown();
        for (tavro_test::VulkanTestImage& image : images) vulkan->DestroyImage(image);
        InteropGpuTest::TearDown();
    }

    VkImage Upload(const TileCase& c, VkFormat format, const std::vector<float>& texels) {
        tavro_test::VulkanTestImage image = vulkan->CreateImage(c.width, c.height, format, VK_IMAGE_USAGE_SAMPLED_BIT);
        vulkan->UploadSampledImage(image, texels.data(), texels.size() * 4);
        images.push_back(image);
        return image.image;
    }

    // The pass's output for the case, recorded as frame `slot`.
    std::vector<float> TilePath(const TileCase& c, std::uint32_t slot) {
        const TileScene scene(c);
        // The arena is configured again only when the extent changes. Between cases of equal size
        // the same output image is used, so what an earlier case left in it would show.
        if (arena.Find(EffectResource::ReflectionOutput) == nullptr ||
            arena.Find(EffectResource::ReflectionOutput)->width != c.width ||
            arena.Find(EffectResource::ReflectionOutput)->height != c.height) {
            EXPECT_TRUE(arena.Configure(HiZReflectionOutputPlan(c.width, c.height))) << arena.UnavailableReason();
        }
        constexpr VkFormat kRgba = VK_FORMAT_R32G32B32A32_SFLOAT;
        // The inputs are uploaded afresh for every call, so the pass sees new handles each time
        // and has to bind them.
        const VkImage colour = Upload(c, kRgba, scene.colour);
        const VkImage hiz = Upload(c, VK_FORMAT_R32_SFLOAT, scene.depth);
        const VkImage normals = Upload(c, kRgba, scene.normal);
        const VkImage materials = Upload(c, kRgba, scene.material);
        EXPECT_TRUE(pass.Configure(*arena.Find(EffectResource::ReflectionOutput), colour, kRgba, hiz,
                                   VK_FORMAT_R32_SFLOAT, normals, kRgba, materials, kRgba))
            << pass.UnavailableReason();
        VkCommandBuffer commandBuffer = vulkan->BeginOneTimeCommands();
        EXPECT_TRUE(context->WrapFrameCommandBuffer(slot, commandBuffer));
        // Camera, settings, orientation and water must be the same as in FullPath, since the
        // outputs are compared bit for bit. No water map is given.
        EXPECT_TRUE(pass.Execute(commandBuffer, slot, 1, HiZReflectionCamera(), Settings(), HiZReflectionBarrierPlan(),
                                 std::nullopt, TileWater(c.water), nullptr, 0))
            << pass.UnavailableReason();
        vulkan->EndOneTimeCommands(commandBuffer);
        return passes_test::ReadFloats(*vulkan, pass.OutputImage(), VK_FORMAT_R16G16B16A16_SFLOAT, c.width, c.height, 4,
                                       true);
    }

    // Both stages over the whole extent in their reference forms, for the case's water as the pass binds them.
    std::vector<float> FullPath(const TileCase& c) {
        using effects_test::ImageComputeBinding;
        using Kind = ImageComputeBinding::Kind;
        const TileScene scene(c);
        effects_test::ImageComputeHarness harness(*vulkan);
        constexpr VkFormat kRgba = VK_FORMAT_R32G32B32A32_SFLOAT;
        // The harness owns the images and hands out references, so these pointers are good for as
        // long as the harness lives, which is until the function returns.
        const auto image = [&](VkFormat format, const std::vector<float>& texels) -> const tavro_test::VulkanTestImage* {
            return &harness.Image(c.width, c.height, format, texels.data(), texels.size() * 4);
        };
        const tavro_test::VulkanTestImage* colour = image(kRgba, scene.colour);
        const tavro_test::VulkanTestImage* hiz = image(VK_FORMAT_R32_SFLOAT, scene.depth);
        const tavro_test::VulkanTestImage* normals = image(kRgba, scene.normal);
        const tavro_test::VulkanTestImage* materials = image(kRgba, scene.material);
        // The march writes raw, and the filter reads it and writes out. The output uses the same
        // 16-bit float format as the pass, so both paths round alike.
        const tavro_test::VulkanTestImage* raw = &harness.Image(c.width, c.height, VK_FORMAT_R16G16B16A16_SFLOAT);
        const tavro_test::VulkanTestImage* out = &harness.Image(c.width, c.height, VK_FORMAT_R16G16B16A16_SFLOAT);
        const HiZWaterUniforms water = TileWater(c.water);
        // Takes the water or the dry form by asking the uniforms, so that the reference runs the
        // form that suits the case's water.
        const bool wet = HiZWaterUniformsCanFindWater(water);
        const std::vector<std::uint8_t> push =
            effects_test::RecordBytes(BuildReflectionPush(c.width, c.height, 1, HiZReflectionCamera(), Settings(), {}));
        // The position in the list is the binding number. The march reads the colour at 0 and
        // writes raw at 4; the filter reads raw at 0, writes out at 4 and gets the colour at 8,
        // which the march leaves unused. The rest is common to both.
        const auto bindings = [&](bool filter) {
            return std::vector<ImageComputeBinding>{
                {Kind::SampledImage, filter ? raw : colour, {}},
                {Kind::SampledImage, hiz, {}},
                {Kind::SampledImage, normals, {}},
                {Kind::SampledImage, materials, {}},
                {Kind::StorageImage, filter ? out : raw, {}},
                {Kind::Sampler, nullptr, {}},
                {Kind::Sampler, nullptr, {}},
                {Kind::UniformBuffer, nullptr, effects_test::RecordBytes(water)},
                {filter ? Kind::SampledImage : Kind::Unused, filter ? colour : nullptr, {}},
                {Kind::StorageBuffer, nullptr, std::vector<std::uint8_t>(16, 0)}};
        };
        // Rounds up, so that a partial tile at the edge gets a group too: 61 pixels need 8 groups
        // and 45 need 6.
        const std::uint32_t groupsX = (c.width + 7) / 8;
        const std::uint32_t groupsY = (c.height + 7) / 8;
        // The march has to run first, because the filter reads what it wrote.
        harness.Run(
            HiZReferenceMarch(wet ? BuildHiZReflectionComputeShader() : BuildHiZReflectionComputeShaderWithoutWater()),
            bindings(false), push, groupsX, groupsY);
        harness.Run(HiZReferenceFilter(wet ? BuildHiZReflectionBilateralFilterShader()
                                           : BuildHiZReflectionBilateralFilterShaderWithoutWater()),
                    bindings(true), push, groupsX, groupsY);
        return harness.ReadFloats(*out, 4);
    }

    NriEffectGraphTransientImageArena arena;
    HiZReflectionPass pass;
    std::vector<tavro_test::VulkanTestImage> images;
};

// True for the first and the last pixel of an 8-pixel tile, such as 0, 7, 8 and 15. A
// classification that misses the edge of a tile would lose these.
bool OnTileCorner(std::uint32_t v) { return v % 8 == 0 || v % 8 == 7; }

const std::vector<TileCase>& TileCases() {
    // The cases go from no listed tile to all of them, and 61x45 leaves the last column and row of
    // tiles 5 pixels wide and high. Neighbouring cases often differ in extent, which forces the
    // output to be made again between them.
    static const std::vector<TileCase> cases = {
        {"tile corners", 64, 64, [](std::uint32_t x, std::uint32_t y) { return OnTileCorner(x) && OnTileCorner(y); }},
        {"the last column and row of a 61x45 extent", 61, 45,
         [](std::uint32_t x, std::uint32_t y) { return x == 60 || y == 44 || (x == 23 && y == 30); }},
        {"nothing", 61, 45, [](std::uint32_t, std::uint32_t) { return false; }},
        {"everything", 61, 45, [](std::uint32_t, std::uint32_t) { return true; }},
        {"the floor's left half with water", 64, 64, [](std::uint32_t x, std::uint32_t y) { return x < 32 && y > 32; },
         true},
        {"one pixel", 64, 64, [](std::uint32_t x, std::uint32_t y) { return x == 41 && y == 50; }},
        // Listed by their material, written by neither stage in whole tiles and in parts of tiles.
        {"reflective materials over uncovered normals and sky", 61, 45,
         [](std::uint32_t x, std::uint32_t) { return x < 48; }, false,
         [](std::uint32_t x, std::uint32_t y) { return x / 8 == 1 || (x / 8 == 3 && (x + y) % 3 == 0); },
         [](std::uint32_t x, std::uint32_t y) { return x / 8 == 2 || (x / 8 == 4 && y % 2 == 0) || x == 47; }},
    };
    return cases;
}

// One pass through every case, frame after frame with alternating slots and extents changing between
// cases (as a render-scale change does), then the cases again with frames skipped between them (as
// reflections turned off and on again do): every output matches the full dispatch, so nothing of an
// earlier frame's tiles stays in the lists, the counts or the output.
TEST_F(HiZReflectionTilesTest, TheTilePathWritesWhatTheFullDispatchWrites) {
    std::uint32_t frame = 0;
    for (int round = 0; round < 2; ++round) {
        for (const TileCase& c : TileCases()) {
            SCOPED_TRACE(testing::Message() << c.name << ", round " << round);
            const std::vector<float> full = FullPath(c);
            // The lowest bit of the counter picks the slot, so the seven cases of the first round
            // alternate between 0 and 1.
            ExpectSameReflectionBits(TilePath(c, frame++ & 1u), full, c.width);
            // Every tile with a reflective pixel is listed once for each stage (the water case's listed
            // tiles depend on the water's edge), and the counters are clear for the next frame.
            using W = HiZReflectionTileWords;
            const std::uint32_t* words = pass.TileWords();
            ASSERT_NE(words, nullptr);
            // Counts the tiles on the CPU from the materials alone; uncovered normals and sky do
            // not take a tile off the list. In the case of the last column and row, 6 tiles on the
            // right and 8 at the end share a corner and make 13, and the single pixel at 23,30
            // adds one more: 14.
            std::uint32_t reflectiveTiles = 0;
            for (std::uint32_t ty = 0; ty < (c.height + 7) / 8; ++ty) {
                for (std::uint32_t tx = 0; tx < (c.width + 7) / 8; ++tx) {
                    bool any = false;
                    // The bounds are cut to the extent, since a tile at the edge may be only
                    // partly inside.
                    for (std::uint32_t y = ty * 8; y < std::min(ty * 8 + 8, c.height); ++y) {
                        for (std::uint32_t x = tx * 8; x < std::min(tx * 8 + 8, c.width); ++x) any |= c.reflective(x, y);
                    }
                    reflectiveTiles += any ? 1 : 0;
                }
            }
            for (const std::uint32_t listed : {W::kMarchListed, W::kFilterListed}) {
                if (!c.water) {
                    EXPECT_EQ(words[listed], reflectiveTiles);
                }
                // These are the group counts of the indirect dispatch, which takes one group per
                // listed tile. An empty list must also have a zero in y or z, as checked below.
                const std::uint32_t* groups = &words[listed == W::kMarchListed ? W::kMarchArguments : W::kFilterArguments];
                EXPECT_EQ(groups[0], words[listed]);
                EXPECT_EQ(groups[1] * groups[2], words[listed] != 0 ? 1u : 0u);
            }
            EXPECT_EQ(words[6] | words[7] | words[8], 0u);
            // In the second round the counter moves on by four per case and starts at 7, so all of
            // these cases record as slot 1. The pass must cope with the same slot twice running.
            if (round == 1) frame += 3;  // frames without reflections
        }
    }
}

// A list of more tiles than one row of groups holds (65535): the groups of its second row find their
// tiles, and those past its end none. Every tile reflects something, so a listed tile left out shows.
TEST_F(HiZReflectionTilesTest, AListLongerThanOneRowOfGroupsIsDispatchedWhole) {
    // 2056 / 8 = 257 by 2048 / 8 = 256 makes 65792 tiles, 257 more than one row of groups can
    // hold.
    TileCase c{"every tile of 2056x2048", 2056, 2048, [](std::uint32_t, std::uint32_t) { return true; }};
    // Wall pixels would otherwise come out as zero, and a tile missing from the upper part of the
    // view would go unnoticed.
    c.wallNormalsUp = true;
    const std::vector<float> full = FullPath(c);
    ExpectSameReflectionBits(TilePath(c, 0), full, c.width);
    using W = HiZReflectionTileWords;
    const std::uint32_t* words = pass.TileWords();
    ASSERT_NE(words, nullptr);
    for (const std::uint32_t arguments : {W::kMarchArguments, W::kFilterArguments}) {
        // Two full rows make 131070 groups for 65792 tiles. The 65278 groups past the end of the
        // list must find that they have no tile and write nothing.
        EXPECT_EQ(words[arguments], 65535u);
        EXPECT_EQ(words[arguments + 1], 2u);
        EXPECT_EQ(words[arguments + 2], 1u);
    }
    // The listed count is the true number of tiles, not the rounded number of groups, because it
    // is what tells a group whether it has a tile.
    EXPECT_EQ(words[W::kMarchListed], W::Tiles(c.width, c.height));
    EXPECT_EQ(words[W::kFilterListed], W::Tiles(c.width, c.height));
}

}  // namespace
