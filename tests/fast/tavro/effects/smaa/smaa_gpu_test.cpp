/*
 * Runs the three SMAA compute stages on small generated images and judges the edges and the final
 * colour. The fixture uploads the input and the decoded lookup tables, then runs edge detection,
 * blending weights and neighbourhood blending in that order, each reading what an earlier one
 * wrote. Two tests demand exact results, on images without edges and on a staircase. The third
 * measures how far the output is from true area coverage, which a reference script supplies.
 */
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fast/tavro/effects/smaa/smaa_lookup_data.h"
#include "fast/tavro/effects/smaa/smaa_shaders.h"
#include "shaders/image_compute_harness.h"
#include "shaders/reference_script.h"
#include "tavro_test/vulkan_test_context.h"

namespace Fast::Tavro {
namespace {

using effects_test::FloatToHalf;
using effects_test::HalfToFloat;
using effects_test::ImageComputeBinding;
using Kind = ImageComputeBinding::Kind;

// Read-back of one run. Each image has four channels per texel, row by row, so texel (x, y) starts
// at element 4 * (y * width + x) in all three vectors.
struct SmaaRun {
    std::vector<std::uint8_t> edges;     // RGBA8
    std::vector<std::uint8_t> weights;   // RGBA8
    std::vector<std::uint16_t> output;  // RGBA16F bits
};

class SmaaGpu : public ::testing::Test {
protected:
    void TearDown() override { context_.ExpectNoValidationMessages(); }

    // The three stages over an RGBA16F image.
    SmaaRun Run(std::uint32_t width, std::uint32_t height, const std::vector<std::uint16_t>& color) {
        const SmaaLookupData lookup = DecodeSmaaLookupData();
        EXPECT_TRUE(lookup.Valid());
        // The harness is local to the call. The image references taken from it below are used only
        // until the read-back at the end of this function.
        effects_test::ImageComputeHarness harness(context_, VK_FILTER_NEAREST);
        // The byte count is twice the element count because each channel is a 16-bit half float.
        const auto& input = harness.Image(width, height, VK_FORMAT_R16G16B16A16_SFLOAT, color.data(), color.size() * 2);
        // The extent has to agree with the decoded table: 160 * 560 texels of 4 bytes are 358400
        // bytes.
        const auto& area = harness.Image(160, 560, VK_FORMAT_R8G8B8A8_UNORM, lookup.area.data(), lookup.area.size());
        const auto& search = harness.Image(64, 16, VK_FORMAT_R8G8B8A8_UNORM, lookup.search.data(), lookup.search.size());
        const auto& edges = harness.Image(width, height, VK_FORMAT_R8G8B8A8_UNORM);
        const auto& weights = harness.Image(width, height, VK_FORMAT_R8G8B8A8_UNORM);
        const auto& output = harness.Image(width, height, VK_FORMAT_R16G16B16A16_SFLOAT);
        SmaaState state;
        state.extent[0] = width;
        state.extent[1] = height;
        state.inverse_extent[0] = 1.0f / static_cast<float>(width);
        state.inverse_extent[1] = 1.0f / static_cast<float>(height);
        const std::vector<std::uint8_t> push = effects_test::RecordBytes(state);
        // The position in a binding list is the binding number in the shader: the output is at 3
        // and the samplers are at 4 and 5. Unused entries keep those positions fixed for stages
        // that read fewer images.
        const ImageComputeBinding unused{Kind::Unused, nullptr, {}};
        const ImageComputeBinding sampler{Kind::Sampler, nullptr, {}};
        // The binding keeps the address of the image, so the image must stay alive until the
        // harness has run.
        auto sampled = [](const tavro_test::VulkanTestImage& image) {
            return ImageComputeBinding{Kind::SampledImage, &image, {}};
        };
        auto storage = [](const tavro_test::VulkanTestImage& image) {
            return ImageComputeBinding{Kind::StorageImage, &image, {}};
        };
        // The shaders work in groups of 8 by 8 texels, so the count is rounded up: a width of 19
        // gives (19 + 7) / 8 = 3 groups, while plain division would give 2 and leave the last
        // three columns unwritten.
        const std::uint32_t gx = (width + 7) / 8;
        const std::uint32_t gy = (height + 7) / 8;
        harness.Run(BuildSmaa1xComputeShader(Smaa1xStage::EdgeDetection),
                    {sampled(input), unused, unused, storage(edges), sampler, sampler}, push, gx, gy);
        harness.Run(BuildSmaa1xComputeShader(Smaa1xStage::BlendingWeights),
                    {sampled(edges), sampled(area), sampled(search), storage(weights), sampler, sampler}, push, gx, gy);
        // The last stage samples the original input again, together with the weights; the edges
        // matter here only through those weights.
        harness.Run(BuildSmaa1xComputeShader(Smaa1xStage::NeighborhoodBlending),
                    {sampled(input), sampled(weights), unused, storage(output), sampler, sampler}, push, gx, gy);
        SmaaRun run;
        run.edges = context_.ReadImage(edges, VK_IMAGE_LAYOUT_GENERAL, 4);
        run.weights = context_.ReadImage(weights, VK_IMAGE_LAYOUT_GENERAL, 4);
        // A texel of four half floats takes 8 bytes; the raw bytes are then copied into 16-bit
        // elements so that tests can compare exact bit patterns.
        const std::vector<std::uint8_t> bytes = context_.ReadImage(output, VK_IMAGE_LAYOUT_GENERAL, 8);
        run.output.resize(bytes.size() / 2);
        std::memcpy(run.output.data(), bytes.data(), bytes.size());
        return run;
    }

