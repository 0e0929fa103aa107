/*
 * Checks the timing rules of the native launcher through plain calls and exact expected values. A
 * mode name parses into a mode, a mode or a rate of 30 or 60 resolves to a frame rate contract,
 * and a clock built from that contract turns updates into logical frames, 30 to the second at
 * either rate. The remaining tests cover the distance to a guest clock deadline and the factor
 * used to place visual samples between game frames. No clock or cadence is shared between tests,
 * so the order of calls matters within a test but not across them.
 */
#include "tavro_native/launcher/harness/native_gameplay_timing.h"

#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace TavroNativeGame {
namespace {

constexpr double kTimingNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kTimingInfinity = std::numeric_limits<double>::infinity();

TEST(GameplayTimingMode, ParsesExactlyTheSixSpellings) {
    struct Case {
        const char* text;
        std::optional<GameplayTimingMode> mode;
    };
    // Matching is case sensitive and does not trim. Separators may be all underscores or all
    // hyphens, but a mix such as "native30-no_interpolation" is refused, so the accepted spellings
    // are whole strings and not a normalised form.
    const Case cases[] = {
        {"native30_interpolated", GameplayTimingMode::Native30Interpolated},
        {"native30-interpolated", GameplayTimingMode::Native30Interpolated},
        {"native30_no_interpolation", GameplayTimingMode::Native30NoInterpolation},
        {"native30-no-interpolation", GameplayTimingMode::Native30NoInterpolation},
        {"enhanced60", GameplayTimingMode::Enhanced60},
        {"enhanced-60", GameplayTimingMode::Enhanced60},
        {"Enhanced60", std::nullopt},
        {"NATIVE30_INTERPOLATED", std::nullopt},
        {"native30 interpolated", std::nullopt},
        {"native30 no interpolation", std::nullopt},
        {"enhanced 60", std::nullopt},
        {" enhanced60", std::nullopt},
        {"enhanced60 ", std::nullopt},
        {"enhanced_60", std::nullopt},
        {"native30-no_interpolation", std::nullopt},
        {"unknown", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // 7 matches none of the modes in the table, so a parser that wrote a default on failure
        // would be caught by the comparison below.
        GameplayTimingMode mode = static_cast<GameplayTimingMode>(7);
        EXPECT_EQ(ParseGameplayTimingMode(c.text, &mode), c.mode.has_value());
        EXPECT_EQ(mode, c.mode.value_or(static_cast<GameplayTimingMode>(7)));  // untouched on failure
    }
    // A valid spelling with no place to store the result still reports failure instead of
    // dereferencing the null pointer.
    EXPECT_FALSE(ParseGameplayTimingMode("enhanced60", nullptr));
}

TEST(GameplayTimingMode, NamesRoundTripAndUnknownValues) {
    for (const GameplayTimingMode mode : {GameplayTimingMode::Native30Interpolated,
                                          GameplayTimingMode::Native30NoInterpolation, GameplayTimingMode::Enhanced60}) {
        GameplayTimingMode parsed{};
        // ASSERT stops the test here because comparing parsed after a failed parse would only
        // repeat the same failure.
        ASSERT_TRUE(ParseGameplayTimingMode(GameplayTimingModeName(mode), &parsed));
        EXPECT_EQ(parsed, mode);
    }
    // Of the two accepted spellings, the underscore one is what the name function gives back.
    EXPECT_STREQ(GameplayTimingModeName(GameplayTimingMode::Native30NoInterpolation), "native30_no_interpolation");
    EXPECT_STREQ(GameplayTimingModeName(static_cast<GameplayTimingMode>(3)), "unknown");
    EXPECT_STREQ(GameplayTimingModeName(static_cast<GameplayTimingMode>(255)), "unknown");
}

// Compares a whole contract with literal values. The rates and scales use exact equality because
// 2.0, 1.0 and 0.5 have exact binary forms; step_seconds is a quotient such as 1/30, so it gets
// the few-ulp tolerance of EXPECT_DOUBLE_EQ. The expected numbers hang together: simulation_hz
// times logical_frame_delta is 30 in both cases, 30 * 1.0 and 60 * 0.5.
void ExpectContract(const NativeFrameRateContract& c, GameplayTimingMode mode, std::uint32_t simulation_hz,
                    double native_update_rate, double native_step_scale, double logical_frame_delta,
                    std::uint16_t a32_update_rate, bool interpolation) {
    EXPECT_EQ(c.mode, mode);
    EXPECT_EQ(c.simulation_hz, simulation_hz);
    EXPECT_DOUBLE_EQ(c.step_seconds, 1.0 / simulation_hz);
    EXPECT_EQ(c.native_update_rate, native_update_rate);
    EXPECT_EQ(c.native_step_scale, native_step_scale);
    EXPECT_EQ(c.logical_frame_delta, logical_frame_delta);
    EXPECT_EQ(c.a32_update_rate, a32_update_rate);
    EXPECT_TRUE(c.a32_update_rate_exact);
    EXPECT_EQ(c.visual_interpolation_allowed, interpolation);
}

TEST(NativeFrameRateContract, ResolvesEveryModeAndRateWithBothPresentationRates) {
    using M = GameplayTimingMode;
    // A presentation rate of 0 means unlimited. Running both values through the same expectations
    // shows that presentation does not leak into the simulation numbers.
    for (const std::uint32_t presentation : {0u, 144u}) {
        SCOPED_TRACE(presentation);
        // The first three entries resolve by mode, the last two by plain rate. The order matters,
        // as the expectations below pick entries by index.
        const NativeFrameRateContract by_mode[] = {
            ResolveNativeFrameRateContract(M::Native30Interpolated, presentation),
            ResolveNativeFrameRateContract(M::Native30NoInterpolation, presentation),
            ResolveNativeFrameRateContract(M::Enhanced60, presentation),
            ResolveNativeFrameRateContract(30u, presentation),
            ResolveNativeFrameRateContract(60u, presentation),
        };
        for (const NativeFrameRateContract& c : by_mode) {
            EXPECT_EQ(c.presentation_hz, presentation);
            EXPECT_EQ(c.presentation_unlimited, presentation == 0);
        }
        ExpectContract(by_mode[0], M::Native30Interpolated, 30, 2.0, 1.0, 1.0, 2, true);
        ExpectContract(by_mode[1], M::Native30NoInterpolation, 30, 2.0, 1.0, 1.0, 2, false);
        ExpectContract(by_mode[2], M::Enhanced60, 60, 1.0, 0.5, 0.5, 1, false);
        // A bare 30 cannot say whether interpolation is wanted; it resolves to the interpolated
        // mode.
        ExpectContract(by_mode[3], M::Native30Interpolated, 30, 2.0, 1.0, 1.0, 2, true);
        ExpectContract(by_mode[4], M::Enhanced60, 60, 1.0, 0.5, 0.5, 1, false);
    }
}

// Expects the call to throw std::invalid_argument with exactly this text. An exception of another
// type is not caught here and fails the test through the framework. The message is a std::string
// so that the comparison is by content and not by pointer.
void ExpectInvalidArgument(const auto& call, const std::string& message) {
    try {
        call();
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& error) {
        EXPECT_EQ(error.what(), message);
    }
}

TEST(NativeFrameRateContract, RefusesUnknownModesAndRates) {
    // 3 is the first value past the named modes. The presentation rate of 60 is acceptable, so the
    // mode alone causes the refusal.
    ExpectInvalidArgument([] { ResolveNativeFrameRateContract(static_cast<GameplayTimingMode>(3), 60); },
                          "unknown TAVRO gameplay timing mode");
    // 0 is refused here although it is a valid presentation rate: unlimited has no meaning for the
    // simulation.
    for (const std::uint32_t rate : {0u, 29u, 45u, 120u}) {
        ExpectInvalidArgument([rate] { ResolveNativeFrameRateContract(rate, 60u); },
                              "TAVRO gameplay timing supports only semantic 30 or 60 Hz modes");
    }
}

// The caller's request and the contract's permission must both hold; the request alone cannot
// switch interpolation on in the plain mode.
TEST(NativeFrameRateContract, InterpolationNeedsRequestAndMode) {
    const auto interpolated = ResolveNativeFrameRateContract(GameplayTimingMode::Native30Interpolated, 0);
    const auto plain = ResolveNativeFrameRateContract(GameplayTimingMode::Native30NoInterpolation, 0);
    EXPECT_TRUE(ShouldUseNativeVisualInterpolation(interpolated, true));
    EXPECT_FALSE(ShouldUseNativeVisualInterpolation(interpolated, false));
    EXPECT_FALSE(ShouldUseNativeVisualInterpolation(plain, true));
}

TEST(NativeGameplayClock, ThirtyHertzCrossesEveryUpdate) {
    NativeGameplayClock clock(ResolveNativeFrameRateContract(GameplayTimingMode::Native30Interpolated, 0));
    // Before the first Advance the context already carries the update rate, but no step has been
    // counted and no frame crossed.
    EXPECT_EQ(clock.Context().stepIndex, 0u);
    EXPECT_FALSE(clock.Context().nativeFrameCrossed);
    EXPECT_EQ(clock.Context().updateRate, 2.0f);
    // At 30 Hz an update is worth one whole logical frame, so step index and frame index stay
    // equal. For tick 2 the context runs from frame 1.0 to 2.0 and reports a crossing.
    for (std::uint64_t tick = 1; tick <= 3; ++tick) {
        const tavro::gameplay::TimeContext& context = clock.Advance();
        EXPECT_TRUE(context.nativeFrameCrossed);
        EXPECT_EQ(context.stepIndex, tick);
        EXPECT_EQ(context.nativeFrameIndex, tick);
        EXPECT_EQ(context.nativeFrameBefore, tick - 1.0);
        EXPECT_EQ(context.nativeFrameAfter, static_cast<double>(tick));
        EXPECT_DOUBLE_EQ(context.stepSeconds, 1.0 / 30.0);
    }
}

// At 60 Hz an update adds 0.5 frame and the frame index is the whole part of the sum. Going from
// 0.0 to 0.5 stays in frame 0, so nothing is crossed; going from 0.5 to 1.0 enters frame 1 and
// sets the flag. Code that must run once per native frame can therefore follow the flag and not
// the step count.
TEST(NativeGameplayClock, SixtyHertzCrossesEverySecondUpdate) {
    NativeGameplayClock clock(ResolveNativeFrameRateContract(GameplayTimingMode::Enhanced60, 0));
    const tavro::gameplay::TimeContext first = clock.Advance();
    EXPECT_EQ(first.nativeFrameBefore, 0.0);
    EXPECT_EQ(first.nativeFrameAfter, 0.5);
    EXPECT_EQ(first.nativeFrameIndex, 0u);
    EXPECT_FALSE(first.nativeFrameCrossed);
    EXPECT_EQ(first.updateRate, 1.0f);
    const tavro::gameplay::TimeContext second = clock.Advance();
    EXPECT_EQ(second.nativeFrameBefore, 0.5);
    EXPECT_EQ(second.nativeFrameAfter, 1.0);
    EXPECT_EQ(second.nativeFrameIndex, 1u);
    EXPECT_TRUE(second.nativeFrameCrossed);
    EXPECT_EQ(second.stepIndex, 2u);

    // Reset returns to the state before the first Advance, and the crossing flag left by the
    // second update must go with it.
    clock.Reset();
    EXPECT_EQ(clock.Context().stepIndex, 0u);
    EXPECT_EQ(clock.Context().nativeFrameAfter, 0.0);
    EXPECT_EQ(clock.Context().nativeFrameIndex, 0u);
    EXPECT_FALSE(clock.Context().nativeFrameCrossed);
}

TEST(NativeGameplayClock, RestoreAcceptsOnlyStatesTheClockCanReach) {
    struct Case {
        std::uint64_t tick;
        double previous;
        double current;
        bool accepted;
    };
    // These run against a 60 Hz contract, so the largest legal step is 0.5 frame. The tick is not
    // checked against the frames: 7 updates would end at 3.5, yet 7 with 1.0 and 1.5 is accepted.
    // The row from -0.5 to 0.0 has a legal step size and is refused for its negative start. With
    // both values infinite the difference is NaN, so a check of the step size alone would not
    // settle it.
    const Case cases[] = {
        {7, 1.0, 1.5, true},
        {0, -0.0, 0.0, true},
        {7, 1.0, 1.5 + 0.5e-9, true},  // within the tolerance
        {7, 1.0, 2.0, false},          // a step larger than one update
        {7, 1.5, 1.0, false},          // time running backwards
        {7, -0.5, 0.0, false},
        {7, kTimingNaN, 1.0, false},
        {7, 1.0, kTimingNaN, false},
        {7, kTimingInfinity, kTimingInfinity, false},
        {7, 1.0, kTimingInfinity, false},
        {7, 0x1p64, 0x1p64, false},  // no title frame index exists that far out
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.previous << " " << c.current);
        NativeGameplayClock clock(ResolveNativeFrameRateContract(GameplayTimingMode::Enhanced60, 0));
        // One update moves the clock to 0.5, so a refused Restore that reset the clock would
        // differ from one that left it alone.
        clock.Advance();
        const NativeGameplayClockState before = clock.CaptureState();
        // The old text shows that a successful Restore clears the message instead of leaving it as
        // it was.
        std::string error = "stale";
        EXPECT_EQ(clock.Restore({c.tick, c.previous, c.current}, &error), c.accepted);
        const NativeGameplayClockState after = clock.CaptureState();
        if (c.accepted) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(after.simulation_tick, c.tick);
            EXPECT_EQ(clock.Context().stepIndex, c.tick);
            EXPECT_EQ(clock.Context().nativeFrameAfter, c.current);
        } else {
            EXPECT_EQ(error, "native gameplay clock state is invalid");
            EXPECT_EQ(after.simulation_tick, before.simulation_tick);
            EXPECT_EQ(after.current_logical_frame, before.current_logical_frame);
            // The context has to survive a refusal as well as the captured state; 0.5 is the value
            // from the single Advance above.
            EXPECT_EQ(clock.Context().nativeFrameAfter, 0.5);
        }
    }
}

