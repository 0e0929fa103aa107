/*
 * Checks the single brightness value derived from a material's combiner program and blend state.
 * The combiner output is scaled by the blend source factor, and the largest colour channel is the
 * result.
 */
#include "fast/pica_unit_surface_emission.h"

#include <gtest/gtest.h>

namespace Fast::Renderer3ds {
namespace {

// Stage 0 passes its constant colour on; the later stages pass the previous result on.
PicaTevProgram ConstantProgram() {
    PicaTevProgram program;
    program.stages[0] = {0x000E000Eu, 0, 0, 0};
    for (std::size_t stage = 1; stage < 6; ++stage) program.stages[stage] = {0x000F000Fu, 0, 0, 0};
    return program;
}

// The destination factor is the same throughout, so differences between the cases come from the
// source factor. The constant colour has a different value in each channel, including one above 1,
// to show which channel wins.
NativeBlendState Blend(NativeBlendFactor source, std::uint8_t enabled = 1) {
    NativeBlendState blend;
    blend.enabled = enabled;
    blend.source_color_factor = static_cast<std::uint8_t>(source);
    blend.destination_color_factor = static_cast<std::uint8_t>(NativeBlendFactor::OneMinusSourceAlpha);
    blend.source_alpha_factor = static_cast<std::uint8_t>(NativeBlendFactor::One);
    blend.constant_color = {1.0f, 0.5f, 2.0f, 0.25f};
    return blend;
}

TEST(PicaUnitSurfaceEmission, TheBlendSourceFactorScalesTheCombinerOutput) {
    // Combiner output (0.2, 0.6, 0.4, 0.8), all on the 8-bit grid.
    const float constants[6][4] = {{51 / 255.0f, 153 / 255.0f, 102 / 255.0f, 204 / 255.0f}};
    const float buffer[4] = {0, 0, 0, 0};
    const PicaTevProgram program = ConstantProgram();
    struct Case {
        const char* name;
        NativeBlendState blend;
        float expected;
    };
    NativeBlendState replace;
    replace.enabled = 1;
    replace.source_color_factor = static_cast<std::uint8_t>(NativeBlendFactor::One);
    replace.source_alpha_factor = static_cast<std::uint8_t>(NativeBlendFactor::One);
    // For SRC_COLOR the channels become 0.04, 0.36 and 0.16, so 0.36 wins. With CONSTANT_COLOR
    // they are 0.2 * 1, 0.6 * 0.5 and 0.4 * 2, so blue wins with 0.8 although green was largest
    // before. ONE_MINUS_CONSTANT_COLOR turns blue negative and leaves green at 0.3. Factors that
    // read the destination leave the output unscaled. With blending off even ZERO is ignored.
    const Case cases[] = {
        {"blending off: largest channel", Blend(NativeBlendFactor::Zero, 0), 0.6f},
        {"plain replace", replace, 0.6f},
        {"ZERO", Blend(NativeBlendFactor::Zero), 0.0f},
        {"ONE", Blend(NativeBlendFactor::One), 0.6f},
        {"SRC_COLOR", Blend(NativeBlendFactor::SourceColor), 0.36f},
        {"ONE_MINUS_SRC_COLOR", Blend(NativeBlendFactor::OneMinusSourceColor), 0.24f},
        {"SRC_ALPHA", Blend(NativeBlendFactor::SourceAlpha), 0.48f},
        {"SRC_ALPHA_SATURATE", Blend(NativeBlendFactor::SourceAlphaSaturate), 0.48f},
        {"ONE_MINUS_SRC_ALPHA", Blend(NativeBlendFactor::OneMinusSourceAlpha), 0.12f},
        {"CONSTANT_COLOR", Blend(NativeBlendFactor::ConstantColor), 0.8f},
        {"ONE_MINUS_CONSTANT_COLOR", Blend(NativeBlendFactor::OneMinusConstantColor), 0.3f},
        {"CONSTANT_ALPHA", Blend(NativeBlendFactor::ConstantAlpha), 0.15f},
        {"ONE_MINUS_CONSTANT_ALPHA", Blend(NativeBlendFactor::OneMinusConstantAlpha), 0.45f},
        {"DST_COLOR", Blend(NativeBlendFactor::DestinationColor), 0.6f},
        {"ONE_MINUS_DST_ALPHA", Blend(NativeBlendFactor::OneMinusDestinationAlpha), 0.6f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(PicaUnitSurfaceEmission(program, constants, buffer, c.blend), c.expected, 1e-5f) << c.name;
    }
}

TEST(PicaUnitSurfaceEmission, EveryColourSourceIsWhite) {
    PicaTevProgram program = ConstantProgram();
    program.stages[0] = {0x00030003u, 0, 0, 0};  // texture 0
    // The constants are all zero, so a result of 1 can only come from the source that stage 0
    // selects. Blending is off to keep the factor out of it.
    const float constants[6][4] = {};
    const float buffer[4] = {0, 0, 0, 0};
    EXPECT_FLOAT_EQ(PicaUnitSurfaceEmission(program, constants, buffer, Blend(NativeBlendFactor::Zero, 0)), 1.0f);
    program.stages[0] = {0x00000000u, 0, 0, 0};  // the primary colour
    EXPECT_FLOAT_EQ(PicaUnitSurfaceEmission(program, constants, buffer, Blend(NativeBlendFactor::Zero, 0)), 1.0f);
    program.stages[0] = {0x00020002u, 0, 0, 0};  // the secondary fragment colour
    EXPECT_FLOAT_EQ(PicaUnitSurfaceEmission(program, constants, buffer, Blend(NativeBlendFactor::Zero, 0)), 1.0f);
}

}  // namespace
}  // namespace Fast::Renderer3ds
