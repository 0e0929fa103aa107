/*
 * Checks how a frame rate setting and a frame rate contract combine into pacing, composition and
 * cadence values. Each test resolves a contract from a gameplay timing mode, asserts whether it
 * allows interpolation, and hands it to ResolveNativePresentationTiming. With interpolation the
 * setting decides the whole row; without it the setting still decides the target rate, but
 * composition drops to one sample per frame.
 */
#include "tavro_native/session/native_presentation_timing.h"

#include <gtest/gtest.h>

namespace {

using TavroA32Window::ResolveNativePresentationTiming;
using TavroNativeGame::GameplayTimingMode;
using TavroNativeGame::ResolveNativeFrameRateContract;

TEST(NativePresentationTiming, EachFrameRateSettingGivesItsRow) {
    struct Case {
        std::uint8_t setting;
        std::uint8_t mode;
        std::uint32_t targetRate;
        bool paced;
        std::uint8_t samples;
        std::uint8_t cadence;
    };
    // In the paced rows the target rate is 30 Hz times the samples: 3 x 30 = 90 for setting 2.
    // Setting 3 is unpaced, with a rate and sample count of 0. A single sample needs no cadence,
    // so that column is 0 for mode 0.
    const Case cases[] = {
        {0, 0, 30, true, 1, 0},
        {1, 1, 60, true, 2, 2},
        {2, 2, 90, true, 3, 3},
        {3, 3, 0, false, 0, 0},
        {7, 0, 30, true, 1, 0},  // unknown values are the original rate
    };
    const auto contract = ResolveNativeFrameRateContract(GameplayTimingMode::Native30Interpolated, 0);
    ASSERT_TRUE(contract.visual_interpolation_allowed);
    for (const Case& c : cases) {
        // The cast makes the trace print a number; an 8-bit value would print as a character.
        SCOPED_TRACE(static_cast<int>(c.setting));
        const auto timing = ResolveNativePresentationTiming(c.setting, contract);
        EXPECT_EQ(timing.pacing.targetRateHz, c.targetRate);
        EXPECT_EQ(timing.pacing.paced, c.paced);
        EXPECT_EQ(timing.pacing.composition.mode, c.mode);
        EXPECT_EQ(timing.pacing.composition.simulationRateHz, 30u);
        EXPECT_EQ(timing.pacing.composition.presentationRateHz, c.targetRate);
        EXPECT_EQ(timing.pacing.composition.subframes, c.samples);
        EXPECT_EQ(timing.pacing.composition.paced, c.paced);
        // The composition policy runs at the contract's rate and keeps the row otherwise.
        EXPECT_EQ(timing.composition.mode, c.mode);
        EXPECT_EQ(timing.composition.simulationRateHz, contract.simulation_hz);
        EXPECT_EQ(timing.composition.presentationRateHz, c.targetRate);
        EXPECT_EQ(timing.composition.subframes, c.samples);
        EXPECT_EQ(timing.cadenceSamples, c.cadence);
        // The unpaced mode 3 interpolates too, although its sample count is 0.
        EXPECT_EQ(timing.interpolation, c.mode != 0);
    }
}

TEST(NativePresentationTiming, AContractWithoutInterpolationPresentsEachFrameOnceAtTheTargetRate) {
    const auto contract = ResolveNativeFrameRateContract(GameplayTimingMode::Native30NoInterpolation, 0);
    ASSERT_FALSE(contract.visual_interpolation_allowed);
    // With interpolation allowed, setting 1 would give mode 1 with two samples and a cadence of 2,
    // as in the table above.
    const auto timing = ResolveNativePresentationTiming(1, contract);
    EXPECT_EQ(timing.composition.mode, 0);
    EXPECT_EQ(timing.composition.subframes, 1);
    EXPECT_EQ(timing.cadenceSamples, 0);
    EXPECT_FALSE(timing.interpolation);
    EXPECT_EQ(timing.pacing.targetRateHz, 60u);
    EXPECT_TRUE(timing.pacing.paced);
    EXPECT_EQ(timing.composition.presentationRateHz, 60u);
}

}  // namespace