    tavro_test::VulkanTestContext context_;
};

// Expands each value to an opaque grey texel, so a test can read any one colour channel of the
// output to get the result.
std::vector<std::uint16_t> Grey(const std::vector<float>& values) {
    std::vector<std::uint16_t> bits;
    for (float v : values) {
        const std::uint16_t h = FloatToHalf(v);
        bits.insert(bits.end(), {h, h, h, FloatToHalf(1.0f)});
    }
    return bits;
}

TEST_F(SmaaGpu, FlatAndLowContrastImagesComeBackUnchangedWithoutEdges) {
    // Neither side is a multiple of 8, so the last groups are only partly covered in both
    // directions.
    constexpr std::uint32_t kWidth = 19;
    constexpr std::uint32_t kHeight = 13;
    std::vector<std::uint16_t> flat;
    for (std::uint32_t i = 0; i < kWidth * kHeight; ++i) {
        flat.insert(flat.end(), {FloatToHalf(0.8f), FloatToHalf(0.1f), FloatToHalf(0.35f), FloatToHalf(0.6f)});
    }
    // Luma steps just below the threshold, in coloured texels with alpha varying freely.
    std::vector<std::uint16_t> low;
    // The fixed seed makes the alpha values the same on each run.
    std::mt19937 random(7);
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            // A checkerboard puts a step of 0.09 between each texel and its horizontal and
            // vertical neighbours, so any edge wrongly detected shows up wherever it occurs.
            const float base = (x + y) % 2 == 0 ? 0.40f : 0.49f;
            low.insert(low.end(), {FloatToHalf(base), FloatToHalf(base), FloatToHalf(base),
                                   FloatToHalf(static_cast<float>(random() % 100) / 100.0f)});
        }
    }
    for (const auto* image : {&flat, &low}) {
        SCOPED_TRACE(image == &flat ? "flat" : "low contrast");
        const SmaaRun run = Run(kWidth, kHeight, *image);
        // This compares half-float bits, alpha included, so even a rounding difference in a blend
        // that should do nothing fails.
        EXPECT_EQ(run.output, *image);
        // Only red and green are checked, as these two channels carry the left and top edges.
        for (std::size_t i = 0; i < run.edges.size(); i += 4) {
            EXPECT_EQ(run.edges[i], 0) << i / 4;
            EXPECT_EQ(run.edges[i + 1], 0) << i / 4;
        }
    }
}

TEST_F(SmaaGpu, EdgesLieExactlyOnTheStepsOfAStaircase) {
    constexpr std::uint32_t kWidth = 24;
    constexpr std::uint32_t kHeight = 16;
    std::vector<float> values(kWidth * kHeight);
    // Each pair of rows starts three texels further right: rows 4 and 5 are white from x = 4,
    // since 4 + 2 >= 3 * 2, up to x = 19. The 2 is added to x rather than subtracted on the other
    // side because unsigned subtraction would wrap in the first rows.
    auto white = [](std::uint32_t x, std::uint32_t y) { return x + 2 >= 3 * (y / 2) && x < 20; };
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) values[y * kWidth + x] = white(x, y) ? 1.0f : 0.0f;
    }
    const SmaaRun run = Run(kWidth, kHeight, Grey(values));
    std::size_t marked = 0;
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            const std::size_t i = 4 * (y * kWidth + x);
            // An edge belongs to the texel on its right or lower side. The first column and first
            // row have no neighbour to differ from, and the x > 0 and y > 0 tests also keep the
            // unsigned subtraction from wrapping.
            const bool left = x > 0 && white(x, y) != white(x - 1, y);
            const bool top = y > 0 && white(x, y) != white(x, y - 1);
            EXPECT_EQ(run.edges[i], left ? 255 : 0) << x << "," << y;
            EXPECT_EQ(run.edges[i + 1], top ? 255 : 0) << x << "," << y;
            marked += left + top;
        }
    }
    // Guards against a pattern so plain that the comparisons above would prove little.
    EXPECT_GT(marked, 20u);
}

