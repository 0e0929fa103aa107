#include "fast/tavro/effects/display/pica_scanout_program_switches.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "fast/tavro/effects/display/pica_scanout_policy.h"
#include "fast/tavro/effects/display/pica_scanout_shaders.h"
#include "shaders/shader_validation.h"

namespace Fast::Tavro {
namespace {

PicaScanoutProgramSwitches SwitchesOfIndex(std::size_t index) {
    return {(index & 1u) != 0, (index & 2u) != 0, (index & 4u) != 0, (index & 8u) != 0, (index & 16u) != 0};
}

TEST(PicaScanoutProgramSwitches, ComeFromThePushBlockAndIndexEachSetOnce) {
    ScanoutState state;
    EXPECT_EQ(PicaScanoutProgramSwitchesOf(state), PicaScanoutProgramSwitches{});
    EXPECT_EQ(PicaScanoutProgramSwitchesOf(state).Index(), 0u);
    state.ambient_occlusion = 1;
    state.outline = 7;   // any non-zero value is on, as the program tests it
    state.aa_mode = 2;   // only mode 1 is FXAA
    state.flip_y = 1;    // not a switch: tested at run time
    state.reflection_debug = 3;
    const PicaScanoutProgramSwitches expected{true, false, true, false};
    EXPECT_EQ(PicaScanoutProgramSwitchesOf(state), expected);
    std::array<std::uint8_t, sizeof(ScanoutState)> bytes{};
    std::memcpy(bytes.data(), &state, sizeof(state));
    EXPECT_EQ(PicaScanoutProgramSwitchesOf(bytes.data()), expected);
    state.reflections = 1;
    state.aa_mode = 1;
    EXPECT_EQ(PicaScanoutProgramSwitchesOf(state), (PicaScanoutProgramSwitches{true, true, true, true}));
    state.input_linear = 1;  // not a switch: only the encoding it asks for is
    EXPECT_EQ(PicaScanoutProgramSwitchesOf(state), (PicaScanoutProgramSwitches{true, true, true, true}));
    state.encode_srgb = 1;
    EXPECT_EQ(PicaScanoutProgramSwitchesOf(state), (PicaScanoutProgramSwitches{true, true, true, true, true}));

    // Every set has its own index below kCount.
    for (std::size_t index = 0; index < PicaScanoutProgramSwitches::kCount; ++index) {
        EXPECT_EQ(SwitchesOfIndex(index).Index(), index);
    }
}

// Every specialised program of both binding models compiles and validates, keeps no test of its
// switches, and keeps the run-time tests that are not switches.
TEST(PicaScanoutProgramSwitches, EverySpecialisedProgramCompilesWithoutTheTestsOfItsSwitches) {
    for (const bool separate : {false, true}) {
        const std::string general = BuildPicaScanoutFragmentShader(separate, 0, PicaScanoutOrientation::Display);
        for (std::size_t index = 0; index < PicaScanoutProgramSwitches::kCount; ++index) {
            SCOPED_TRACE(::testing::Message() << "separate " << separate << " switches " << index);
            const std::string text = SpecializePicaScanoutFragmentShader(general, SwitchesOfIndex(index));
            for (const char* test : {"scanout.ambient_occlusion != 0u", "scanout.reflections != 0u",
                                     "scanout.outline != 0u", "scanout.aa_mode == 1u", "scanout.encode_srgb != 0u"}) {
                EXPECT_EQ(text.find(test), std::string::npos) << test;
            }
            for (const char* kept : {"scanout.flip_y != 0u", "scanout.reflection_debug != 0u",
                                     "scanout.input_linear != 0u"}) {
                EXPECT_NE(text.find(kept), std::string::npos) << kept;
            }
            EXPECT_EQ(effects_test::ShaderProblems(text, tavro_test::GlslStage::Fragment), "");
        }
    }
}

}  // namespace
}  // namespace Fast::Tavro
