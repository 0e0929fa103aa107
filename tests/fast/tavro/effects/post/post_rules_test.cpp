/*
 * Checks the post effects' CPU-side rules against fixed numbers, then checks that the GLSL texts
 * built for the same effects compile and agree with the C++ records. The number tests call free
 * functions with inputs picked mostly where a rule changes: unknown encodings, zero extents,
 * pixels past the end, thresholds. PostShaders() hands the generated texts to the compile test,
 * while the push block test calls the builders itself and compares member offsets with offsetof.
 * The tests share no state, so they can run in any order.
 */
#include <cmath>
#include <cstddef>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "fast/tavro/effects/post/linear_scene_color.h"
#include "fast/tavro/effects/post/native_ui_overlay.h"
#include "fast/tavro/effects/post/scene_composite_shader.h"
#include "fast/tavro/effects/post/upscaler_guides.h"
#include "shaders/block_offsets.h"
#include "shaders/shader_validation.h"

namespace Fast::Tavro {
namespace {

// The policy has to normalise as well as judge: an unknown byte such as 255 comes back as encoding
// 0, not as the value passed in. Value 1 is valid yet stays undecoded, so valid must not be read
// as a request to decode.
TEST(LinearSceneColorPolicy, OnlyKnownEncodingsAreValidAndOnlySrgbDecodes) {
    struct Case {
        std::uint8_t encoding;
        bool valid;
        bool decode;
        std::uint8_t kept;
    };
    for (const Case& c : {Case{0, false, false, 0}, Case{1, true, false, 1}, Case{2, true, true, 2},
                          Case{3, false, false, 0}, Case{255, false, false, 0}}) {
        // The cast to int makes the trace print a number; a uint8_t would be streamed as a
        // character.
        SCOPED_TRACE(int(c.encoding));
        const LinearSceneColorPolicy policy = BuildLinearSceneColorPolicy(static_cast<SceneColorEncoding>(c.encoding));
        EXPECT_EQ(policy.valid, c.valid);
        EXPECT_EQ(policy.decode_srgb, c.decode);
        EXPECT_EQ(static_cast<std::uint8_t>(policy.encoding), c.kept);
    }
}

TEST(SrgbTransfer, BranchesNegativesAndRoundTrip) {
    // Negative input and NaN both give exactly 0. A bare x < 0 test would miss NaN, because every
    // ordered comparison with NaN is false.
    EXPECT_EQ(SrgbToLinear(-1.0f), 0.0f);
    EXPECT_EQ(LinearToSrgb(-1.0f), 0.0f);
    EXPECT_EQ(SrgbToLinear(std::nanf("")), 0.0f);
    // The two curves are probed at their joints, where the straight segment of slope 12.92 still
    // applies: 0.04045 / 12.92 is about 0.0031308, so each joint maps onto the other.
    EXPECT_FLOAT_EQ(LinearToSrgb(0.0031308f), 0.0031308f * 12.92f);
    EXPECT_FLOAT_EQ(SrgbToLinear(0.04045f), 0.04045f / 12.92f);
    // Above the joint the power segment applies: ((0.5 + 0.055) / 1.055)^2.4 is about 0.21404.
    EXPECT_NEAR(SrgbToLinear(0.5f), 0.2140411f, 1e-6);
    EXPECT_NEAR(LinearToSrgb(0.2140411f), 0.5f, 1e-5);
    EXPECT_FLOAT_EQ(SrgbToLinear(1.0f), 1.0f);
    // Steps 0.00 to 0.04 lie on the straight segment and 0.05 upwards on the power segment, so the
    // loop inverts both.
    for (int i = 0; i <= 100; ++i) {
        const float x = static_cast<float>(i) / 100.0f;
        EXPECT_NEAR(LinearToSrgb(SrgbToLinear(x)), x, 2e-6) << x;
    }
}

TEST(UpscalerGuideSpan, CoversTheSourceCappedAtFourTexels) {
    struct Case {
        std::uint32_t pixel, extent, source, first, last;
    };
    // The first texel is pixel x source / extent rounded down. For 5000 over 1000, pixel 0 covers
    // texels 0 to 4 and the cap leaves 0 to 3; 7 x 3 / 8 = 2.6 gives texel 2; 20 x 5 / 10 = 10 is
    // clamped to 4. A zero extent or source gives 0 to 0 instead of a division by zero. In the
    // last case the product is about 1.6e19, which still fits an unsigned 64-bit integer.
    for (const Case& c : {Case{0, 1280, 3840, 0, 2}, Case{0, 1000, 5000, 0, 3}, Case{5, 10, 0, 0, 0},
                          Case{5, 0, 10, 0, 0}, Case{0, 0, 0, 0, 0}, Case{3, 4, 4, 3, 3},
                          // Upsampling: every output texel reads one source texel.
                          Case{7, 8, 3, 2, 2}, Case{0, 8, 3, 0, 0},
                          // A pixel beyond the extent stays inside the source.
                          Case{20, 10, 5, 4, 4},
                          // Products past 32 bits.
                          Case{4000000000u, 4000000001u, 4000000001u, 4000000000u, 4000000000u}}) {
        SCOPED_TRACE(testing::Message() << c.pixel << " " << c.extent << " " << c.source);
        const UpscalerGuideSpan span = ResolveUpscalerGuideSpan(c.pixel, c.extent, c.source);
        EXPECT_EQ(span.first, c.first);
        EXPECT_EQ(span.last, c.last);
    }
    // Downsampling by 3 tiles the source without gaps or overlaps.
    for (std::uint32_t pixel = 0; pixel < 1280; ++pixel) {
        const UpscalerGuideSpan span = ResolveUpscalerGuideSpan(pixel, 1280, 3840);
        // ASSERT ends the test at the first wrong pixel, where EXPECT could report a failure for
        // all 1280.
        ASSERT_EQ(span.first, 3 * pixel);
        ASSERT_EQ(span.last, 3 * pixel + 2);
    }
}

TEST(UpscalerJitter, ResampleScaleCorrectionAndDisocclusion) {
    // One differing size, even by a single texel, is enough to need the resample.
    EXPECT_FALSE(UpscalerGuidesNeedResample(640, 360, 640, 360));
    EXPECT_TRUE(UpscalerGuidesNeedResample(640, 360, 640, 361));
    EXPECT_TRUE(UpscalerGuidesNeedResample(641, 360, 640, 360));

    // Each axis scales by its own ratio of input to output: 0.5 x 640 / 1280 = 0.25 and -0.25 x
    // 360 / 720 = -0.125.
    const auto scaled = UpscalerJitterInInputPixels({0.5f, -0.25f}, 1280, 720, 640, 360);
    EXPECT_FLOAT_EQ(scaled[0], 0.25f);
    EXPECT_FLOAT_EQ(scaled[1], -0.125f);
    // One zero output size leaves both components unscaled, including y, whose own ratio would be
    // usable.
    const auto kept = UpscalerJitterInInputPixels({0.5f, -0.25f}, 0, 720, 640, 360);
    EXPECT_EQ(kept[0], 0.5f);
    EXPECT_EQ(kept[1], -0.25f);

    // The order of the arguments sets the sign: the result is the first jitter minus the second,
    // 0.3 - 0.1 = 0.2 and -0.1 - 0.2 = -0.3.
    const auto correction = UpscalerMotionJitterCorrection({0.3f, -0.1f}, {0.1f, 0.2f});
    EXPECT_FLOAT_EQ(correction[0], 0.2f);
    EXPECT_FLOAT_EQ(correction[1], -0.3f);

    // The correction is added to the first two components only; the other two pass through. The
    // third decides whether it applies: 0.49 still takes it.
    const auto moved = UpscalerMotionWithoutJitter({1.0f, 2.0f, 0.49f, 0.7f}, {0.25f, -0.5f});
    EXPECT_FLOAT_EQ(moved[0], 1.25f);
    EXPECT_FLOAT_EQ(moved[1], 1.5f);
    EXPECT_EQ(moved[2], 0.49f);
    EXPECT_EQ(moved[3], 0.7f);
    // At exactly 0.5 the texel counts as disoccluded and its motion stays as it was, so the
    // threshold is inclusive.
    const auto disoccluded = UpscalerMotionWithoutJitter({1.0f, 2.0f, 0.5f, 0.7f}, {0.25f, -0.5f});
    EXPECT_EQ(disoccluded[0], 1.0f);
    EXPECT_EQ(disoccluded[1], 2.0f);
}

TEST(NativeUiOverlayTap, BilinearTapInTheDisplay) {
    // Texel centres are mapped: (0 + 0.5) x 400 / 1920 - 0.5 = -0.3958, whose floor is -1 and
    // whose remainder is 0.6042. The first texel can therefore lie outside the display, and
    // callers must expect -1.
    const NativeUiOverlayTap left = ResolveNativeUiOverlayTap(0, 1920, 400);
    EXPECT_EQ(left.first, -1);
    EXPECT_NEAR(left.fraction, 0.6041667f, 1e-6);
    // At equal sizes the half-texel shifts cancel, so the tap falls on one texel with no blending.
    const NativeUiOverlayTap same = ResolveNativeUiOverlayTap(7, 400, 400);
    EXPECT_EQ(same.first, 7);
    EXPECT_EQ(same.fraction, 0.0f);
    // 1.5 x 1 / 2 - 0.5 = 0.25, a quarter of the way from texel 0 to texel 1, which a display of
    // one texel does not have.
    const NativeUiOverlayTap half = ResolveNativeUiOverlayTap(1, 2, 1);
    EXPECT_EQ(half.first, 0);
    EXPECT_FLOAT_EQ(half.fraction, 0.25f);
    // A zero on either side gives the neutral tap, texel 0 with no blend.
    for (const auto& [pixel, extent, display] : {std::tuple{3u, 0u, 10u}, std::tuple{3u, 10u, 0u}}) {
        const NativeUiOverlayTap none = ResolveNativeUiOverlayTap(pixel, extent, display);
        EXPECT_EQ(none.first, 0);
        EXPECT_EQ(none.fraction, 0.0f);
    }
}

struct ShaderCase {
    // Names the shader in the failure trace only.
    const char* name;
    std::string text;
};

// The compile test covers just the shaders listed here, so a new post shader needs an entry to be
// checked.
std::vector<ShaderCase> PostShaders() {
    return {{"linear", BuildLinearSceneColorComputeShader()},  {"composite", BuildSceneCompositeComputeShader()},
            {"upright input", BuildUpscalerUprightInputShader()}, {"upright output", BuildUpscalerUprightOutputShader()},
            {"guides", BuildUpscalerGuideResampleShader()},      {"overlay", BuildNativeUiOverlayShader()}};
}

TEST(PostShaders, CompileValidateAndRunInEightByEightGroups) {
    for (const ShaderCase& shader : PostShaders()) {
        SCOPED_TRACE(shader.name);
        // ShaderProblems returns its findings as text, so comparing with an empty string prints
        // them when the test fails.
        EXPECT_EQ(effects_test::ShaderProblems(shader.text), "");
        // rfind with position 0 can match only at the very start, which makes this a prefix test:
        // nothing may come before the version line.
        EXPECT_EQ(shader.text.rfind("#version 450", 0), 0u);
        EXPECT_NE(shader.text.find("local_size_x = 8, local_size_y = 8, local_size_z = 1"), std::string::npos);
        // GLSL allows discard in fragment shaders only.
        EXPECT_EQ(shader.text.find("discard;"), std::string::npos);
    }
}

using Offsets = std::map<std::string, std::size_t>;

// The CPU copies each record into its push block as bytes, so a member at another offset would be
// read as a different value without any error. Whole maps are compared, so names must match as
// well as offsets. The expected lists are written by hand: a field added to a record must be added
// here too.
TEST(PostShaders, PushBlocksMatchTheirRecords) {
    const auto compute = tavro_test::GlslStage::Compute;
    EXPECT_EQ(effects_test::BlockOffsets(BuildLinearSceneColorComputeShader(), compute, "LinearSceneColorState"),
              (Offsets{{"extent", offsetof(LinearSceneColorState, extent)},
                       {"decode_srgb", offsetof(LinearSceneColorState, decode_srgb)},
                       {"reserved", offsetof(LinearSceneColorState, reserved)}}));
    // Both upright passes take the same record, so one expected map serves the two shaders.
    const Offsets orientation{{"extent", offsetof(OrientationState, extent)},
                              {"source_extent", offsetof(OrientationState, source_extent)},
                              {"flip_y", offsetof(OrientationState, flip_y)}};
    EXPECT_EQ(effects_test::BlockOffsets(BuildUpscalerUprightInputShader(), compute, "OrientationState"), orientation);
    EXPECT_EQ(effects_test::BlockOffsets(BuildUpscalerUprightOutputShader(), compute, "OrientationState"), orientation);
    EXPECT_EQ(effects_test::BlockOffsets(BuildUpscalerGuideResampleShader(), compute, "GuideState"),
              (Offsets{{"extent", offsetof(GuideState, extent)},
                       {"source_extent", offsetof(GuideState, source_extent)},
                       {"motion_correction", offsetof(GuideState, motion_correction)}}));
    // The reserved members are listed too, since the block and the record must agree on their
    // padding.
    EXPECT_EQ(effects_test::BlockOffsets(BuildNativeUiOverlayShader(), compute, "OverlayState"),
              (Offsets{{"extent", offsetof(OverlayState, extent)},
                       {"display_extent", offsetof(OverlayState, display_extent)},
                       {"linear_output", offsetof(OverlayState, linear_output)},
                       {"reserved0", offsetof(OverlayState, reserved0)},
                       {"reserved1", offsetof(OverlayState, reserved1)},
                       {"reserved2", offsetof(OverlayState, reserved2)}}));
    EXPECT_EQ(effects_test::BlockOffsets(BuildSceneCompositeComputeShader(), compute, "CompositeState"),
              (Offsets{{"extent", offsetof(CompositeState, extent)},
                       {"ambient_occlusion", offsetof(CompositeState, ambient_occlusion)},
                       {"reflections", offsetof(CompositeState, reflections)},
                       {"reflection_strength", offsetof(CompositeState, reflection_strength)},
                       {"reflection_debug", offsetof(CompositeState, reflection_debug)},
                       {"outline", offsetof(CompositeState, outline)},
                       {"input_linear", offsetof(CompositeState, input_linear)},
                       {"inverse_size", offsetof(CompositeState, inverse_size)},
                       {"outline_width", offsetof(CompositeState, outline_width)},
                       {"outline_depth_sensitivity", offsetof(CompositeState, outline_depth_sensitivity)},
                       {"outline_normal_sensitivity", offsetof(CompositeState, outline_normal_sensitivity)},
                       {"outline_softness", offsetof(CompositeState, outline_softness)},
                       {"outline_color", offsetof(CompositeState, outline_color)},
                       {"outline_opacity", offsetof(CompositeState, outline_opacity)},
                       {"global_illumination", offsetof(CompositeState, global_illumination)},
                       {"diffuse_intensity", offsetof(CompositeState, diffuse_intensity)},
                       {"global_illumination_debug", offsetof(CompositeState, global_illumination_debug)},
                       {"ambient_occlusion_debug", offsetof(CompositeState, ambient_occlusion_debug)}}));
}

}  // namespace
}  // namespace Fast::Tavro