TEST_F(SmaaGpu, HalfPlaneEdgesComeCloserToTheirCoverageThanTheAliasedImage) {
    constexpr std::uint32_t kSize = 48;
    // a x + b y + c > 0 is white; slopes from shallow to steep, both ways, and near the diagonal
    // (shallower and steeper, going down and up to the right).
    const std::vector<std::array<double, 3>> planes = {
        {0.2, -1.0, 18.3},  {0.37, -1.0, 12.1}, {-0.6, -1.0, 40.2},  {0.75, -1.0, 9.3},  {-1.0, -0.7, 47.1},
        {1.0, -0.45, -9.7}, {1.0, 0.3, -30.6},  {-1.0, -0.12, 33.4}, {0.08, 1.0, -20.9}, {0.9, -1.0, 2.3},
        {-0.9, -1.0, 44.7}, {1.0, -0.9, -3.1},  {-1.0, -0.88, 46.3}, {1.0, -1.0, 0.5},   {1.0, -1.0, 0.3}};
    // An exact 45-degree staircase is the same image for every offset in (0, 1]: no reconstruction can
    // know where in that pixel the line runs, and the line through the middles of the edges, exact at
    // 0.5, errs by the distance to the true offset, about three quarters of the aliased error at 0.3.
    const std::size_t unknowable_offset = planes.size() - 1;
    // Kept so the last two images can be compared after the loop. At pixel centres their planes
    // reduce to x - y + 0.5 and x - y + 0.3, both positive exactly where x >= y. That check and
    // the looser bound rely on these two planes staying last, in this order.
    std::vector<std::vector<float>> aliased_images;
    nlohmann::json planes_json = nlohmann::json::array();
    for (const auto& p : planes) planes_json.push_back({p[0], p[1], p[2]});
    // The result is indexed by plane and then by pixel, row by row, in the same order as the
    // aliased image.
    const nlohmann::json reference = effects_test::RunReferenceScript(
        "smaa_reference.py", {{"coverage", {{"width", kSize}, {"height", kSize}, {"planes", planes_json}}}});
    ASSERT_TRUE(reference.contains("coverage"));
    for (std::size_t k = 0; k < planes.size(); ++k) {
        SCOPED_TRACE(k);
        const auto& [a, b, c] = planes[k];
        std::vector<float> aliased(kSize * kSize);
        for (std::uint32_t y = 0; y < kSize; ++y) {
            for (std::uint32_t x = 0; x < kSize; ++x) {
                // Samples the half plane once, at the pixel centre. For the first plane at x = 0,
                // row 17 gives 0.1 - 17.5 + 18.3 = 0.9 and is white, while row 18 gives -0.1 and
                // is black.
                aliased[y * kSize + x] = a * (x + 0.5) + b * (y + 0.5) + c > 0.0 ? 1.0f : 0.0f;
            }
        }
        aliased_images.push_back(aliased);
        const SmaaRun run = Run(kSize, kSize, Grey(aliased));
        double aliased_error = 0.0;
        double output_error = 0.0;
        for (std::size_t i = 0; i < aliased.size(); ++i) {
            const double truth = reference["coverage"][k][i].get<double>();
            aliased_error += std::abs(aliased[i] - truth);
            // Red alone is enough because the input is grey.
            output_error += std::abs(HalfToFloat(run.output[4 * i]) - truth);
        }
        // With no aliasing error the bound below would be zero and the comparison would say
        // nothing about smoothing.
        EXPECT_GT(aliased_error, 0.0);
        // The output may keep at most half of the aliased error, or 0.8 of it for the one plane
        // whose offset the image cannot reveal.
        const double bound = k == unknowable_offset ? 0.8 : 0.5;
        EXPECT_LE(output_error, bound * aliased_error)
            << output_error / aliased.size() << " against " << aliased_error / aliased.size();
    }
    // The staircase at 0.3 is the one at 0.5, where the same output is within the full bound.
    EXPECT_EQ(aliased_images[unknowable_offset], aliased_images[unknowable_offset - 1]);
}

}  // namespace
}  // namespace Fast::Tavro
