/*
 * Runs the Hi-Z reduction shader on a small depth image and compares each mip level with a
 * reference script. The script computes the levels for all four conventions up front. The GPU loop
 * then builds the same pyramid level by level, with each destination image becoming the source of
 * the next dispatch. Level 0 linearises the raw depths, and later levels only reduce values that
 * are already linear.
 */
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fast/tavro/effects/depth/hiz_pyramid.h"
#include "fast/tavro/effects/depth/hiz_reduction_shader.h"
#include "shaders/image_compute_harness.h"
#include "shaders/reference_script.h"
#include "tavro_test/vulkan_test_context.h"

namespace Fast::Tavro {
namespace {

using effects_test::ImageComputeBinding;

// The struct is copied byte for byte into the push constants, so member order and widths have to
// match the shader's block. Eight four-byte members make 32 bytes without padding.
struct HiZPush {
    std::uint32_t source_extent[2];
    std::uint32_t destination_extent[2];
    float near_plane;
    float far_plane;
    std::uint32_t depth_convention;
    std::uint32_t source_is_raw;
};

class HiZReductionGpu : public ::testing::Test {
protected:
    // Runs after each test, so a validation message fails the test even when the pixel values are
    // right.
    void TearDown() override { context_.ExpectNoValidationMessages(); }

    tavro_test::VulkanTestContext context_;
};

TEST_F(HiZReductionGpu, FiveByThreePyramidEqualsANumpyMinimumForEveryConvention) {
    constexpr std::uint32_t kWidth = 5;
    constexpr std::uint32_t kHeight = 3;
    // Distinct depths, the nearest of each footprint in a different corner, one value out of range.
    const std::vector<float> raw = {0.91f, 0.35f, 0.72f, 0.05f, 0.66f,  //
                                    0.48f, 0.99f, 0.12f, 0.83f, 1.20f,  //
                                    0.27f, 0.54f, 0.61f, 0.95f, 0.40f};
    struct Planes {
        float near, far;
        std::uint32_t convention;
    };
    const std::vector<Planes> cases = {{0.5f, 500.0f, 0}, {0.5f, 500.0f, 1}, {0.1f, 100.0f, 2}, {0.1f, 100.0f, 3}};

    nlohmann::json input = {{"width", kWidth}, {"height", kHeight}, {"raw", raw}, {"cases", nlohmann::json::array()}};
    for (const Planes& p : cases) {
        input["cases"].push_back({{"near", p.near}, {"far", p.far}, {"convention", p.convention}});
    }
    // One script run covers all cases; its result is indexed by case, then level, then texel.
    const nlohmann::json reference = effects_test::RunReferenceScript("hiz_reference.py", input);
    ASSERT_EQ(reference.size(), cases.size());

    const std::string shader = BuildHiZReductionComputeShader();
    const HiZPyramidLayout layout = BuildHiZPyramidLayout(kWidth, kHeight);
    for (std::size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(c);
        effects_test::ImageComputeHarness harness(context_);
        // This pointer is kept across later calls to Image, so an image the harness has handed out
        // must stay at its address while the harness lives.
        const tavro_test::VulkanTestImage* source =
            &harness.Image(kWidth, kHeight, VK_FORMAT_R32_SFLOAT, raw.data(), raw.size() * sizeof(float));
        HiZMipExtent source_extent{kWidth, kHeight};
        ASSERT_EQ(reference[c].size(), layout.levels.size());
        for (std::size_t level = 0; level < layout.levels.size(); ++level) {
            const HiZMipExtent extent = layout.levels[level];
            const tavro_test::VulkanTestImage& destination = harness.Image(extent.width, extent.height, VK_FORMAT_R32_SFLOAT);
            // For this size the pushes are 5x3 to 5x3 with the raw flag, 5x3 to 2x1, then 2x1 to
            // 1x1. Setting the flag after level 0 would linearise the depths twice.
            const HiZPush push{{source_extent.width, source_extent.height},
                               {extent.width, extent.height},
                               cases[c].near,
                               cases[c].far,
                               cases[c].convention,
                               level == 0 ? 1u : 0u};
            std::vector<std::uint8_t> push_bytes(sizeof(push));
            std::memcpy(push_bytes.data(), &push, sizeof(push));
            std::vector<ImageComputeBinding> bindings(3);
            bindings[0] = {ImageComputeBinding::Kind::SampledImage, source, {}};
            bindings[1] = {ImageComputeBinding::Kind::StorageImage, &destination, {}};
            // The sampler entry has no image of its own, hence the null pointer.
            bindings[2] = {ImageComputeBinding::Kind::Sampler, nullptr, {}};
            harness.Run(shader, bindings, push_bytes, 1, 1);

            const std::vector<float> values = harness.ReadFloats(destination, 1);
            const std::vector<double> expected = reference[c][level];
            ASSERT_EQ(values.size(), expected.size());
            for (std::size_t i = 0; i < values.size(); ++i) {
                // The error may grow with the depth: at 500 it may reach 5e-3, while below 1 it
                // stays at 1e-5.
                EXPECT_NEAR(values[i], expected[i], 1e-5 * std::max(1.0, std::fabs(expected[i])))
                    << "level " << level << " texel " << i;
            }
            // Both the image and its extent have to move on together, because the next push
            // describes this image as its source.
            source = &destination;
            source_extent = extent;
        }
    }
}

}  // namespace
}  // namespace Fast::Tavro