TEST(NativeGameplayClock, RestoredContextMatchesTheAdvancedOne) {
    NativeGameplayClock original(ResolveNativeFrameRateContract(GameplayTimingMode::Enhanced60, 0));
    for (int i = 0; i < 5; ++i) original.Advance();
    NativeGameplayClock restored(ResolveNativeFrameRateContract(GameplayTimingMode::Enhanced60, 0));
    ASSERT_TRUE(restored.Restore(original.CaptureState(), nullptr));
    const tavro::gameplay::TimeContext& a = original.Context();
    const tavro::gameplay::TimeContext& b = restored.Context();
    EXPECT_EQ(b.stepIndex, a.stepIndex);
    EXPECT_EQ(b.nativeFrameBefore, a.nativeFrameBefore);
    EXPECT_EQ(b.nativeFrameAfter, a.nativeFrameAfter);
    EXPECT_EQ(b.nativeFrameIndex, 2u);
    EXPECT_EQ(b.nativeFrameCrossed, a.nativeFrameCrossed);
    EXPECT_EQ(restored.Advance().nativeFrameCrossed, original.Advance().nativeFrameCrossed);
}

TEST(NativeGameplayClock, ToleranceKeepsNearlyWholeFramesOnTheirFrame) {
    NativeGameplayClock clock(ResolveNativeFrameRateContract(GameplayTimingMode::Enhanced60, 0));
    // 0.9999999999 is 1e-10 short of a whole frame. Plain truncation would give index 0 and delay
    // the crossing by one update; with the tolerance it counts as frame 1, while the start near
    // 0.5 still belongs to frame 0.
    ASSERT_TRUE(clock.Restore({1, 0.4999999999, 0.9999999999}, nullptr));
    EXPECT_EQ(clock.Context().nativeFrameIndex, 1u);
    EXPECT_TRUE(clock.Context().nativeFrameCrossed);
}

