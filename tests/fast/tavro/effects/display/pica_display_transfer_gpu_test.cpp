/*
 * Runs the display transfer compute shader on a Vulkan device and compares each output byte with
 * the result of a Python reference script. The plan built from native and host extents gives the
 * output size and the steps, and those same values feed both the shader's push constants and the
 * script, so the two sides can differ only in their filtering. The fixture fails a test that
 * raised validation messages, even when its texels match.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "fast/tavro/effects/display/pica_display_transfer_plan.h"
#include "fast/tavro/effects/display/pica_display_transfer_shader.h"
#include "shaders/image_compute_harness.h"
#include "shaders/reference_script.h"
#include "tavro_test/vulkan_test_context.h"

namespace Fast::Tavro {
namespace {

using effects_test::ImageComputeBinding;
using Kind = ImageComputeBinding::Kind;

class PicaDisplayTransferGpu : public ::testing::Test {
protected:
    void TearDown() override { context_.ExpectNoValidationMessages(); }

    tavro_test::VulkanTestContext context_;
    // Built from context_, so it has to be declared after it: members are constructed in
    // declaration order and destroyed in reverse.
    effects_test::ImageComputeHarness harness_{context_};
};

// Every channel says where its texel is, with odd and even values mixed so truncation shows.
std::vector<std::uint8_t> CoordinateSource(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> texels(std::size_t(width) * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* texel = &texels[(std::size_t(y) * width + x) * 4];
            // The cast keeps the low 8 bits, so x = 7 gives 262 and stores 6. As 37 and 53 are
            // odd, red does not repeat within 256 columns, nor green within 256 rows.
            texel[0] = static_cast<std::uint8_t>(x * 37 + 3);
            texel[1] = static_cast<std::uint8_t>(y * 53 + 1);
            texel[2] = static_cast<std::uint8_t>((x ^ y) * 29);
            texel[3] = static_cast<std::uint8_t>(255 - (x + 3 * y) * 7);
        }
    }
    return texels;
}

TEST_F(PicaDisplayTransferGpu, MatchesTheIntegerBoxFilterBitForBit) {
    // An odd host image: the last pair of each row and column reaches one texel past the edge and clamps.
    constexpr std::uint32_t kSourceWidth = 63;
    constexpr std::uint32_t kSourceHeight = 39;
    const std::vector<std::uint8_t> source = CoordinateSource(kSourceWidth, kSourceHeight);
    const struct {
        const char* name;
        std::uint32_t flags, output_width, output_height;
    } cases[] = {{"halve horizontally", 1u << 24, 32, 40}, {"halve both axes", 2u << 24, 32, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        // With a native input of 64 x 40, the 63 x 39 host image plans to 32 x 39 when halved
        // horizontally (63 x 32 / 64 = 31.5, rounded up) and to 32 x 20 when both axes are halved.
        // The final false matters: keeping full resolution would set both steps to 1 and leave
        // nothing to average.
        const PicaDisplayTransferPlan plan = BuildPicaDisplayTransferPlan(
            {64, 40, c.output_width, c.output_height, kSourceWidth, kSourceHeight, c.flags, false}, &error);
        ASSERT_TRUE(plan.valid) << error;

        const auto& input = harness_.Image(kSourceWidth, kSourceHeight, VK_FORMAT_R8G8B8A8_UNORM, source.data(),
                                           source.size());
        const auto& output = harness_.Image(plan.output_width, plan.output_height, VK_FORMAT_R8G8B8A8_UNORM);
        TransferState state;
        state.source_extent = {plan.source_width, plan.source_height};
        state.destination_extent = {plan.output_width, plan.output_height};
        state.sample_count = {plan.x_step, plan.y_step};
        std::vector<std::uint8_t> push(sizeof(state));
        std::memcpy(push.data(), &state, sizeof(state));
        // Group counts round up in eights so that a partial group still runs: 39 rows need (39 +
        // 7) / 8 = 5 groups.
        harness_.Run(BuildPicaDisplayTransferComputeShader(),
                     {{Kind::SampledImage, &input, {}}, {Kind::StorageImage, &output, {}}, {Kind::Sampler, nullptr, {}}},
                     push, (plan.output_width + 7) / 8, (plan.output_height + 7) / 8);
        const std::vector<std::uint8_t> got = context_.ReadImage(output, VK_IMAGE_LAYOUT_GENERAL, 4);

        const nlohmann::json expected = effects_test::RunReferenceScript(
            "transfer_reference.py", {{"source_width", kSourceWidth},
                                      {"source_height", kSourceHeight},
                                      {"texels", source},
                                      {"destination_width", plan.output_width},
                                      {"destination_height", plan.output_height},
                                      {"x_step", plan.x_step},
                                      {"y_step", plan.y_step}});
        // The sizes must agree before the loop indexes both arrays with the same i.
        ASSERT_EQ(expected["texels"].size(), got.size());
        std::size_t mismatches = 0;
        for (std::size_t i = 0; i < got.size(); ++i) {
            // The counter advances on each mismatch, but only the first 8 are printed; the check
            // after the loop still sees the full count.
            if (expected["texels"][i].get<int>() != got[i] && mismatches++ < 8) {
                ADD_FAILURE() << "texel " << i / 4 << " channel " << i % 4 << ": " << int(got[i]) << " instead of "
                              << expected["texels"][i].get<int>();
            }
        }
        EXPECT_EQ(mismatches, 0u);
    }
}

}  // namespace
}  // namespace Fast::Tavro
