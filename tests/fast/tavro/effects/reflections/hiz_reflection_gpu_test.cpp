/*
 * Runs the reflection ray march and its bilateral filter on a Vulkan device over a small analytic
 * scene and compares the texels read back. MirrorFloorScene computes the input images on the CPU,
 * Upload sends them to the GPU and reduces the raw depth to the linear depth image that both
 * passes read. March writes a raw reflection, and Filter takes that image as its input, so the
 * order is Upload, March, Filter. The push constants are the same for both passes, while the water
 * uniforms vary between tests.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fast/tavro/effects/depth/hiz_reduction_shader.h"
#include "fast/tavro/effects/reflections/hiz_reflection_filter_shader.h"
#include "fast/tavro/effects/reflections/hiz_reflection_push.h"
#include "fast/tavro/effects/reflections/hiz_reflection_shader.h"
#include "fast/tavro/effects/reflections/hiz_water_uniforms.h"
#include "shaders/image_compute_harness.h"
#include "tavro_test/vulkan_test_context.h"

namespace Fast::Tavro {
namespace {

using effects_test::ImageComputeBinding;
using effects_test::RecordBytes;
using Kind = ImageComputeBinding::Kind;

// Must stay a multiple of 8, since the dispatches use kSize / 8 groups per axis and the division
// would drop a remainder. At 64 that is 8 x 8 groups.
constexpr std::uint32_t kSize = 64;
constexpr float kNear = 0.5f;
constexpr float kFar = 100.0f;
constexpr float kWallDepth = 10.0f;
// The three channels differ from one another and from the grey floor, so a swapped channel or a
// ray that hits the floor shows up in the colour checks.
constexpr std::array<float, 3> kWallColour = {0.2f, 0.6f, 0.9f};
constexpr std::array<float, 3> kFloorColour = {0.5f, 0.5f, 0.5f};

// A camera at the origin looking down -z (90-degree view, no offsets) over a mirror floor at y = -1
// that ends at a coloured wall at depth 10. Orientation 0: NDC = uv x 2 - 1.
struct MirrorFloorScene {
    // Takes the texel centre: texel 0 gives -0.984 and texel 63 gives 0.984. With an even kSize no
    // centre falls on 0, which the divisions by NDC y rely on.
    static float NdcOf(std::uint32_t texel) { return (static_cast<float>(texel) + 0.5f) / kSize * 2.0f - 1.0f; }
    // With a projection scale of 1, view y is NDC y x depth, so the floor at y = -1 lies at depth
    // -1 / NDC y. Row 0 gives about 1.016 and row 28 about 9.14; row 29 would give 12.8 and is cut
    // to the wall at 10. Low rows look down, so the floor fills rows 0 to 28.
    static float DepthAt(std::uint32_t y) {
        const float ndcY = NdcOf(y);
        return ndcY < 0.0f ? std::min(-1.0f / ndcY, kWallDepth) : kWallDepth;
    }
    static bool Floor(std::uint32_t y) { return DepthAt(y) < kWallDepth; }

    // All four arrays are filled row by row, with one value per texel for depth and four for the
    // others.
    std::vector<float> raw_depth;
    std::vector<std::uint16_t> colour;
    std::vector<float> normals;
    std::vector<float> materials;

    MirrorFloorScene() {
        for (std::uint32_t y = 0; y < kSize; ++y) {
            for (std::uint32_t x = 0; x < kSize; ++x) {
                const bool floor = Floor(y);
                const float linear = DepthAt(y);
                // Non-linear depth in 0 to 1: the near plane gives 0, the far plane 1 and the wall
                // at 10 about 0.955. The reduction pass has to undo this with the same near and
                // far values.
                raw_depth.push_back((kFar - kNear * kFar / linear) / (kFar - kNear));
                const auto& c = floor ? kFloorColour : kWallColour;
                for (float v : {c[0], c[1], c[2], 1.0f}) {
                    colour.push_back(effects_test::FloatToHalf(v));
                }
                // Normals are stored as n x 0.5 + 0.5: the floor's is +y, and the wall's is +z,
                // towards the camera.
                const std::array<float, 4> n = floor ? std::array<float, 4>{0.5f, 1.0f, 0.5f, 1.0f}
                                                     : std::array<float, 4>{0.5f, 0.5f, 1.0f, 1.0f};
                normals.insert(normals.end(), n.begin(), n.end());
                // Floor: full strength, roughness 0, reflection weight 1; the wall does not reflect.
                const std::array<float, 4> m = floor ? std::array<float, 4>{1.0f, 0.0f, 127.0f / 255.0f, 0.0f}
                                                     : std::array<float, 4>{0.0f, 0.5f, 0.0f, 0.0f};
                materials.insert(materials.end(), m.begin(), m.end());
            }
        }
    }
};

// These values must describe the same camera as MirrorFloorScene: a scale of 1 is its 90-degree
// view, and near and far are those used for its raw depth. The mip count is 1 because Upload makes
// the depth image without further mips.
ReflectionPush Push() {
    ReflectionPush push;
    push.extent[0] = push.extent[1] = kSize;
    push.inverse_size[0] = push.inverse_size[1] = 1.0f / kSize;
    push.strength = 1.0f;
    push.max_distance = 40.0f;
    push.thickness = 1.0f;
    push.edge_fade = 0.05f;
    push.max_steps = 64;
    push.hiz_mip_count = 1;
    push.projection_scale_x = 1.0f;
    push.projection_scale_y = 1.0f;
    push.near_plane = kNear;
    push.far_plane = kFar;
    push.roughness_bias = 0.0f;
    push.normal_sigma = 8.0f;
    return push;
}

// Camera at the origin with the identity rotation.
HiZWaterUniforms Water(bool waterOnly) {
    HiZWaterUniforms water;
    water.view_to_world = {HiZWaterVec4{1.0f, 0.0f, 0.0f, 0.0f}, HiZWaterVec4{0.0f, 1.0f, 0.0f, 0.0f},
                           HiZWaterVec4{0.0f, 0.0f, 1.0f, 0.0f}};
    // The first parameter stays 0, so HiZWaterUniformsCanFindWater is false for this block; a test
    // that wants water sets it to 1 and fills entry 0. The last one is the water-only flag.
    water.parameters = {0.0f, 0.0f, 0.02f, waterOnly ? 1.0f : 0.0f};
    water.medium = {0.0022f, 3.0f, 4.0f, 0.6f};
    return water;
}

class HiZReflectionGpu : public ::testing::Test {
protected:
    // Validation messages fail a test even when its pixels are right. The harness is a local of
    // the test body, so it is already destroyed when this runs.
    void TearDown() override { context_.ExpectNoValidationMessages(); }

    // Non-owning pointers to images the harness returned by reference. They must not be used once
    // the harness is gone.
    struct Images {
        const tavro_test::VulkanTestImage* colour;
        const tavro_test::VulkanTestImage* hiz;
        const tavro_test::VulkanTestImage* normals;
        const tavro_test::VulkanTestImage* materials;
    };

    Images Upload(effects_test::ImageComputeHarness& harness, const MirrorFloorScene& scene) {
        Images images{};
        // Sizes are in bytes: 2 per half float here, 4 per float below.
        images.colour = &harness.Image(kSize, kSize, VK_FORMAT_R16G16B16A16_SFLOAT, scene.colour.data(),
                                       scene.colour.size() * 2);
        images.normals = &harness.Image(kSize, kSize, VK_FORMAT_R32G32B32A32_SFLOAT, scene.normals.data(),
                                        scene.normals.size() * 4);
        images.materials = &harness.Image(kSize, kSize, VK_FORMAT_R32G32B32A32_SFLOAT, scene.materials.data(),
                                          scene.materials.size() * 4);
        const tavro_test::VulkanTestImage& raw =
            harness.Image(kSize, kSize, VK_FORMAT_R32_SFLOAT, scene.raw_depth.data(), scene.raw_depth.size() * 4);
        images.hiz = &harness.Image(kSize, kSize, VK_FORMAT_R32_SFLOAT);
        // Copied byte for byte into the reduction's push constants, so order and types must follow
        // that shader's block. Eight 4-byte members leave no padding. The final 1 marks the source
        // as raw depth that still has to be made linear.
        struct {
            std::uint32_t source_extent[2];
            std::uint32_t destination_extent[2];
            float near_plane;
            float far_plane;
            std::uint32_t depth_convention;
            std::uint32_t source_is_raw;
        } hizPush{{kSize, kSize}, {kSize, kSize}, kNear, kFar, 0, 1};
        std::vector<ImageComputeBinding> bindings = {
            {Kind::SampledImage, &raw, {}}, {Kind::StorageImage, images.hiz, {}}, {Kind::Sampler, nullptr, {}}};
        // Fills images.hiz, which holds no data until this has run; both reflection passes read
        // it.
        harness.Run(BuildHiZReductionComputeShader(), bindings, RecordBytes(hizPush), kSize / 8, kSize / 8);
        return images;
    }

    // Marches the reflection and returns it as four floats per texel, row by row, so texel (x, y)
    // starts at (y x kSize + x) x 4. The image also goes out through output, because Filter needs
    // it on the GPU. The shader text can be swapped while bindings and push constants stay the
    // same.
    std::vector<float> March(effects_test::ImageComputeHarness& harness, const Images& images,
                             const HiZWaterUniforms& water, const tavro_test::VulkanTestImage** output,
                             const std::string& shader = BuildHiZReflectionComputeShader()) {
        *output = &harness.Image(kSize, kSize, VK_FORMAT_R16G16B16A16_SFLOAT);
        // Bindings go by position, so an Unused entry keeps slot 8 empty and the storage buffer in
        // slot 9.
        const std::vector<ImageComputeBinding> bindings = {
            {Kind::SampledImage, images.colour, {}},  {Kind::SampledImage, images.hiz, {}},
            {Kind::SampledImage, images.normals, {}}, {Kind::SampledImage, images.materials, {}},
            {Kind::StorageImage, *output, {}},        {Kind::Sampler, nullptr, {}},
            {Kind::Sampler, nullptr, {}},             {Kind::UniformBuffer, nullptr, RecordBytes(water)},
            {Kind::Unused, nullptr, {}},              {Kind::StorageBuffer, nullptr, std::vector<std::uint8_t>(16, 0)},
        };
        harness.Run(shader, bindings, RecordBytes(Push()), kSize / 8, kSize / 8);
        return harness.ReadFloats(**output, 4);
    }

    // Same layout as March with two differences: slot 0 holds the raw reflection instead of the
    // scene colour, and the colour moves to slot 8. The result is only read back, so no image is
    // handed out.
    std::vector<float> Filter(effects_test::ImageComputeHarness& harness, const Images& images,
                              const tavro_test::VulkanTestImage& raw, const HiZWaterUniforms& water,
                              const std::string& shader = BuildHiZReflectionBilateralFilterShader()) {
        const tavro_test::VulkanTestImage& output = harness.Image(kSize, kSize, VK_FORMAT_R16G16B16A16_SFLOAT);
        const std::vector<ImageComputeBinding> bindings = {
            {Kind::SampledImage, &raw, {}},           {Kind::SampledImage, images.hiz, {}},
            {Kind::SampledImage, images.normals, {}}, {Kind::SampledImage, images.materials, {}},
            {Kind::StorageImage, &output, {}},        {Kind::Sampler, nullptr, {}},
            {Kind::Sampler, nullptr, {}},             {Kind::UniformBuffer, nullptr, RecordBytes(water)},
            {Kind::SampledImage, images.colour, {}},  {Kind::StorageBuffer, nullptr, std::vector<std::uint8_t>(16, 0)},
        };
        harness.Run(shader, bindings, RecordBytes(Push()), kSize / 8, kSize / 8);
        return harness.ReadFloats(output, 4);
    }

    tavro_test::VulkanTestContext context_;
};

TEST_F(HiZReflectionGpu, AMirrorFloorReflectsTheWallAndTheWallReflectsNothing) {
    effects_test::ImageComputeHarness harness(context_);
    const MirrorFloorScene scene;
    const Images images = Upload(harness, scene);
    const tavro_test::VulkanTestImage* raw = nullptr;
    const std::vector<float> reflection = March(harness, images, Water(false), &raw);

    int floorPixels = 0;
    for (std::uint32_t y = 0; y < kSize; ++y) {
        // The outer 16 columns on each side are left out, away from the screen edges where
        // edge_fade can weaken a hit.
        for (std::uint32_t x = 16; x < 48; ++x) {
            const float* texel = &reflection[(y * kSize + x) * 4];
            if (!MirrorFloorScene::Floor(y)) {
                // The wall's material has strength 0, so its alpha must be exactly 0, with no
                // tolerance.
                EXPECT_EQ(texel[3], 0.0f) << x << "," << y;
                continue;
            }
            // Rows just below the horizon reflect rays that leave the screen at the top.
            if (MirrorFloorScene::DepthAt(y) > 5.0f) {
                continue;
            }
            // Depth 5 is reached at NDC y = -0.2, so rows 0 to 25 get here: 26 rows x 32 columns =
            // 832 pixels. The count below keeps the test from passing with nothing checked.
            ++floorPixels;
            SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
            EXPECT_GT(texel[3], 0.2f);
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(texel[c], kWallColour[c], 2e-3f);
            }
        }
    }
    EXPECT_GT(floorPixels, 100);

    // The filter keeps the wall colour on the floor (every neighbour agrees).
    const std::vector<float> filtered = Filter(harness, images, *raw, Water(false));
    // Row 8, column 32 is floor at a depth of about 1.36. Its mirrored ray climbs 1 unit per 1.36
    // of depth and meets the wall at height 5.34, NDC y 0.53, well inside the screen.
    const float* centre = &filtered[(8 * kSize + 32) * 4];
    EXPECT_GT(centre[3], 0.1f);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(centre[c], kWallColour[c], 2e-3f);
    }
}

// A block that finds no water: the water-free forms write every texel as the general ones do, with and
// without the water-only flag.
TEST_F(HiZReflectionGpu, TheWaterFreeFormsWriteWhatTheGeneralOnesWriteWithoutWater) {
    effects_test::ImageComputeHarness harness(context_);
    const MirrorFloorScene scene;
    const Images images = Upload(harness, scene);
    for (bool waterOnly : {false, true}) {
        SCOPED_TRACE(waterOnly ? "water only" : "every reflective pixel");
        const HiZWaterUniforms water = Water(waterOnly);
        // The precondition for the water-free forms: they may replace the general ones only where
        // this is false, so the comparison would mean nothing without it.
        ASSERT_FALSE(HiZWaterUniformsCanFindWater(water));
        const tavro_test::VulkanTestImage* raw = nullptr;
        const tavro_test::VulkanTestImage* dryRaw = nullptr;
        const std::vector<float> general = March(harness, images, water, &raw);
        const std::vector<float> dry =
            March(harness, images, water, &dryRaw, BuildHiZReflectionComputeShaderWithoutWater());
        // Compared without a tolerance, float by float. Both filter runs below read the same raw
        // image, so a difference there can come only from the filter itself.
        EXPECT_EQ(dry, general);
        EXPECT_EQ(Filter(harness, images, *raw, water, BuildHiZReflectionBilateralFilterShaderWithoutWater()),
                  Filter(harness, images, *raw, water));
    }
    // Neither form keeps its water code where nothing can find water.
    for (const std::string& text :
         {BuildHiZReflectionComputeShaderWithoutWater(), BuildHiZReflectionBilateralFilterShaderWithoutWater()}) {
        // Equal images can't show that the water lookup is gone, only that it changed nothing; the
        // text search does.
        EXPECT_EQ(text.find("hiz_water_surface(pixel"), std::string::npos);
    }
}

TEST_F(HiZReflectionGpu, WaterOnlyLeavesEveryPixelOutsideTheWaterAtZero) {
    effects_test::ImageComputeHarness harness(context_);
    const MirrorFloorScene scene;
    const Images images = Upload(harness, scene);
    const tavro_test::VulkanTestImage* raw = nullptr;
    // Marched without the water-only flag on purpose: the filter then gets non-zero input on the
    // floor outside the water and has to clear it itself. With a water-only raw image its zeros
    // would prove little.
    March(harness, images, Water(false), &raw);  // a raw reflection with hits on the floor

    // A water box half a unit above the floor on the left half of the view.
    HiZWaterUniforms water = Water(true);
    water.parameters[0] = 1.0f;
    // Read as minimum x, minimum z, maximum x, maximum z: the box covers x from -100 to 0 and z
    // from -9 to -1. The camera looks down -z, so that is depth 1 to 9.
    water.footprints[0] = {-100.0f, -9.0f, 0.0f, -1.0f};
    water.heights[0][0] = -0.5f;
    const tavro_test::VulkanTestImage* waterRaw = nullptr;
    const std::vector<float> marched = March(harness, images, water, &waterRaw);
    const std::vector<float> filtered = Filter(harness, images, *raw, water);

    int waterPixels = 0;
    for (std::uint32_t y = 0; y < kSize; ++y) {
        for (std::uint32_t x = 0; x < kSize; ++x) {
            const float ndcX = MirrorFloorScene::NdcOf(x);
            const float ndcY = MirrorFloorScene::NdcOf(y);
            const std::size_t i = (y * kSize + x) * 4;
            // Clearly outside the box: right of it, or looking up.
            if (ndcX > 0.05f || ndcY > 0.0f) {
                for (int c = 0; c < 4; ++c) {
                    EXPECT_EQ(marched[i + c], 0.0f) << "ray march " << x << "," << y;
                    EXPECT_EQ(filtered[i + c], 0.0f) << "filter " << x << "," << y;
                }
                continue;
            }
            // Clearly on the water: in front of the floor by more than a unit, inside the box's depth range.
            const float waterDepth = 0.5f / -ndcY;
            if (ndcX < -0.1f && waterDepth > 1.5f && waterDepth < 8.0f &&
                MirrorFloorScene::DepthAt(y) > waterDepth + 1.5f) {
                ++waterPixels;
                EXPECT_GT(filtered[i + 3], 0.0f) << "filter " << x << "," << y;
            }
        }
    }
    // Rows 21 to 29 and columns 0 to 28 qualify, 261 pixels, so a count near the limit means the
    // scene or the conditions have changed.
    EXPECT_GT(waterPixels, 20);
}

}  // namespace
}  // namespace Fast::Tavro