// The result is two unsigned distances, at most one of them nonzero. For current 25 and deadline
// 10 a plain deadline - current would wrap to a huge number; here it gives 0 until and 15 past.
// The UINT64_MAX rows show that the full range fits without a signed difference.
TEST(ResolveNativeGuestClockDeadline, SplitsTheDistanceToTheDeadline) {
    struct Case {
        std::uint64_t current, deadline, until, past;
    };
    const Case cases[] = {
        {10, 25, 15, 0},
        {25, 10, 0, 15},
        {25, 25, 0, 0},
        {0, UINT64_MAX, UINT64_MAX, 0},
        {UINT64_MAX, 0, 0, UINT64_MAX},
    };
    for (const Case& c : cases) {
        const NativeGuestClockDeadline result = ResolveNativeGuestClockDeadline(c.current, c.deadline);
        EXPECT_EQ(result.ticks_until_deadline, c.until);
        EXPECT_EQ(result.ticks_past_deadline, c.past);
    }
}

TEST(NativeVisualSampleCadence, OnlyTwoAndThreeAreFixedMultipliers) {
    for (const std::uint8_t value : {0, 1, 4, 255}) {
        // The cast to int makes a failure print the number, since a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(NativeVisualSampleCadence(value).FixedSampleMultiplier(), 0) << int(value);
    }
    EXPECT_EQ(NativeVisualSampleCadence(2).FixedSampleMultiplier(), 2);
    EXPECT_EQ(NativeVisualSampleCadence(3).FixedSampleMultiplier(), 3);
}

