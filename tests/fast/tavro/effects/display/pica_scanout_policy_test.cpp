/*
 * Builds display settings by hand, turns them into a ScanoutState with
 * BuildPicaScanoutPushConstants and compares single fields with worked values. The tests start
 * from one shared baseline input and change just the fields their rule depends on, so a failure
 * points at that rule. ValidatePicaScanoutPolicyInput is checked apart from the builder, since the
 * builder must give usable numbers even for an input that validation refuses. No state passes from
 * one test to another.
 */
#include "fast/tavro/effects/display/pica_scanout_policy.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

namespace Fast::Tavro {
namespace {

// The baseline is neutral for the rules under test: a shorter side of 1080 leaves the outline
// width unscaled, and encoding 2 passes validation and asks for no sRGB encoding. Fields not set
// here keep the defaults of the struct.
PicaScanoutPolicyInput ScanoutInput() {
    PicaScanoutPolicyInput input;
    input.width = 1920;
    input.height = 1080;
    input.color_encoding = 2;
    return input;
}

// The two bits are 0x01 and 0x20. The flip is on when they are equal, both clear or both set, and
// off when just one is set. 0x1000021 has both set plus a high bit that must be ignored.
// 0xFFFFFFDE has every bit set except these two, so it counts as both clear and gives 1.
TEST(PicaScanoutPolicy, FlipFollowsTheTwoOrientationBits) {
    const struct {
        std::uint32_t flags;
        std::uint32_t flip;
    } cases[] = {{0x00, 1}, {0x21, 1}, {0x01, 0}, {0x20, 0}, {0x1000021, 1}, {0xFFFFFFDE, 1}};
    for (const auto& c : cases) {
        PicaScanoutPolicyInput input = ScanoutInput();
        input.transfer_flags = c.flags;
        EXPECT_EQ(BuildPicaScanoutPushConstants(input).flip_y, c.flip) << std::hex << c.flags;
    }
}

// The expected width is the setting times the shorter side over 1080. For 3840x2160 that is 1.25 *
// 2160 / 1080 = 2.5, and for 540x960 it is 2.0 * 540 / 1080 = 1.0. The 1080x1920 row gives the
// same width as 1920x1080, so rotating the picture does not change the outline.
TEST(PicaScanoutPolicy, OutlineWidthScalesWithTheShorterSide) {
    const struct {
        std::uint32_t width, height;
        float setting, expected;
    } cases[] = {{1920, 1080, 1.25f, 1.25f}, {3840, 2160, 1.25f, 2.5f}, {1080, 1920, 1.25f, 1.25f},
                 {540, 960, 2.0f, 1.0f}};
    for (const auto& c : cases) {
        PicaScanoutPolicyInput input = ScanoutInput();
        input.width = c.width;
        input.height = c.height;
        input.toon.OutlineWidth = c.setting;
        const ScanoutState state = BuildPicaScanoutPushConstants(input);
        // The width is computed rather than copied, so the comparison allows a few units of float
        // rounding.
        EXPECT_FLOAT_EQ(state.outline_width, c.expected) << c.width << "x" << c.height;
        // Index 0 belongs to the width and index 1 to the height. No row is square, so swapping
        // the two would fail.
        EXPECT_FLOAT_EQ(state.inverse_size[0], 1.0f / static_cast<float>(c.width));
        EXPECT_FLOAT_EQ(state.inverse_size[1], 1.0f / static_cast<float>(c.height));
    }
}

TEST(PicaScanoutPolicy, CompositionSwitchesFollowTheRequestsAndTheBypass) {
    for (bool bypass : {false, true}) {
        PicaScanoutPolicyInput input = ScanoutInput();
        input.ambient_occlusion = input.outline = input.reflections = true;
        // The bypass wins over the requests: the three switches stay requested in both rounds, and
        // with the bypass on each must still come out as 0.
        input.bypass_effects = bypass;
        const ScanoutState state = BuildPicaScanoutPushConstants(input);
        const std::uint32_t on = bypass ? 0u : 1u;
        EXPECT_EQ(state.ambient_occlusion, on);
        EXPECT_EQ(state.outline, on);
        EXPECT_EQ(state.reflections, on);
    }
    PicaScanoutPolicyInput input = ScanoutInput();
    input.ambient_occlusion = true;
    // A non-zero MXAO debug view turns the ambient occlusion composition off although it is
    // requested. The three steps below change one thing at a time: view 3 under MXAO gives 0, view
    // 0 under MXAO gives 1, and view 3 under GTAO gives 1 again.
    input.effects.AO.Mode = AmbientOcclusionMode::MXAO;
    input.effects.AO.MxaoDebugView = 3;
    EXPECT_EQ(BuildPicaScanoutPushConstants(input).ambient_occlusion, 0u) << "an MXAO debug view shows alone";
    input.effects.AO.MxaoDebugView = 0;
    EXPECT_EQ(BuildPicaScanoutPushConstants(input).ambient_occlusion, 1u);
    input.effects.AO.Mode = AmbientOcclusionMode::GTAO;
    input.effects.AO.MxaoDebugView = 3;
    EXPECT_EQ(BuildPicaScanoutPushConstants(input).ambient_occlusion, 1u) << "the MXAO view matters only for MXAO";
}

// Values here are copied and not computed, so floats are compared exactly. Most of them differ
// from each other, which shows up a field that was filled from the wrong setting.
TEST(PicaScanoutPolicy, CopiesSettingsAndCamera) {
    PicaScanoutPolicyInput input = ScanoutInput();
    input.aa_mode = 1;
    // A mip count of 0 is raised to 1 in the result, while the 9 used further down passes through
    // unchanged.
    input.hiz_mip_count = 0;
    input.effects.Reflections.Strength = 0.4f;
    input.effects.Reflections.MaxDistance = 900.0f;
    input.effects.Reflections.Thickness = 3.0f;
    input.effects.Reflections.EdgeFade = 0.2f;
    input.effects.Reflections.MaxSteps = 64;
    input.effects.Reflections.DebugView = 2;
    input.effects.Reflections.RoughnessBias = 0.125f;
    input.toon.OutlineDepthSensitivity = 0.5f;
    input.toon.OutlineNormalSensitivity = 0.75f;
    input.toon.OutlineSoftness = 0.25f;
    input.toon.OutlineOpacity = 0.6f;
    input.toon.OutlineTint = {0.1f, 0.2f, 0.3f};

    ScanoutState state = BuildPicaScanoutPushConstants(input);
    EXPECT_EQ(state.aa_mode, 1u);
    EXPECT_EQ(state.hiz_mip_count, 1u);
    EXPECT_EQ(state.reflection_strength, 0.4f);
    EXPECT_EQ(state.reflection_max_distance, 900.0f);
    EXPECT_EQ(state.reflection_thickness, 3.0f);
    EXPECT_EQ(state.reflection_edge_fade, 0.2f);
    EXPECT_EQ(state.reflection_max_steps, 64u);
    EXPECT_EQ(state.reflection_debug, 2u);
    EXPECT_EQ(state.reflection_roughness_bias, 0.125f);
    // No setting above feeds this field; the builder is expected to leave it at zero.
    EXPECT_EQ(state.reflection_normal_reject, 0.0f);
    EXPECT_EQ(state.outline_depth_sensitivity, 0.5f);
    EXPECT_EQ(state.outline_normal_sensitivity, 0.75f);
    EXPECT_EQ(state.outline_softness, 0.25f);
    EXPECT_EQ(state.outline_opacity, 0.6f);
    EXPECT_EQ(state.outline_color, (std::array<float, 3>{0.1f, 0.2f, 0.3f}));
    // Without a camera: a unit projection and a 0.1 to 1000 depth range.
    EXPECT_EQ(state.projection_scale_x, 1.0f);
    EXPECT_EQ(state.projection_scale_y, 1.0f);
    EXPECT_EQ(state.projection_offset_x, 0.0f);
    EXPECT_EQ(state.projection_offset_y, 0.0f);
    EXPECT_EQ(state.near_plane, 0.1f);
    EXPECT_EQ(state.far_plane, 1000.0f);

    Renderer3ds::PicaPerspectiveCameraState camera;
    camera.near = 2.0f;
    camera.far = 500.0f;
    // Elements 0 and 5 of the projection become the x and y scale, elements 8 and 9 the x and y
    // offset. The four values differ, so a mixed-up index cannot go unnoticed.
    camera.projection[0] = 1.5f;
    camera.projection[5] = 2.5f;
    camera.projection[8] = 0.25f;
    camera.projection[9] = -0.125f;
    // Setting the camera replaces the fallback projection and depth range checked above; the rest
    // of the input is reused.
    input.camera = camera;
    input.hiz_mip_count = 9;
    state = BuildPicaScanoutPushConstants(input);
    EXPECT_EQ(state.hiz_mip_count, 9u);
    EXPECT_EQ(state.projection_scale_x, 1.5f);
    EXPECT_EQ(state.projection_scale_y, 2.5f);
    EXPECT_EQ(state.projection_offset_x, 0.25f);
    EXPECT_EQ(state.projection_offset_y, -0.125f);
    EXPECT_EQ(state.near_plane, 2.0f);
    EXPECT_EQ(state.far_plane, 500.0f);
}

// Encoding 1 is the linear one. The shader has to encode only when the input is linear and the
// target does not do it: an sRGB target converts on write, so encoding in the shader as well would
// apply the curve twice.
TEST(PicaScanoutPolicy, EncodesSrgbOnlyForLinearInputOnAPlainTarget) {
    const struct {
        std::uint8_t encoding;
        bool srgb_target;
        std::uint32_t input_linear, encode_srgb;
    } cases[] = {{1, false, 1, 1}, {1, true, 1, 0}, {2, false, 0, 0}, {2, true, 0, 0}};
    for (const auto& c : cases) {
        PicaScanoutPolicyInput input = ScanoutInput();
        input.color_encoding = c.encoding;
        input.srgb_target = c.srgb_target;
        const ScanoutState state = BuildPicaScanoutPushConstants(input);
        EXPECT_EQ(state.input_linear, c.input_linear);
        EXPECT_EQ(state.encode_srgb, c.encode_srgb);
    }
}

// A valid input needs a non-zero width, a non-zero height and an encoding of 1 or 2. Each refused
// row breaks just one of these.
TEST(PicaScanoutPolicy, ValidationRefusesEmptyExtentsAndUnknownEncodings) {
    const struct {
        std::uint32_t width, height;
        std::uint8_t encoding;
        bool valid;
    } cases[] = {{1920, 1080, 1, true}, {1920, 1080, 2, true}, {0, 1080, 2, false},
                 {1920, 0, 1, false},   {1920, 1080, 0, false}, {1920, 1080, 3, false}};
    for (const auto& c : cases) {
        PicaScanoutPolicyInput input = ScanoutInput();
        input.width = c.width;
        input.height = c.height;
        input.color_encoding = c.encoding;
        // The encoding is cast to int for the message because a std::uint8_t would be streamed as
        // a character.
        EXPECT_EQ(ValidatePicaScanoutPolicyInput(input), c.valid)
            << c.width << "x" << c.height << " encoding " << int(c.encoding);
    }
    // A refused input still builds finite push constants.
    PicaScanoutPolicyInput empty = ScanoutInput();
    empty.width = empty.height = 0;
    // The builder does not rely on validation having passed. A zero extent gives an inverse size
    // of 1.0 instead of a division by zero, and the outline width comes out as 0.
    const ScanoutState state = BuildPicaScanoutPushConstants(empty);
    EXPECT_EQ(state.inverse_size[0], 1.0f);
    EXPECT_EQ(state.outline_width, 0.0f);
}

}  // namespace
}  // namespace Fast::Tavro
