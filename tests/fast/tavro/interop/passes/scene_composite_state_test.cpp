/*
 * Checks the host side of the scene composite: the byte layout of CompositeState, the values
 * BuildSceneCompositeState derives from its inputs, and how the text of the GI debug view is
 * parsed. No device is needed, as the builder takes a plain input struct and returns the finished
 * state by value. The toon settings are handed over by pointer, so each test keeps them in a local
 * that outlives the call.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "fast/tavro/interop/passes/scene_composite_state.h"
#include "fast/tavro/settings/toon_settings.h"

namespace {

using namespace Fast::Tavro;

// The struct and the shader must agree byte for byte, so moving, adding or resizing a field shifts
// what the shader reads. For example, the three floats of outline_color start at 64 and fill 12
// bytes, which puts outline_opacity at 76.
TEST(SceneCompositeState, FieldsLieAtTheShaderOffsets) {
    EXPECT_EQ(offsetof(CompositeState, reflection_strength), 16u);
    EXPECT_EQ(offsetof(CompositeState, input_linear), 28u);
    EXPECT_EQ(offsetof(CompositeState, inverse_size), 32u);
    EXPECT_EQ(offsetof(CompositeState, outline_width), 40u);
    EXPECT_EQ(offsetof(CompositeState, outline_softness), 52u);
    EXPECT_EQ(offsetof(CompositeState, outline_color), 64u);
    EXPECT_EQ(offsetof(CompositeState, outline_opacity), 76u);
    EXPECT_EQ(offsetof(CompositeState, global_illumination), 80u);
    EXPECT_EQ(offsetof(CompositeState, ambient_occlusion_debug), 92u);
}

// The configured width counts at a smaller side of 1080 and scales linearly from there: 2 at
// 3840x2160 gives 2 * 2160 / 1080 = 4, and at 960x540 it gives 1. Portrait 1080x1920 stays at 2
// because the height is then the larger side.
TEST(SceneCompositeState, OutlineWidthFollowsTheSmallerSide) {
    ToonStyleSettings toon;
    toon.OutlineWidth = 2.0f;
    struct Case {
        std::uint32_t width, height;
        float expected;
    };
    const std::vector<Case> cases = {{1920, 1080, 2.0f}, {3840, 2160, 4.0f}, {1080, 1920, 2.0f}, {960, 540, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        SceneCompositeStateInputs in;
        in.width = c.width;
        in.height = c.height;
        in.outline = true;
        in.toon = &toon;
        const CompositeState state = BuildSceneCompositeState(in);
        EXPECT_FLOAT_EQ(state.outline_width, c.expected);
        EXPECT_FLOAT_EQ(state.inverse_size[0], 1.0f / static_cast<float>(c.width));
        EXPECT_FLOAT_EQ(state.inverse_size[1], 1.0f / static_cast<float>(c.height));
        EXPECT_EQ(state.extent[0], c.width);
        EXPECT_EQ(state.outline, 1u);
    }
}

TEST(SceneCompositeState, DebugViewsCountOnlyWhileTheirEffectIsOn) {
    ToonStyleSettings toon;
    toon.OutlineTint = {0.1f, 0.2f, 0.3f};
    toon.OutlineOpacity = 0.5f;
    toon.OutlineSoftness = 0.25f;
    toon.OutlineDepthSensitivity = 3.0f;
    toon.OutlineNormalSensitivity = 4.0f;

    SceneCompositeStateInputs on;
    on.width = 17;
    on.height = 9;
    on.globalIllumination = true;
    on.diffuseIntensity = 0.75f;
    on.globalIlluminationDebugView = 4;
    on.ambientOcclusion = true;
    on.ambientOcclusionDebugView = 11;
    on.reflections = true;
    on.reflectionStrength = 0.6f;
    on.reflectionDebugView = 3;
    on.outline = true;
    on.toon = &toon;
    on.encoding = SceneColorEncoding::Linear;
    const CompositeState a = BuildSceneCompositeState(on);
    EXPECT_EQ(a.global_illumination, 1u);
    EXPECT_EQ(a.global_illumination_debug, 4u);
    EXPECT_FLOAT_EQ(a.diffuse_intensity, 0.75f);
    EXPECT_EQ(a.ambient_occlusion, 1u);
    EXPECT_EQ(a.ambient_occlusion_debug, 11u);
    EXPECT_EQ(a.reflections, 1u);
    EXPECT_EQ(a.reflection_debug, 3u);
    EXPECT_FLOAT_EQ(a.reflection_strength, 0.6f);
    EXPECT_EQ(a.input_linear, 1u);
    EXPECT_FLOAT_EQ(a.outline_color[2], 0.3f);
    EXPECT_FLOAT_EQ(a.outline_opacity, 0.5f);
    EXPECT_FLOAT_EQ(a.outline_softness, 0.25f);
    EXPECT_FLOAT_EQ(a.outline_depth_sensitivity, 3.0f);
    EXPECT_FLOAT_EQ(a.outline_normal_sensitivity, 4.0f);

    // The copy keeps debug views 4 and 11 and changes only the switches and the encoding, so the
    // zeros below come from the switches and not from cleared inputs.
    SceneCompositeStateInputs off = on;
    off.globalIllumination = false;
    off.ambientOcclusion = false;
    off.reflections = false;
    off.outline = false;
    off.encoding = SceneColorEncoding::Srgb;
    const CompositeState b = BuildSceneCompositeState(off);
    EXPECT_EQ(b.global_illumination, 0u);
    EXPECT_EQ(b.global_illumination_debug, 0u);
    EXPECT_EQ(b.ambient_occlusion, 0u);
    EXPECT_EQ(b.ambient_occlusion_debug, 0u);
    EXPECT_EQ(b.reflections, 0u);
    EXPECT_EQ(b.outline, 0u);
    EXPECT_EQ(b.input_linear, 0u);
}

// Any text that is not wholly digits, or that exceeds 32 bits, yields 0. 4294967295 is the largest
// value kept; one more gives 0 instead of wrapping or clamping. A leading zero does not mean
// octal, so "05" is 5.
TEST(SceneCompositeState, TheGiDebugViewIsStrictlyDecimal) {
    struct Case {
        const char* text;
        std::uint32_t expected;
    };
    const std::vector<Case> cases = {
        {nullptr, 0}, {"", 0}, {"3", 3}, {"05", 5}, {"4294967295", 4294967295u}, {"4294967296", 0},
        {"-1", 0},    {"+2", 0}, {" 2", 0}, {"2 ", 0}, {"0x3", 0}, {"2abc", 0}, {"99999999999999999999", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text == nullptr ? "null" : c.text);
        EXPECT_EQ(ParseGlobalIlluminationDebugView(c.text), c.expected);
    }
}

}  // namespace
