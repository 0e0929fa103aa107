/*
 * Runs the post-processing compute shaders on a Vulkan device with small images and compares what
 * they write with models on the CPU. Each test fills input images through a harness, fills the
 * shader's state record, dispatches and reads the output back. Expected values come from
 * arithmetic in the test, from a Python reference script or from a second shader. Results that
 * should only be moved or copied are compared bit for bit, computed ones mostly with a tolerance.
 * The fixture checks for validation messages after each test.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fast/tavro/effects/post/linear_scene_color.h"
#include "fast/tavro/effects/post/native_ui_overlay.h"
#include "fast/tavro/effects/post/scene_composite_shader.h"
#include "fast/tavro/effects/post/upscaler_guides.h"
#include "shaders/image_compute_harness.h"
#include "shaders/reference_script.h"
#include "tavro_test/vulkan_test_context.h"

namespace Fast::Tavro {
namespace {

using effects_test::FloatToHalf;
using effects_test::HalfToFloat;
using effects_test::ImageComputeBinding;
using Kind = ImageComputeBinding::Kind;

// Finite halves of every exponent (no subnormals, which a device may flush), zeros of both signs.
std::vector<std::uint16_t> RandomHalfBits(std::size_t count, std::uint32_t seed) {
    // A fixed seed repeats the same data on each run, so a failing texel index can be looked up
    // again.
    std::mt19937 random(seed);
    std::vector<std::uint16_t> bits(count);
    for (std::uint16_t& b : bits) {
        const std::uint32_t sign = random() & 1u;
        // The remainder is at most 30, which leaves out exponent 31 and with it infinities and
        // NaNs.
        const std::uint32_t exponent = random() % 31u;
        const std::uint32_t mantissa = exponent == 0 ? 0u : random() & 0x3ffu;
        // Sign 1, exponent 15 and mantissa 0 give 0x8000 | 0x3c00 = 0xbc00, which is -1.0.
        b = static_cast<std::uint16_t>((sign << 15) | (exponent << 10) | mantissa);
    }
    return bits;
}

// Callers pass bounds outside 0 to 1 where they want to exercise the shader's clamping.
std::vector<std::uint16_t> RandomUnitHalves(std::size_t count, std::uint32_t seed, float low = 0.0f, float high = 1.0f) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(low, high);
    std::vector<std::uint16_t> bits(count);
    for (std::uint16_t& b : bits) {
        // Rounding to half happens here, so models have to start from HalfToFloat of these bits
        // and not from the drawn float.
        b = FloatToHalf(value(random));
    }
    return bits;
}

// Returns the raw 16-bit patterns, which lets callers tell -0 from +0. The pixel size is two bytes
// per channel, so channels has to agree with the image format.
std::vector<std::uint16_t> ReadHalfBits(tavro_test::VulkanTestContext& context, const tavro_test::VulkanTestImage& image,
                                        std::uint32_t channels) {
    const std::vector<std::uint8_t> bytes = context.ReadImage(image, VK_IMAGE_LAYOUT_GENERAL, 2 * channels);
    std::vector<std::uint16_t> bits(bytes.size() / 2);
    std::memcpy(bits.data(), bytes.data(), bytes.size());
    return bits;
}

// Rounds up so that a partly filled group at the edge is still dispatched: 9 texels need 2 groups,
// 8 need 1.
std::uint32_t Groups(std::uint32_t extent) { return (extent + 7) / 8; }

// The binding holds only a pointer to the image, so the image has to outlive the Run call it is
// passed to.
ImageComputeBinding Sampled(const tavro_test::VulkanTestImage& image) { return {Kind::SampledImage, &image, {}}; }
ImageComputeBinding Storage(const tavro_test::VulkanTestImage& image) { return {Kind::StorageImage, &image, {}}; }
ImageComputeBinding Sampler() { return {Kind::Sampler, nullptr, {}}; }

class PostGpu : public ::testing::Test {
protected:
    // Harnesses are locals of the test bodies and are already destroyed at this point, so messages
    // caused by their cleanup are caught as well.
    void TearDown() override { context_.ExpectNoValidationMessages(); }

    tavro_test::VulkanTestContext context_;
};

TEST_F(PostGpu, UprightInputThenOutputRestoresTheSurfaceBitForBit) {
    // The sides are unequal and both odd, so swapped axes or a mirror that is off by one cannot go
    // unnoticed.
    constexpr std::uint32_t kWidth = 5;
    constexpr std::uint32_t kHeight = 3;
    constexpr std::size_t kTexels = kWidth * kHeight;
    const std::vector<std::uint16_t> color = RandomHalfBits(4 * kTexels, 11);
    const std::vector<std::uint16_t> motion = RandomHalfBits(4 * kTexels, 12);
    const std::vector<std::uint16_t> reactive = RandomHalfBits(kTexels, 13);
    std::vector<float> depth(kTexels);
    // Each texel gets a depth of its own, from 0.003 to 0.143, so a depth taken from a wrong place
    // is visible.
    for (std::size_t i = 0; i < kTexels; ++i) depth[i] = 0.01f * static_cast<float>(i) + 0.003f;

    for (std::uint32_t flip : {0u, 1u}) {
        SCOPED_TRACE(flip);
        effects_test::ImageComputeHarness harness(context_);
        const auto& color_in = harness.Image(kWidth, kHeight, VK_FORMAT_R16G16B16A16_SFLOAT, color.data(), color.size() * 2);
        const auto& depth_in = harness.Image(kWidth, kHeight, VK_FORMAT_R32_SFLOAT, depth.data(), depth.size() * 4);
        const auto& motion_in =
            harness.Image(kWidth, kHeight, VK_FORMAT_R16G16B16A16_SFLOAT, motion.data(), motion.size() * 2);
        const auto& reactive_in = harness.Image(kWidth, kHeight, VK_FORMAT_R16_SFLOAT, reactive.data(), reactive.size() * 2);
        // The upright images have width and height exchanged, because the pass turns the picture
        // by a quarter.
        const auto& color_up = harness.Image(kHeight, kWidth, VK_FORMAT_R16G16B16A16_SFLOAT);
        const auto& depth_up = harness.Image(kHeight, kWidth, VK_FORMAT_R32_SFLOAT);
        const auto& motion_up = harness.Image(kHeight, kWidth, VK_FORMAT_R16G16B16A16_SFLOAT);
        const auto& reactive_up = harness.Image(kHeight, kWidth, VK_FORMAT_R16_SFLOAT);
        const auto& surface = harness.Image(kWidth, kHeight, VK_FORMAT_R16G16B16A16_SFLOAT);

        OrientationState upright;
        // extent describes the image being written and source_extent the one being read: 3 by 5
        // from 5 by 3 here, and the reverse on the way back.
        upright.extent[0] = kHeight;
        upright.extent[1] = kWidth;
        upright.source_extent[0] = kWidth;
        upright.source_extent[1] = kHeight;
        upright.flip_y = flip;
        // One group is enough, since neither side exceeds eight texels.
        harness.Run(BuildUpscalerUprightInputShader(),
                    {Sampled(color_in), Sampled(depth_in), Sampled(motion_in), Sampled(reactive_in), Storage(color_up),
                     Storage(depth_up), Storage(motion_up), Storage(reactive_up), Sampler()},
                    effects_test::RecordBytes(upright), 1, 1);
        OrientationState back;
        back.extent[0] = kWidth;
        back.extent[1] = kHeight;
        back.source_extent[0] = kHeight;
        back.source_extent[1] = kWidth;
        // The way back has to use the same flip as the way in; otherwise the picture would return
        // mirrored.
        back.flip_y = flip;
        harness.Run(BuildUpscalerUprightOutputShader(), {Sampled(color_up), Storage(surface), Sampler()},
                    effects_test::RecordBytes(back), 1, 1);
        // Comparing bit patterns instead of floats also demands that the sign of a zero survives
        // both passes.
        EXPECT_EQ(ReadHalfBits(context_, surface, 4), color);

        // The guides turn with the image: motion rotated (negations only flip sign bits), depth and
        // reactive moved.
        const std::vector<std::uint16_t> motion_out = ReadHalfBits(context_, motion_up, 4);
        const std::vector<std::uint16_t> reactive_out = ReadHalfBits(context_, reactive_up, 1);
        const std::vector<float> depth_out = harness.ReadFloats(depth_up, 1);
        // y runs over kWidth and x over kHeight because these are coordinates in the turned image.
        for (std::uint32_t y = 0; y < kWidth; ++y) {
            for (std::uint32_t x = 0; x < kHeight; ++x) {
                const std::size_t out = y * kHeight + x;
                // Without the flip, output texel (0,0) reads index 0 * 5 + 4 = 4, the last texel
                // of the first source row. With the flip it reads (3 - 1 - 0) * 5 + 4 = 14, the
                // last texel of the last row.
                const std::size_t in = (flip != 0 ? kHeight - 1 - x : x) * kWidth + (kWidth - 1 - y);
                const std::uint16_t my = motion[4 * in + 1];
                const std::uint16_t mx = motion[4 * in];
                // The motion vector turns with the picture: the new x is the old y, negated under
                // the flip, and the new y is the negated old x. XOR with 0x8000 changes just the
                // sign bit, so it holds for zeros too.
                EXPECT_EQ(motion_out[4 * out], flip != 0 ? static_cast<std::uint16_t>(my ^ 0x8000u) : my) << out;
                EXPECT_EQ(motion_out[4 * out + 1], static_cast<std::uint16_t>(mx ^ 0x8000u)) << out;
                // The last two channels are no part of the vector and travel unchanged.
                EXPECT_EQ(motion_out[4 * out + 2], motion[4 * in + 2]) << out;
                EXPECT_EQ(motion_out[4 * out + 3], motion[4 * in + 3]) << out;
                EXPECT_EQ(reactive_out[out], reactive[in]) << out;
                EXPECT_EQ(depth_out[out], depth[in]) << out;
            }
        }
    }
}

TEST_F(PostGpu, GuideResampleEqualsANumpyModelOfTheSpanRule) {
    struct Case {
        std::uint32_t width, height, source_width, source_height;
    };
    // Reduction by 7/3 and 5/2, by more than four (capped spans), and enlargement.
    for (const Case& c : {Case{3, 2, 7, 5}, Case{2, 2, 11, 9}, Case{5, 4, 3, 2}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " from " << c.source_width << "x"
                                        << c.source_height);
        const std::size_t texels = std::size_t{c.source_width} * c.source_height;
        std::mt19937 random(c.source_width * 31 + c.source_height);
        std::vector<float> depth(texels);
        // Only six depths occur, 0 to 0.625 in steps of 0.125, so equal depths within one span are
        // frequent and the tie rule is exercised. The steps are exact in binary, which the exact
        // comparison below relies on.
        for (float& d : depth) d = 0.125f * static_cast<float>(random() % 6);  // ties are common
        std::vector<std::uint16_t> motion = RandomUnitHalves(4 * texels, 21, -4.0f, 4.0f);
        // Overwrites the third motion channel with one of two values, both exact as halves; the
        // other three channels keep their random contents.
        for (std::size_t i = 0; i < texels; ++i) motion[4 * i + 2] = FloatToHalf((random() & 1u) != 0 ? 1.0f : 0.25f);
        const std::vector<std::uint16_t> reactive = RandomUnitHalves(texels, 22);

        // The sizes and the correction must agree with the GuideState filled further down, or
        // model and shader would compute different things.
        nlohmann::json model = {{"extent", {c.width, c.height}},
                                {"source_extent", {c.source_width, c.source_height}},
                                {"depth", depth},
                                {"correction", {0.125f, -0.375f}}};
        std::vector<float> motion_values, reactive_values;
        // The model receives the values after rounding to half, which are the ones the shader
        // reads.
        for (std::uint16_t m : motion) motion_values.push_back(HalfToFloat(m));
        for (std::uint16_t r : reactive) reactive_values.push_back(HalfToFloat(r));
        model["motion"] = motion_values;
        model["reactive"] = reactive_values;
        const nlohmann::json reference = effects_test::RunReferenceScript("post_reference.py", {{"guides", model}});
        // Indexing a const json with a missing key is undefined, so a result without data has to
        // stop the test before the comparisons.
        ASSERT_TRUE(reference.contains("depth"));

        effects_test::ImageComputeHarness harness(context_);
        const auto& depth_in = harness.Image(c.source_width, c.source_height, VK_FORMAT_R32_SFLOAT, depth.data(), texels * 4);
        const auto& motion_in =
            harness.Image(c.source_width, c.source_height, VK_FORMAT_R16G16B16A16_SFLOAT, motion.data(), texels * 8);
        const auto& reactive_in =
            harness.Image(c.source_width, c.source_height, VK_FORMAT_R16_SFLOAT, reactive.data(), texels * 2);
        const auto& depth_out = harness.Image(c.width, c.height, VK_FORMAT_R32_SFLOAT);
        const auto& motion_out = harness.Image(c.width, c.height, VK_FORMAT_R16G16B16A16_SFLOAT);
        const auto& reactive_out = harness.Image(c.width, c.height, VK_FORMAT_R16_SFLOAT);
        GuideState state;
        state.extent[0] = c.width;
        state.extent[1] = c.height;
        state.source_extent[0] = c.source_width;
        state.source_extent[1] = c.source_height;
        state.motion_correction[0] = 0.125f;
        state.motion_correction[1] = -0.375f;
        harness.Run(BuildUpscalerGuideResampleShader(),
                    {Sampled(depth_in), Sampled(motion_in), Sampled(reactive_in), Storage(depth_out),
                     Storage(motion_out), Storage(reactive_out), Sampler()},
                    effects_test::RecordBytes(state), Groups(c.width), Groups(c.height));

        const std::vector<float> depths = harness.ReadFloats(depth_out, 1);
        const std::vector<float> motions = harness.ReadFloats(motion_out, 4);
        const std::vector<float> reactives = harness.ReadFloats(reactive_out, 1);
        for (std::size_t i = 0; i < depths.size(); ++i) {
            SCOPED_TRACE(i);
            // Depth and reactive must match exactly, while motion may differ by 0.2 percent plus a
            // small floor for values near zero. Rounding to half alone costs up to about 0.05
            // percent.
            EXPECT_EQ(depths[i], reference["depth"][i].get<float>());
            EXPECT_EQ(reactives[i], reference["reactive"][i].get<float>());
            for (std::size_t k = 0; k < 4; ++k) {
                const float expected = reference["motion"][i][k].get<float>();
                EXPECT_NEAR(motions[4 * i + k], expected, 2e-3f * std::abs(expected) + 1e-6f) << k;
            }
        }
    }
}

TEST_F(PostGpu, OverlayKeepsUntouchedPixelsAndBlendsTheUiElsewhere) {
    constexpr std::uint32_t kDisplayWidth = 4;
    constexpr std::uint32_t kDisplayHeight = 3;
    constexpr std::uint32_t kWidth = 9;
    constexpr std::uint32_t kHeight = 7;
    const std::vector<std::uint16_t> scene = RandomUnitHalves(4 * kDisplayWidth * kDisplayHeight, 31);
    // Starting from a copy makes the two images bit-identical except where the next lines change
    // them.
    std::vector<std::uint16_t> ui = scene;
    // The UI changed one texel, and a second one only in alpha, which is no interface.
    const std::size_t changed = 1 * kDisplayWidth + 2;
    // This is texel 2 * 4 + 0 = 8, while the changed one is 1 * 4 + 2 = 6.
    const std::size_t alpha_only = 2 * kDisplayWidth + 0;
    for (std::size_t k = 0; k < 3; ++k) ui[4 * changed + k] = FloatToHalf(0.75f + 0.0625f * static_cast<float>(k));
    // The replacement must differ from the scene's alpha, so 0.25 is used if that alpha happens to
    // be 0.5 already.
    ui[4 * alpha_only + 3] = FloatToHalf(0.5f) == scene[4 * alpha_only + 3] ? FloatToHalf(0.25f) : FloatToHalf(0.5f);
    // Arbitrary signs and exponents make sure that kept pixels are really copied and not clamped
    // or recomputed.
    const std::vector<std::uint16_t> upscaled = RandomHalfBits(4 * kWidth * kHeight, 32);

    for (std::uint32_t linear : {0u, 1u}) {
        SCOPED_TRACE(linear);
        effects_test::ImageComputeHarness harness(context_);
        const auto& ui_image =
            harness.Image(kDisplayWidth, kDisplayHeight, VK_FORMAT_R16G16B16A16_SFLOAT, ui.data(), ui.size() * 2);
        const auto& scene_image =
            harness.Image(kDisplayWidth, kDisplayHeight, VK_FORMAT_R16G16B16A16_SFLOAT, scene.data(), scene.size() * 2);
        const auto& upscaled_image =
            harness.Image(kWidth, kHeight, VK_FORMAT_R16G16B16A16_SFLOAT, upscaled.data(), upscaled.size() * 2);
        const auto& composed = harness.Image(kWidth, kHeight, VK_FORMAT_R16G16B16A16_SFLOAT);
        OverlayState state;
        state.extent[0] = kWidth;
        state.extent[1] = kHeight;
        state.display_extent[0] = kDisplayWidth;
        state.display_extent[1] = kDisplayHeight;
        state.linear_output = linear;
        harness.Run(BuildNativeUiOverlayShader(),
                    {Sampled(ui_image), Sampled(scene_image), Sampled(upscaled_image), Storage(composed), Sampler()},
                    effects_test::RecordBytes(state), Groups(kWidth), Groups(kHeight));
        const std::vector<std::uint16_t> out = ReadHalfBits(context_, composed, 4);

        std::size_t kept = 0;
        std::size_t blended = 0;
        for (std::uint32_t y = 0; y < kHeight; ++y) {
            // The taps come from the CPU function of the overlay code, so this loop checks that
            // the shader agrees with that function, not the mapping itself.
            const NativeUiOverlayTap ty = ResolveNativeUiOverlayTap(y, kHeight, kDisplayHeight);
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                const NativeUiOverlayTap tx = ResolveNativeUiOverlayTap(x, kWidth, kDisplayWidth);
                std::array<float, 3> ui_sum{};
                float coverage = 0.0f;
                for (int j = 0; j < 2; ++j) {
                    for (int i = 0; i < 2; ++i) {
                        // The clamp repeats the edge texel for taps outside the image. The changed
                        // texel at column 2, row 1 touches no edge, so clamping cannot count it
                        // twice.
                        const int dx = std::clamp(tx.first + i, 0, int(kDisplayWidth) - 1);
                        const int dy = std::clamp(ty.first + j, 0, int(kDisplayHeight) - 1);
                        const std::size_t texel = std::size_t(dy) * kDisplayWidth + std::size_t(dx);
                        // Only the texel whose colour differs adds weight. The one changed in
                        // alpha is skipped, so pixels that touch it alone are expected to be kept.
                        if (texel != changed) continue;
                        // These are bilinear weights: with both fractions at 0.25, the first tap
                        // gets 0.75 * 0.75 = 0.5625.
                        const float weight = (i == 0 ? 1.0f - tx.fraction : tx.fraction) *
                                             (j == 0 ? 1.0f - ty.fraction : ty.fraction);
                        for (std::size_t k = 0; k < 3; ++k) {
                            const float value = HalfToFloat(ui[4 * texel + k]);
                            // Decoding comes before weighting; blending the encoded values and
                            // decoding the sum would give another colour.
                            ui_sum[k] += (linear != 0 ? SrgbToLinear(value) : value) * weight;
                        }
                        coverage += weight;
                    }
                }
                const std::size_t p = 4 * (std::size_t(y) * kWidth + x);
                // Without any UI weight the pixel must equal the upscaled one in all four
                // channels, bit for bit.
                if (coverage <= 0.0f) {
                    ++kept;
                    for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(out[p + k], upscaled[p + k]) << x << "," << y;
                    continue;
                }
                ++blended;
                for (std::size_t k = 0; k < 3; ++k) {
                    const float base = HalfToFloat(upscaled[p + k]);
                    // ui_sum / coverage is the mean UI colour, mixed over the base by coverage.
                    // With base 0.5, ui_sum 0.2 and coverage 0.25 it is 0.5 + (0.8 - 0.5) * 0.25 =
                    // 0.575. The division is defined because zero coverage has already been
                    // handled.
                    const float expected = base + (ui_sum[k] / coverage - base) * coverage;
                    // The base enters the tolerance because it can be far larger than the result,
                    // and its rounding error remains when it mostly cancels at high coverage.
                    EXPECT_NEAR(HalfToFloat(out[p + k]), expected, 2e-3f * (std::abs(expected) + std::abs(base)) + 1e-4f)
                        << x << "," << y << " " << k;
                }
                // Alpha stays that of the upscaled image even under the UI.
                EXPECT_EQ(out[p + 3], upscaled[p + 3]);
            }
        }
        // Both branches must have been taken, or the checks inside them would have proved nothing.
        EXPECT_GT(kept, 0u);
        EXPECT_GT(blended, 0u);
    }
}

TEST_F(PostGpu, LinearSceneColorDecodesSrgbOnlyWhenAsked) {
    constexpr std::uint32_t kSize = 4;
    std::vector<std::uint8_t> texels(4 * kSize * kSize);
    // 37 is odd, so the 64 bytes are all different, starting 5, 42, 79; they spread over dark and
    // bright values.
    for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<std::uint8_t>((i * 37 + 5) % 256);
    for (std::uint32_t decode : {0u, 1u}) {
        SCOPED_TRACE(decode);
        effects_test::ImageComputeHarness harness(context_);
        const auto& input = harness.Image(kSize, kSize, VK_FORMAT_R8G8B8A8_UNORM, texels.data(), texels.size());
        const auto& output = harness.Image(kSize, kSize, VK_FORMAT_R16G16B16A16_SFLOAT);
        LinearSceneColorState state;
        state.extent[0] = state.extent[1] = kSize;
        state.decode_srgb = decode;
        harness.Run(BuildLinearSceneColorComputeShader(), {Sampled(input), Storage(output), Sampler()},
                    effects_test::RecordBytes(state), 1, 1);
        const std::vector<float> values = harness.ReadFloats(output, 4);
        for (std::size_t i = 0; i < values.size(); ++i) {
            const float stored = static_cast<float>(texels[i]) / 255.0f;
            // Every fourth value is alpha, which is never decoded, whatever the switch says.
            const float expected = decode != 0 && i % 4 != 3 ? SrgbToLinear(stored) : stored;
            EXPECT_NEAR(values[i], expected, 1e-3f) << i;
        }
    }
}

// The composite's fourteen bindings, neutral guides where a test does not look. Its one sampler also
// reads the unsigned outline guide, so it is a nearest one; every image is read at texel centres.
struct CompositeImages {
    // The scene is required, since RunComposite dereferences it without a fallback; the others may
    // stay null and are then replaced by the neutral image.
    const tavro_test::VulkanTestImage* scene = nullptr;
    const tavro_test::VulkanTestImage* ao = nullptr;
    const tavro_test::VulkanTestImage* ambient = nullptr;
    const tavro_test::VulkanTestImage* illumination = nullptr;
    const tavro_test::VulkanTestImage* albedo = nullptr;
};

// Without a shader argument the general program runs. The output size and the number of groups
// both follow from state.extent, so the extent has to be set before the call.
std::vector<float> RunComposite(effects_test::ImageComputeHarness& harness, const CompositeImages& images,
                                const CompositeState& state,
                                const std::string& shader = BuildSceneCompositeComputeShader()) {
    const std::array<std::uint16_t, 4> zero{};
    const std::array<std::uint32_t, 4> zero_bits{};
    // One black texel with zero alpha stands in for the guides; the eight bytes of the array are
    // exactly one pixel of this format.
    const auto& neutral = harness.Image(1, 1, VK_FORMAT_R16G16B16A16_SFLOAT, zero.data(), sizeof(zero));
    // This guide is read as unsigned integers, so the floating-point neutral image cannot take its
    // place.
    const auto& geometry = harness.Image(1, 1, VK_FORMAT_R32G32B32A32_UINT, zero_bits.data(), sizeof(zero_bits));
    const auto& output = harness.Image(state.extent[0], state.extent[1], VK_FORMAT_R16G16B16A16_SFLOAT);
    auto or_neutral = [&](const tavro_test::VulkanTestImage* image) { return Sampled(image != nullptr ? *image : neutral); };
    // The list is positional, from 0 to 13: scene first, the output at 7, the sampler at 8, the
    // integer guide at 11. An entry put in the wrong place would feed a guide to a different
    // input.
    harness.Run(shader,
                {Sampled(*images.scene), or_neutral(images.ao), Sampled(neutral), Sampled(neutral), Sampled(neutral),
                 Sampled(neutral), or_neutral(images.ambient), Storage(output), Sampler(), Sampled(neutral),
                 Sampled(neutral), Sampled(geometry), or_neutral(images.illumination), or_neutral(images.albedo)},
                effects_test::RecordBytes(state), Groups(state.extent[0]), Groups(state.extent[1]));
    return harness.ReadFloats(output, 4);
}

// Every set of switches: the specialised program writes each texel as the general one does, in both
// encodings and with the debug views that ride on the switches.
TEST_F(PostGpu, CompositeProgramsSpecialisedForTheirSwitchesWriteWhatTheGeneralOneWrites) {
    constexpr std::uint32_t kSize = 4;
    constexpr std::size_t kTexels = kSize * kSize;
    const std::vector<std::uint16_t> scene = RandomUnitHalves(4 * kTexels, 61, 0.0f, 2.0f);
    // The range goes past 0 and 1 on both sides, so both programs also have to clamp alike.
    const std::vector<std::uint16_t> ao = RandomUnitHalves(kTexels, 62, -0.25f, 1.25f);
    const std::vector<std::uint16_t> ambient = RandomUnitHalves(4 * kTexels, 63, -0.25f, 1.25f);
    const std::vector<std::uint16_t> illumination = RandomUnitHalves(4 * kTexels, 64, -0.5f, 3.0f);
    std::vector<std::uint16_t> albedo(4 * kTexels);
    std::mt19937 random(65);
    // Any 16-bit pattern is a legal value in a UNORM format, so the low bits of the generator can
    // be used directly.
    for (std::uint16_t& bits : albedo) bits = static_cast<std::uint16_t>(random());

    effects_test::ImageComputeHarness harness(context_, VK_FILTER_NEAREST);
    CompositeImages images;
    images.scene = &harness.Image(kSize, kSize, VK_FORMAT_R16G16B16A16_SFLOAT, scene.data(), scene.size() * 2);
    images.ao = &harness.Image(kSize, kSize, VK_FORMAT_R16_SFLOAT, ao.data(), ao.size() * 2);
    images.ambient = &harness.Image(kSize, kSize, VK_FORMAT_R16G16B16A16_SFLOAT, ambient.data(), ambient.size() * 2);
    images.illumination =
        &harness.Image(kSize, kSize, VK_FORMAT_R16G16B16A16_SFLOAT, illumination.data(), illumination.size() * 2);
    images.albedo = &harness.Image(kSize, kSize, VK_FORMAT_R16G16B16A16_UNORM, albedo.data(), albedo.size() * 2);
    for (std::uint32_t bits = 0; bits < SceneCompositeProgramSwitches::kCount; ++bits) {
        for (std::uint32_t linear : {0u, 1u}) {
            CompositeState state;
            state.extent[0] = state.extent[1] = kSize;
            state.inverse_size[0] = state.inverse_size[1] = 1.0f / kSize;
            // The bit positions have to be those of SceneCompositeProgramSwitches::Index, which
            // the assertion below confirms. For example, 5 turns on ambient occlusion and
            // reflections.
            state.ambient_occlusion = bits & 1u;
            state.global_illumination = (bits >> 1) & 1u;
            state.reflections = (bits >> 2) & 1u;
            state.outline = (bits >> 3) & 1u;
            state.input_linear = linear;
            state.reflection_strength = 0.7f;
            state.diffuse_intensity = 0.8f;
            state.outline_width = 1.0f;
            state.outline_depth_sensitivity = state.outline_normal_sensitivity = 1.0f;
            state.outline_softness = 0.5f;
            state.outline_opacity = 1.0f;
            // Tying the view to the encoding covers it on and off without doubling the number of
            // runs.
            state.ambient_occlusion_debug = linear;  // a debug view in one encoding
            // The switches are derived from the finished state, so the fields they depend on must
            // be set before this line.
            const SceneCompositeProgramSwitches switches = SceneCompositeProgramSwitchesOf(state);
            SCOPED_TRACE(testing::Message() << "switches " << switches.Index() << " linear " << linear);
            ASSERT_EQ(switches.Index(), bits);
            const std::vector<float> specialised = RunComposite(
                harness, images, state, SpecializeSceneCompositeComputeShader(BuildSceneCompositeComputeShader(), switches));
            const std::vector<float> general = RunComposite(harness, images, state);
            // The sizes are compared first because memcmp reads general.size() floats from both
            // buffers.
            ASSERT_EQ(specialised.size(), general.size());
            // A byte comparison is stricter than ==: it tells -0 from +0, and it accepts a NaN
            // only if the other side has the same bits.
            EXPECT_EQ(std::memcmp(specialised.data(), general.data(), general.size() * sizeof(float)), 0);
        }
    }
}

TEST_F(PostGpu, CompositeWithAmbientOcclusionScalesByTheSceneVisibility) {
    constexpr std::uint32_t kSize = 4;
    constexpr std::size_t kTexels = kSize * kSize;
    const std::vector<std::uint16_t> scene = RandomUnitHalves(4 * kTexels, 41, 0.0f, 2.0f);
    const std::vector<std::uint16_t> ao = RandomUnitHalves(kTexels, 42, -0.25f, 1.25f);
    std::vector<std::uint16_t> ambient = RandomUnitHalves(4 * kTexels, 43, -0.25f, 1.25f);
    // Texels 0, 3, 6 and so on get a full coverage, where the visibility applies undiminished; the
    // random alphas alone would hardly hit exactly 1.
    for (std::size_t i = 0; i < kTexels; i += 3) ambient[4 * i + 3] = FloatToHalf(1.0f);

    effects_test::ImageComputeHarness harness(context_, VK_FILTER_NEAREST);
    CompositeImages images;
    images.scene = &harness.Image(kSize, kSize, VK_FORMAT_R16G16B16A16_SFLOAT, scene.data(), scene.size() * 2);
    images.ao = &harness.Image(kSize, kSize, VK_FORMAT_R16_SFLOAT, ao.data(), ao.size() * 2);
    images.ambient = &harness.Image(kSize, kSize, VK_FORMAT_R16G16B16A16_SFLOAT, ambient.data(), ambient.size() * 2);
    CompositeState state;
    state.extent[0] = state.extent[1] = kSize;
    state.ambient_occlusion = 1;
    // With linear input the expected colour is a plain product, so no transfer curve has to be
    // modelled here.
    state.input_linear = 1;
    const std::vector<float> out = RunComposite(harness, images, state);
    for (std::size_t i = 0; i < kTexels; ++i) {
        const float visibility = std::clamp(HalfToFloat(ao[i]), 0.0f, 1.0f);
        const float coverage = std::clamp(HalfToFloat(ambient[4 * i + 3]), 0.0f, 1.0f);
        // Coverage fades the darkening in: visibility 0.4 at coverage 0.5 gives 1 + (0.4 - 1) *
        // 0.5 = 0.7, and coverage 0 leaves the colour as it was.
        const float factor = 1.0f + (visibility - 1.0f) * coverage;
        for (std::size_t k = 0; k < 4; ++k) {
            const float color = HalfToFloat(scene[4 * i + k]);
            // Only the colour channels are darkened; the scene's alpha passes through.
            const float expected = k == 3 ? color : color * factor;
            EXPECT_NEAR(out[4 * i + k], expected, 2e-3f * std::abs(expected) + 1e-5f) << i << " " << k;
        }
    }
}

TEST_F(PostGpu, CompositeGlobalIlluminationBounceEqualsANumpyModel) {
    constexpr std::uint32_t kSize = 4;
    constexpr std::size_t kTexels = kSize * kSize;
    const std::vector<std::uint16_t> scene = RandomUnitHalves(4 * kTexels, 51);
    const std::vector<std::uint16_t> ao = RandomUnitHalves(kTexels, 52, -0.25f, 1.25f);
    const std::vector<std::uint16_t> ambient = RandomUnitHalves(4 * kTexels, 53);
    const std::vector<std::uint16_t> illumination = RandomUnitHalves(4 * kTexels, 54, -0.5f, 3.0f);
    std::vector<std::uint16_t> albedo(4 * kTexels);
    std::mt19937 random(55);
    for (std::uint16_t& bits : albedo) bits = static_cast<std::uint16_t>(random());
    // These two lines come after the random fill, which would otherwise overwrite them. They set
    // the alpha of texels 0 and 1, so both ends of the coverage range are certain to occur.
    albedo[3] = 65535;  // full coverage
    albedo[7] = 0;      // none

    for (std::uint32_t linear : {0u, 1u}) {
        SCOPED_TRACE(linear);
        // Intensity and switches must repeat what the CompositeState below contains.
        nlohmann::json model = {{"input_linear", linear != 0}, {"ambient_occlusion", true}, {"intensity", 0.8f}};
        for (std::size_t i = 0; i < kTexels; ++i) {
            // Turns n consecutive halves into floats, so a caller passing 3 leaves out the fourth
            // channel of the texel.
            auto floats = [](const std::uint16_t* h, std::size_t n) {
                std::vector<float> v;
                for (std::size_t k = 0; k < n; ++k) v.push_back(HalfToFloat(h[k]));
                return v;
            };
            // The albedo guide goes over as raw 16-bit integers and not as floats, which leaves
            // its decoding to the model.
            model["texels"].push_back({{"color", floats(&scene[4 * i], 3)},
                                       {"ao", HalfToFloat(ao[i])},
                                       {"ao_coverage", HalfToFloat(ambient[4 * i + 3])},
                                       {"irradiance", floats(&illumination[4 * i], 3)},
                                       {"guide_bits", {albedo[4 * i], albedo[4 * i + 1], albedo[4 * i + 2], albedo[4 * i + 3]}}});
        }
        const nlohmann::json reference = effects_test::RunReferenceScript("post_reference.py", {{"bounce", model}});
        // This guards the indexing of the const json below, where a missing key would be
        // undefined.
        ASSERT_TRUE(reference.contains("colors"));

        effects_test::ImageComputeHarness harness(context_, VK_FILTER_NEAREST);
        CompositeImages images;
        images.scene = &harness.Image(kSize, kSize, VK_FORMAT_R16G16B16A16_SFLOAT, scene.data(), scene.size() * 2);
        images.ao = &harness.Image(kSize, kSize, VK_FORMAT_R16_SFLOAT, ao.data(), ao.size() * 2);
        images.ambient = &harness.Image(kSize, kSize, VK_FORMAT_R16G16B16A16_SFLOAT, ambient.data(), ambient.size() * 2);
        images.illumination =
            &harness.Image(kSize, kSize, VK_FORMAT_R16G16B16A16_SFLOAT, illumination.data(), illumination.size() * 2);
        images.albedo = &harness.Image(kSize, kSize, VK_FORMAT_R16G16B16A16_UNORM, albedo.data(), albedo.size() * 2);
        CompositeState state;
        state.extent[0] = state.extent[1] = kSize;
        state.ambient_occlusion = 1;
        state.input_linear = linear;
        state.global_illumination = 1;
        state.diffuse_intensity = 0.8f;
        const std::vector<float> out = RunComposite(harness, images, state);
        for (std::size_t i = 0; i < kTexels; ++i) {
            // Alpha is not compared, because the model is given only three colour channels per
            // texel.
            for (std::size_t k = 0; k < 3; ++k) {
                const float expected = reference["colors"][i][k].get<float>();
                EXPECT_NEAR(out[4 * i + k], expected, 2e-3f * std::abs(expected) + 1e-4f) << i << " " << k;
            }
        }
    }
}

}  // namespace
}  // namespace Fast::Tavro
