/*
 * Runs typed blocks at three guest addresses that sample a camera timer part-way through a title
 * frame, and checks the VFP registers they fill. The timer in memory is a whole number, and the
 * sample lowers it by the part of the frame that has passed. An intermediate time step is sampled,
 * while a full title step is declined.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "typed_routine_fixture.h"

namespace TavroNativeGame {
namespace {

constexpr std::uint32_t kCamera = kData + 0x2000;

class TypedWaterSample : public TypedBlocks {
protected:
    void SetUp() override {
        TypedBlocks::SetUp();
        state.r[4] = kCamera;
        state.r[5] = kCamera + 0x100;
        SetHalf(kCamera + 0x198, 5);
        // 7 and 9 act as markers: the tests find them again in other registers and can tell which
        // source each copy came from.
        state.vfp[16] = std::bit_cast<std::uint32_t>(7.0f);
        state.vfp[19] = std::bit_cast<std::uint32_t>(9.0f);
    }

    float S(int n) const { return std::bit_cast<float>(state.vfp[n]); }
};

TEST_F(TypedWaterSample, FlagSitesSampleTheTimerInsideTheTitleFrame) {
    const auto intermediate = Step(false);  // half-way through a title frame: 5 - 0.5
    SetFloat(0x2D8FA0, 3.0f);
    SetFloat(0x2D8FA4, 2.0f);
    state.r[1] = 4;
    ASSERT_TRUE(Run(0x2D8E70, &intermediate));
    EXPECT_EQ(state.r[0], 5u);
    EXPECT_EQ(S(0), 3.0f);
    EXPECT_EQ(S(2), 4.5f);
    EXPECT_EQ(S(16), 9.0f);
    EXPECT_EQ(S(18), 9.0f);
    EXPECT_EQ(S(22), 7.0f);
    EXPECT_EQ(S(26), 7.0f);
    EXPECT_EQ(state.r[15], 0x2D9140u);

    // Values 10 to 16 in consecutive words show which one was loaded: s26 expects the first and s0
    // the second.
    for (std::uint32_t i = 0; i < 7; ++i) {
        SetFloat(0x2D9370 + 4 * i, static_cast<float>(i + 10));
    }
    // The first block replaced s16 with the 9 from s19, so the marker is put back. The second
    // block copies it to s20 and leaves 4.5 x 16 = 72 in s16.
    state.vfp[16] = std::bit_cast<std::uint32_t>(7.0f);
    state.r[1] = 8;
    ASSERT_TRUE(Run(0x2D8FB4, &intermediate));
    EXPECT_EQ(S(0), 11.0f);
    EXPECT_EQ(S(16), 4.5f * 16.0f);
    EXPECT_EQ(S(26), 10.0f);
    EXPECT_EQ(S(20), 7.0f);

    state.r[0] = 3;
    state.vfp[2] = 2;  // read as an integer
    state.vfp[1] = std::bit_cast<std::uint32_t>(1.5f);
    ASSERT_TRUE(Run(0x2D9120, &intermediate));
    EXPECT_EQ(state.r[1], 5u);
    EXPECT_EQ(S(16), 1.5f);
    EXPECT_EQ(S(24), 3.0f);
    const TavroTypedGameplayStats s = GetTavroTypedGameplayStats();
    EXPECT_EQ(s.camera_water_distortion_fractional_samples, 3u);
    EXPECT_EQ(s.camera_water_distortion_flag4_samples, 1u);
    EXPECT_EQ(s.camera_water_distortion_flag8_samples, 1u);
    EXPECT_EQ(s.camera_water_distortion_custom_samples, 1u);
    EXPECT_EQ(s.camera_calls, 3u);
}

// Three runs return false but two are counted. The full step is declined silently, while a flag
// word with both 4 and 8 set, and then a timer of 0, each add a sample failure and a fallback.
TEST_F(TypedWaterSample, LogicalStepsAreUncountedAndMismatchesAreFailures) {
    const auto logical = Step(true);
    const auto intermediate = Step(false);
    state.r[1] = 4;
    const GuestState before = state;
    EXPECT_FALSE(Run(0x2D8E70, &logical));
    state.r[1] = 0xC;  // neither site's flag combination
    EXPECT_FALSE(Run(0x2D8FB4, &intermediate));
    SetHalf(kCamera + 0x198, 0);
    EXPECT_FALSE(Run(0x2D9120, &intermediate));
    EXPECT_EQ(state.vfp[16], before.vfp[16]);
    const TavroTypedGameplayStats s = GetTavroTypedGameplayStats();
    EXPECT_EQ(s.camera_water_distortion_sample_failures, 2u);
    EXPECT_EQ(s.retained_aot_fallbacks, 2u);
    EXPECT_EQ(s.calls, 0u);
}

}  // namespace
}  // namespace TavroNativeGame