// With a fixed multiplier the sample is ordinal / multiplier. A new game frame sets the ordinal to
// 0, a repeat raises it by one, and it stops at multiplier - 1 so that a sample never reaches the
// next game frame. The caller's 0.7 is passed throughout to show that it is ignored.
TEST(NativeVisualSampleCadence, RepeatsStepThroughTheGameFrameAndClamp) {
    NativeVisualSampleCadence cadence(2);
    EXPECT_EQ(cadence.Resolve(false, 0.7f), 0.0f);  // nothing seen yet
    EXPECT_EQ(cadence.Stats().repeated_samples, 0u);

    EXPECT_EQ(cadence.Resolve(true, 0.7f), 0.0f);
    EXPECT_EQ(cadence.Resolve(false, 0.7f), 0.5f);
    EXPECT_EQ(cadence.Resolve(false, 0.7f), 0.5f);
    EXPECT_EQ(cadence.Resolve(false, 0.7f), 0.5f);
    EXPECT_EQ(cadence.Stats().new_source_frames, 1u);
    EXPECT_EQ(cadence.Stats().repeated_samples, 3u);
    // Of the three repeats the first moves to ordinal 1, the last one for multiplier 2; the other
    // two are held there and counted as clamped.
    EXPECT_EQ(cadence.Stats().clamped_repeated_samples, 2u);
    EXPECT_EQ(cadence.Stats().last_sample_ordinal, 1);

    cadence.Configure(3);
    EXPECT_EQ(cadence.Resolve(false, 0.7f), 0.0f);  // the change forgets the seen frame
    EXPECT_EQ(cadence.Resolve(true, 0.7f), 0.0f);
    EXPECT_EQ(cadence.Resolve(false, 0.7f), 1.0f / 3.0f);
    EXPECT_EQ(cadence.Resolve(false, 0.7f), 2.0f / 3.0f);
    EXPECT_EQ(cadence.Resolve(false, 0.7f), 2.0f / 3.0f);
    // Changing the multiplier keeps the statistics: two clamped repeats from multiplier 2 plus one
    // from multiplier 3.
    EXPECT_EQ(cadence.Stats().clamped_repeated_samples, 3u);

    cadence.Configure(3);  // unchanged: keeps its place
    EXPECT_EQ(cadence.Stats().last_sample_ordinal, 2);
    cadence.Reset();
    EXPECT_EQ(cadence.Stats().last_sample_ordinal, 0);
    // After Reset a repeat has no game frame to belong to, so it gives 0 until a new one arrives.
    EXPECT_EQ(cadence.Resolve(false, 0.7f), 0.0f);
    EXPECT_EQ(cadence.Stats().new_source_frames, 2u);  // statistics survive
}

