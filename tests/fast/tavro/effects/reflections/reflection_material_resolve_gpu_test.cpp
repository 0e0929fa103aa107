/*
 * Checks how the material resolve shader combines screen-space reflections with image-based
 * radiance, by running it on small uniform images and comparing texels with values worked out by
 * hand. The left half of the screen-space image has coverage 0.5 and the right half none, so one
 * dispatch tests both situations. The cases vary only the fill mode, the fallback scale and the
 * sRGB output.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "fast/tavro/effects/reflections/reflection_material_resolve_shader.h"
#include "shaders/image_compute_harness.h"
#include "tavro_test/vulkan_test_context.h"

namespace Fast::Tavro {
namespace {

using effects_test::ImageComputeBinding;
using effects_test::RecordBytes;
using Kind = ImageComputeBinding::Kind;

// Handed to the shader as raw bytes, 96 in all, so the order and size of the members must match
// the block the shader declares.
struct ResolveState {
    float inverse_projection[16];
    std::uint32_t extent[2];
    float roughness_bias;
    std::uint32_t surface_orientation;
    std::uint32_t fill_screen_space_misses;
    float fallback_scale;
    std::uint32_t output_srgb;
    std::uint32_t reserved;
};

class ReflectionMaterialResolveGpu : public ::testing::Test {
protected:
    void TearDown() override { context_.ExpectNoValidationMessages(); }

    tavro_test::VulkanTestContext context_;
};

// The IBL radiance fills only the weight that the screen-space hits left uncovered.
TEST_F(ReflectionMaterialResolveGpu, FillsOnlyWhatTheScreenSpaceResultLeftUncovered) {
    constexpr std::uint32_t kSize = 8;
    constexpr std::array<float, 3> kRadiance = {0.5f, 0.25f, 0.125f};
    constexpr std::array<float, 3> kRadianceSrgb = {0.735357f, 0.537099f, 0.389615f};
    constexpr std::array<float, 3> kScreen = {1.0f, 0.0f, 0.0f};
    // Material: full strength, roughness 0.3, reflection weight 1; a constant BRDF table of 0.6 + 0.2.
    constexpr float kWeight = 0.8f;

    // In fill mode the radiance weight is 0.8 * scale, and only its excess over the coverage is
    // added. At scale 1 the left half gets 0.8 - 0.5 = 0.3, so red is (0.5 * 1 + 0.3 * 0.5) / 0.8
    // = 0.8125 with alpha 0.8. At scale 0.5 the weight of 0.4 is below the coverage and the hit
    // stays as it was.
    const struct {
        const char* name;
        bool fill;
        // Has no effect without fill: "replace" also passes 0.5 and still expects the full weight
        // of 0.8. At 0 an uncovered texel must come out all zero, although its input colour was
        // red.
        float scale;
        // Only the right half can show the encoding, since the screen colour consists of zeros and
        // ones, which sRGB maps to themselves. Alpha stays linear.
        bool srgb;
        std::array<float, 4> covered;    // left half: the screen-space result has coverage 0.5
        std::array<float, 4> uncovered;  // right half: no screen-space hit
    } cases[] = {
        {"replace", false, 0.5f, false, {kRadiance[0], kRadiance[1], kRadiance[2], kWeight},
         {kRadiance[0], kRadiance[1], kRadiance[2], kWeight}},
        {"fill", true, 0.5f, false, {kScreen[0], kScreen[1], kScreen[2], 0.5f},
         {kRadiance[0], kRadiance[1], kRadiance[2], 0.4f}},
        {"fill above the coverage", true, 1.0f, false,
         {(0.5f + kRadiance[0] * 0.3f) / 0.8f, kRadiance[1] * 0.3f / 0.8f, kRadiance[2] * 0.3f / 0.8f, 0.8f},
         {kRadiance[0], kRadiance[1], kRadiance[2], 0.8f}},
        {"fill in sRGB", true, 0.5f, true, {kScreen[0], kScreen[1], kScreen[2], 0.5f},
         {kRadianceSrgb[0], kRadianceSrgb[1], kRadianceSrgb[2], 0.4f}},
        {"nothing to fill", true, 0.0f, false, {kScreen[0], kScreen[1], kScreen[2], 0.5f}, {0.0f, 0.0f, 0.0f, 0.0f}},
    };

    std::vector<float> radiance;
    std::vector<float> normals;
    std::vector<float> materials;
    std::vector<std::uint16_t> screen;
    for (std::uint32_t y = 0; y < kSize; ++y) {
        for (std::uint32_t x = 0; x < kSize; ++x) {
            radiance.insert(radiance.end(), {kRadiance[0], kRadiance[1], kRadiance[2], 1.0f});
            normals.insert(normals.end(), {0.5f, 0.5f, 1.0f, 1.0f});
            materials.insert(materials.end(), {1.0f, 0.3f, 127.0f / 255.0f, 0.0f});
            const bool covered = x < kSize / 2;
            for (float v : {kScreen[0], kScreen[1], kScreen[2], covered ? 0.5f : 0.0f}) {
                screen.push_back(effects_test::FloatToHalf(v));
            }
        }
    }
    std::vector<std::uint16_t> lut;
    // All four texels are equal, so the lookup returns 0.6 and 0.2 whatever coordinate or filter
    // the shader uses.
    for (int i = 0; i < 4; ++i) {
        lut.push_back(effects_test::FloatToHalf(0.6f));
        lut.push_back(effects_test::FloatToHalf(0.2f));
    }

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        effects_test::ImageComputeHarness harness(context_);
        // The references are used after further Image calls, so the harness has to keep its images
        // in place as it adds more.
        const auto& radianceImage =
            harness.Image(kSize, kSize, VK_FORMAT_R32G32B32A32_SFLOAT, radiance.data(), radiance.size() * 4);
        const auto& normalImage =
            harness.Image(kSize, kSize, VK_FORMAT_R32G32B32A32_SFLOAT, normals.data(), normals.size() * 4);
        const auto& materialImage =
            harness.Image(kSize, kSize, VK_FORMAT_R32G32B32A32_SFLOAT, materials.data(), materials.size() * 4);
        const auto& lutImage = harness.Image(2, 2, VK_FORMAT_R16G16_SFLOAT, lut.data(), lut.size() * 2);
        // Both input and output: the shader overwrites the screen-space result, so each case
        // uploads it afresh in a new harness.
        const auto& resolved =
            harness.Image(kSize, kSize, VK_FORMAT_R16G16B16A16_SFLOAT, screen.data(), screen.size() * 2);
        ResolveState state{};
        // Elements 0, 5, 10 and 15 are the diagonal, which makes this the identity matrix.
        for (int i = 0; i < 4; ++i) {
            state.inverse_projection[i * 5] = 1.0f;
        }
        state.extent[0] = state.extent[1] = kSize;
        state.fill_screen_space_misses = c.fill ? 1u : 0u;
        state.fallback_scale = c.scale;
        state.output_srgb = c.srgb ? 1u : 0u;
        harness.Run(BuildReflectionMaterialResolveComputeShader(),
                    {{Kind::SampledImage, &radianceImage, {}},
                     {Kind::SampledImage, &normalImage, {}},
                     {Kind::SampledImage, &materialImage, {}},
                     {Kind::SampledImage, &lutImage, {}},
                     {Kind::StorageImage, &resolved, {}},
                     {Kind::Sampler, nullptr, {}}},
                    RecordBytes(state), 1, 1);
        const std::vector<float> result = harness.ReadFloats(resolved, 4);
        // One outer column from each half, in row 3; column 7 starts at (3 * 8 + 7) * 4 = 124.
        // Uniform inputs make one texel speak for its half.
        for (std::uint32_t x : {0u, kSize - 1}) {
            const std::array<float, 4>& expected = x < kSize / 2 ? c.covered : c.uncovered;
            for (int channel = 0; channel < 4; ++channel) {
                EXPECT_NEAR(result[(3 * kSize + x) * 4 + channel], expected[channel], 2e-3f)
                    << "column " << x << " channel " << channel;
            }
        }
    }
}

}  // namespace
}  // namespace Fast::Tavro