TEST(NativeVisualSampleCadence, WithoutFixedMultiplierTheCallersFactorPasses) {
    NativeVisualSampleCadence cadence(0);
    EXPECT_EQ(cadence.Resolve(false, 0.3f), 0.3f);
    EXPECT_EQ(cadence.Resolve(false, 1.7f), 1.0f);
    EXPECT_EQ(cadence.Resolve(false, -0.2f), 0.0f);
    // Infinity is not treated as a large factor to clamp to 1; a factor that is not finite becomes
    // 0.
    EXPECT_EQ(cadence.Resolve(false, std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ(cadence.Resolve(true, 0.3f), 0.0f);
    // Passed-through samples do not count as repeats, though the new game frame is still counted.
    EXPECT_EQ(cadence.Stats().repeated_samples, 0u);
    EXPECT_EQ(cadence.Stats().new_source_frames, 1u);
}

TEST(ResolveDelayedVisualSampleAlpha, ClampsOrZeroes) {
    EXPECT_EQ(ResolveDelayedVisualSampleAlpha(false, 1.7f), 1.0f);
    EXPECT_EQ(ResolveDelayedVisualSampleAlpha(false, -0.2f), 0.0f);
    EXPECT_EQ(ResolveDelayedVisualSampleAlpha(false, std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(ResolveDelayedVisualSampleAlpha(false, 0.25f), 0.25f);
    // A true first argument wins over the factor: 0.4 is in range and would otherwise come back
    // unchanged.
    EXPECT_EQ(ResolveDelayedVisualSampleAlpha(true, 0.4f), 0.0f);
}

}  // namespace
}  // namespace TavroNativeGame
