/*
 * Checks a policy that holds a title's guest memory to the update rate of its frame-rate contract.
 * A game-state update writes the rate into the timing state and advances the gameplay clock, an
 * interval commit bounds the pacing intervals, and a deadline call sets when the frame is due,
 * once per BeginFramePacing. Each call returns false on failure, with the reason in LastError and
 * a count in Stats. The last tests save and restore the pacing state and the clock. Guest memory
 * is a SparseMemoryBus that logs the policy's writes and can refuse single addresses.
 */
#include "tavro_native/launcher/harness/native_frame_rate_policy.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tavro_test/sparse_memory_bus.h"

namespace TavroNativeGame {
namespace {

using tavro_test::MemoryWrite;
using tavro_test::SparseMemoryBus;

constexpr std::uint32_t kPolicyTimingStatePointer = 0x51B2F4;
constexpr std::uint32_t kVsyncCounter = 0x54CC3C;
constexpr std::uint32_t kPolicyTimeState = 0x08200000;
// The 16-bit rate inside the timing state, which the policy must find by following the pointer
// word and not by a fixed address.
constexpr std::uint32_t kUpdateRate = kPolicyTimeState + 0x110;
constexpr std::uint32_t kGameState = 0x08100000;
constexpr std::uint32_t kPacing = 0x08300000;
// A second pacing state for the case in which the address changes in the middle of a frame.
constexpr std::uint32_t kOtherPacing = 0x08340000;

// The contract fixes the integer rate R used throughout: 1 for Enhanced60 and 2 for both 30 Hz
// modes.
NativeFrameRatePolicy RatePolicy(GameplayTimingMode mode) { return NativeFrameRatePolicy(ResolveNativeFrameRateContract(mode, 0)); }

// A title whose timing state is in place and whose pacing state holds the given values.
SparseMemoryBus Title(std::uint16_t update_rate, std::uint32_t maximum_interval, std::uint32_t interval,
                      std::uint32_t deadline, std::uint32_t vsync_counter) {
    // The three pacing words are adjacent: maximum interval at 0x84, interval at 0x88 and deadline
    // at 0x8C. Values poked here do not enter the bus's write log, so Writes() shows what the
    // policy did and nothing else.
    SparseMemoryBus bus;
    bus.Poke32(kPolicyTimingStatePointer, kPolicyTimeState);
    bus.Poke16(kUpdateRate, update_rate);
    bus.Poke32(kPacing + 0x84, maximum_interval);
    bus.Poke32(kPacing + 0x88, interval);
    bus.Poke32(kPacing + 0x8C, deadline);
    bus.Poke32(kVsyncCounter, vsync_counter);
    return bus;
}

TEST(NativeFrameRatePolicy, RefusesAContractWithoutAnExactIntegerRate) {
    NativeFrameRateContract contract = ResolveNativeFrameRateContract(GameplayTimingMode::Enhanced60, 0);
    // Spoils an otherwise valid contract, so that the constructor's check on exactness is what
    // refuses it.
    contract.a32_update_rate_exact = false;
    contract.a32_update_rate = 0;
    // Written as a try block because the message is checked as well as the type; FAIL covers the
    // path on which nothing is thrown.
    try {
        NativeFrameRatePolicy policy(contract);
        FAIL() << "constructed";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(),
                     "requested simulation rate cannot be represented exactly by the native A32 integer update-rate ABI");
    }
}

TEST(NativeFrameRatePolicy, GameStateUpdateWritesTheRateOnceAndAdvancesTheClock) {
    NativeFrameRatePolicy policy = RatePolicy(GameplayTimingMode::Enhanced60);
    SparseMemoryBus bus = Title(2, 1, 1, 0, 0);

    ASSERT_TRUE(policy.ApplyNativeTimeScaleAtGameStateUpdate(kGameState, bus)) << policy.LastError();
    // Each log entry reads address, width in bytes, value: one 2-byte write of 1 over the 2 that
    // was there.
    EXPECT_EQ(bus.Writes(), (std::vector<MemoryWrite>{{kUpdateRate, 2, 1}}));
    ASSERT_TRUE(policy.ApplyNativeTimeScaleAtGameStateUpdate(kGameState, bus));
    EXPECT_EQ(bus.Writes().size(), 1u);  // already 1: left alone

    const NativeFrameRatePolicyStats& stats = policy.Stats();
    EXPECT_EQ(stats.game_state_updates_observed, 2u);
    EXPECT_EQ(stats.update_rate_writes, 1u);
    EXPECT_EQ(stats.last_game_state_address, kGameState);
    EXPECT_EQ(stats.last_time_state_address, kPolicyTimeState);
    EXPECT_EQ(stats.last_observed_update_rate, std::optional<std::uint16_t>(1));
    // The clock advances on both calls although only the first one wrote. Two steps of half a
    // logical frame make 1.0.
    EXPECT_EQ(policy.GameplayClock().Context().stepIndex, 2u);
    EXPECT_DOUBLE_EQ(policy.GameplayClock().Context().nativeFrameAfter, 1.0);
    EXPECT_TRUE(policy.LastError().empty());
}

// A failed update must not move the clock, or game time would run ahead of a title that never
// received its rate.
TEST(NativeFrameRatePolicy, GameStateUpdateFailuresLeaveTheClockWhereItWas) {
    struct Case {
        const char* name;
        std::uint32_t game_state;
        void (*prepare)(SparseMemoryBus&);
        const char* error;
        bool write_failure;
    };
    // The refused addresses are often the last byte of a value, such as the pointer's offset 3, so
    // the policy has to fail when any part of it is unreadable.
    const Case cases[] = {
        {"null game state", 0, [](SparseMemoryBus&) {},
         "native game-state update received a null game-state pointer", false},
        {"timing-state pointer 0", kGameState, [](SparseMemoryBus& bus) { bus.Poke32(kPolicyTimingStatePointer, 0); },
         "could not resolve the native timing-state pointer", false},
        {"timing-state pointer unreadable", kGameState,
         [](SparseMemoryBus& bus) { bus.RefuseReadsAt(kPolicyTimingStatePointer + 3); },
         "could not resolve the native timing-state pointer", false},
        {"update rate unreadable", kGameState, [](SparseMemoryBus& bus) { bus.RefuseReadsAt(kUpdateRate + 1); },
         "could not read the native timing-state update rate", false},
        {"update rate unwritable", kGameState, [](SparseMemoryBus& bus) { bus.RefuseWritesAt(kUpdateRate); },
         "could not write the native timing-state update rate", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NativeFrameRatePolicy policy = RatePolicy(GameplayTimingMode::Enhanced60);
        SparseMemoryBus bus = Title(2, 1, 1, 0, 0);
        c.prepare(bus);
        EXPECT_FALSE(policy.ApplyNativeTimeScaleAtGameStateUpdate(c.game_state, bus));
        EXPECT_EQ(policy.LastError(), c.error);
        // A null game state and a null timing-state pointer also count as read failures, so a
        // failed call raises exactly one of the two counters.
        EXPECT_EQ(policy.Stats().read_failures, c.write_failure ? 0u : 1u);
        EXPECT_EQ(policy.Stats().write_failures, c.write_failure ? 1u : 0u);
        EXPECT_EQ(policy.Stats().update_rate_writes, 0u);
        // The call is counted on entry, before anything can fail, so this number covers failed
        // updates as well.
        EXPECT_EQ(policy.Stats().game_state_updates_observed, 1u);
        EXPECT_EQ(policy.GameplayClock().Context().stepIndex, 0u);
        EXPECT_TRUE(bus.Writes().empty());
    }
}

// The two words follow different rules. The maximum interval is set to R whenever it differs,
// while the interval is only lowered to R when it is above it.
TEST(NativeFrameRatePolicy, IntervalCommitHoldsTheIntervalAtTheRate) {
    struct Case {
        std::uint32_t maximum_interval;
        std::uint32_t interval;
        std::vector<MemoryWrite> writes;
    };
    // 30 Hz: R = 2.
    const Case cases[] = {
        {1, 1, {{kPacing + 0x84, 4, 2}}},
        {2, 3, {{kPacing + 0x88, 4, 2}}},
        {3, 0xFFFFFFFF, {{kPacing + 0x84, 4, 2}, {kPacing + 0x88, 4, 2}}},
        {2, 2, {}},
        {2, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.maximum_interval << " " << c.interval);
        NativeFrameRatePolicy policy = RatePolicy(GameplayTimingMode::Native30NoInterpolation);
        // The deadline 77 and the counter 55 play no part in the decision. They are there to show
        // that both are read and recorded.
        SparseMemoryBus bus = Title(2, c.maximum_interval, c.interval, 77, 55);
        ASSERT_TRUE(policy.ApplyFramePacingInterval(kPacing, bus)) << policy.LastError();
        EXPECT_EQ(bus.Writes(), c.writes);
        const NativeFrameRatePolicyStats& stats = policy.Stats();
        EXPECT_EQ(stats.frame_pacing_writes, c.writes.size());
        EXPECT_EQ(stats.frame_pacing_commits_observed, 1u);
        EXPECT_TRUE(stats.frame_pacing_values_observed);
        // The statistics keep the values found before the writes, so they tell what the title had
        // chosen and not what the policy put there.
        EXPECT_EQ(stats.last_observed_maximum_interval, c.maximum_interval);
        EXPECT_EQ(stats.last_observed_interval, c.interval);
        EXPECT_EQ(stats.last_observed_deadline, 77u);
        EXPECT_EQ(stats.last_observed_vsync_counter, 55u);
        EXPECT_EQ(stats.last_frame_pacing_state_address, kPacing);
    }
}

// All four words are read before the first write, so a read failure leaves memory untouched. A
// write failure can leave the work half done.
TEST(NativeFrameRatePolicy, IntervalCommitFailures) {
    struct Case {
        const char* name;
        std::uint32_t state;
        std::uint32_t refused_read;
        std::uint32_t refused_write;
        const char* error;
        std::size_t writes_left;
    };
    // Zero in a refused column means that nothing is refused. The null state has no refused write,
    // so it is expected among the read failures.
    const Case cases[] = {
        {"null state", 0, 0, 0, "native frame pacing received a null state pointer", 0},
        {"maximum unreadable", kPacing, kPacing + 0x84, 0, "could not read the native frame-pacing state", 0},
        {"interval unreadable", kPacing, kPacing + 0x8B, 0, "could not read the native frame-pacing state", 0},
        {"deadline unreadable", kPacing, kPacing + 0x8C, 0, "could not read the native frame-pacing state", 0},
        {"counter unreadable", kPacing, kVsyncCounter, 0, "could not read the native frame-pacing state", 0},
        {"maximum unwritable", kPacing, 0, kPacing + 0x84, "could not write the native maximum frame interval", 0},
        // The maximum interval has been written by then and stays written.
        {"interval unwritable", kPacing, 0, kPacing + 0x88, "could not clamp the native frame interval", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NativeFrameRatePolicy policy = RatePolicy(GameplayTimingMode::Native30Interpolated);
        // A maximum of 1 and an interval of 3 both need correcting at R = 2, so each of the two
        // writes is actually attempted.
        SparseMemoryBus bus = Title(2, 1, 3, 0, 0);
        if (c.refused_read != 0) bus.RefuseReadsAt(c.refused_read);
        if (c.refused_write != 0) bus.RefuseWritesAt(c.refused_write);
        EXPECT_FALSE(policy.ApplyFramePacingInterval(c.state, bus));
        EXPECT_EQ(policy.LastError(), c.error);
        EXPECT_EQ(policy.Stats().read_failures, c.refused_write == 0 ? 1u : 0u);
        EXPECT_EQ(policy.Stats().write_failures, c.refused_write == 0 ? 0u : 1u);
        EXPECT_EQ(policy.Stats().frame_pacing_writes, c.writes_left);
        EXPECT_EQ(bus.Writes().size(), c.writes_left);
    }
}

// The deadline is counter + R - 1, reduced modulo 0x7FFFFFFF. At R = 2 a counter of 100 gives 101,
// and at R = 1 the frame is due at the current count.
TEST(NativeFrameRatePolicy, DeadlineFallsDueRateMinusOneRefreshesLater) {
    struct Case {
        GameplayTimingMode mode;
        std::uint32_t counter;
        std::uint32_t deadline;
    };
    // 0x7FFFFFFE + 1 reaches the modulus and becomes 0. 0xFFFFFFFF + 1 is 0x100000000, which is
    // twice the modulus plus 2, hence 2; a 32-bit sum would have wrapped to 0.
    const Case cases[] = {
        {GameplayTimingMode::Native30Interpolated, 100, 101},
        {GameplayTimingMode::Native30Interpolated, 0x7FFFFFFE, 0},
        {GameplayTimingMode::Native30Interpolated, 0xFFFFFFFF, 0x2},  // formed in 64 bits: no 32-bit wrap
        {GameplayTimingMode::Enhanced60, 100, 100},
        {GameplayTimingMode::Enhanced60, 0x7FFFFFFF, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.mode) << " " << c.counter);
        NativeFrameRatePolicy policy = RatePolicy(c.mode);
        // The old deadline 12345 matches none of the targets, so each case has to write exactly
        // once.
        SparseMemoryBus bus = Title(2, 2, 2, 12345, c.counter);
        policy.BeginFramePacing(kPacing);
        ASSERT_TRUE(policy.ApplyFramePacingDeadline(kPacing, bus)) << policy.LastError();
        EXPECT_EQ(bus.Peek32(kPacing + 0x8C), c.deadline);
        EXPECT_EQ(policy.Stats().frame_pacing_deadline_writes, 1u);
        // A successful call uses up the frame's decision; BeginFramePacing makes a new one
        // pending.
        EXPECT_FALSE(policy.CaptureTemporalState().pacing_decision_pending);
    }
}

TEST(NativeFrameRatePolicy, EachFrameDecidesItsDeadlineOnce) {
    NativeFrameRatePolicy policy = RatePolicy(GameplayTimingMode::Native30Interpolated);
    SparseMemoryBus bus = Title(2, 2, 2, 0, 100);

    // Right after construction the first deadline call decides.
    ASSERT_TRUE(policy.ApplyFramePacingDeadline(kPacing, bus));
    EXPECT_EQ(bus.Peek32(kPacing + 0x8C), 101u);

    // Within the same frame a later call only observes.
    bus.Poke32(kVsyncCounter, 200);
    // 7 is a deadline the policy would have replaced with 201 if it decided again, so finding it
    // unchanged proves that this call wrote nothing.
    bus.Poke32(kPacing + 0x8C, 7);
    ASSERT_TRUE(policy.ApplyFramePacingDeadline(kPacing, bus));
    EXPECT_EQ(bus.Peek32(kPacing + 0x8C), 7u);
    EXPECT_EQ(policy.Stats().last_observed_vsync_counter, 200u);
    EXPECT_EQ(policy.Stats().last_observed_deadline, 7u);

    // A new frame decides again; a deadline already on target is not written.
    policy.BeginFramePacing(kPacing);
    // Already the target for counter 200, as 200 + 2 - 1 is 201. The decision is made but the
    // write is skipped, so the log still holds the single write from the first frame.
    bus.Poke32(kPacing + 0x8C, 201);
    ASSERT_TRUE(policy.ApplyFramePacingDeadline(kPacing, bus));
    EXPECT_EQ(bus.Writes().size(), 1u);

    const NativeFrameRatePolicyStats& stats = policy.Stats();
    // Decisions observed counts every deadline call, including the one that only looked. Frames
    // counts BeginFramePacing calls, so the first frame, which had none, is absent.
    EXPECT_EQ(stats.frame_pacing_decisions_observed, 3u);
    EXPECT_EQ(stats.frame_pacing_deadline_writes, 1u);
    EXPECT_EQ(stats.frame_pacing_frames_observed, 1u);
}

TEST(NativeFrameRatePolicy, PacingStateChangedWithinAFrameKeepsTheDecisionPending) {
    NativeFrameRatePolicy policy = RatePolicy(GameplayTimingMode::Native30Interpolated);
    SparseMemoryBus bus = Title(2, 2, 2, 0, 100);
    // Gives the other state a readable deadline, so the refusal comes from the changed address and
    // not from a failed read.
    bus.Poke32(kOtherPacing + 0x8C, 0);

    policy.BeginFramePacing(kPacing);
    // BeginFramePacing tied the frame to kPacing. Deciding on another state would write a deadline
    // into an object that this frame does not belong to.
    EXPECT_FALSE(policy.ApplyFramePacingDeadline(kOtherPacing, bus));
    EXPECT_EQ(policy.LastError(), "native frame-pacing state changed within a frame");
    EXPECT_EQ(policy.Stats().read_failures, 1u);
    EXPECT_EQ(policy.Stats().last_frame_pacing_state_address, kOtherPacing);
    EXPECT_TRUE(bus.Writes().empty());
    // The refused call must not use up the decision, otherwise the correct state that follows
    // would be observed only and keep its old deadline.
    EXPECT_TRUE(policy.CaptureTemporalState().pacing_decision_pending);

    ASSERT_TRUE(policy.ApplyFramePacingDeadline(kPacing, bus));
    EXPECT_EQ(bus.Peek32(kPacing + 0x8C), 101u);
    EXPECT_TRUE(policy.LastError().empty());
}

// Whatever goes wrong, no deadline is counted as written and the decision stays pending, so a
// later call in the same frame can still make it.
TEST(NativeFrameRatePolicy, DeadlineFailures) {
    struct Case {
        const char* name;
        std::uint32_t state;
        std::uint32_t refused_read;
        std::uint32_t refused_write;
        const char* error;
    };
    // The refused bytes 0x8D and 0x8F lie inside the deadline word at 0x8C, so a partly accessible
    // word counts as inaccessible.
    const Case cases[] = {
        {"null state", 0, 0, 0, "native frame pacing received a null state pointer"},
        {"deadline unreadable", kPacing, kPacing + 0x8D, 0, "could not read the native frame-pacing deadline"},
        {"counter unreadable", kPacing, kVsyncCounter + 2, 0, "could not read the native frame-pacing deadline"},
        {"deadline unwritable", kPacing, 0, kPacing + 0x8F, "could not write the native frame-pacing deadline"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NativeFrameRatePolicy policy = RatePolicy(GameplayTimingMode::Native30Interpolated);
        SparseMemoryBus bus = Title(2, 2, 2, 0, 100);
        if (c.refused_read != 0) bus.RefuseReadsAt(c.refused_read);
        if (c.refused_write != 0) bus.RefuseWritesAt(c.refused_write);
        policy.BeginFramePacing(kPacing);
        EXPECT_FALSE(policy.ApplyFramePacingDeadline(c.state, bus));
        EXPECT_EQ(policy.LastError(), c.error);
        EXPECT_EQ(policy.Stats().read_failures, c.refused_write == 0 ? 1u : 0u);
        EXPECT_EQ(policy.Stats().write_failures, c.refused_write == 0 ? 0u : 1u);
        EXPECT_EQ(policy.Stats().frame_pacing_deadline_writes, 0u);
        EXPECT_TRUE(policy.CaptureTemporalState().pacing_decision_pending);
    }
}

// A state with no decision pending must name the pacing state that was decided on, so address 0 is
// valid only while a decision is still pending.
TEST(NativeFrameRatePolicy, TemporalStateRestoreTable) {
    struct Case {
        NativeFrameRatePolicyTemporalState state;
        bool accepted;
    };
    const Case cases[] = {
        {{0, false}, false},
        {{0, true}, true},
        {{0x1234, false}, true},
        {{0x1234, true}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state.frame_pacing_state_address << " " << c.state.pacing_decision_pending);
        NativeFrameRatePolicy policy = RatePolicy(GameplayTimingMode::Enhanced60);
        // Gives the policy a recognisable state first, so a rejected restore can be seen to have
        // changed neither the address nor the pending flag.
        policy.BeginFramePacing(0x9999);
        // Starts non-empty to show that a successful restore clears the caller's string and does
        // not merely leave it alone.
        std::string error = "stale";
        EXPECT_EQ(policy.RestoreTemporalState(c.state, &error), c.accepted);
        const NativeFrameRatePolicyTemporalState now = policy.CaptureTemporalState();
        if (c.accepted) {
            EXPECT_TRUE(error.empty());
            EXPECT_EQ(now.frame_pacing_state_address, c.state.frame_pacing_state_address);
            EXPECT_EQ(now.pacing_decision_pending, c.state.pacing_decision_pending);
        } else {
            EXPECT_EQ(error, "native frame-rate policy temporal state is invalid");
            EXPECT_EQ(now.frame_pacing_state_address, 0x9999u);
            EXPECT_TRUE(now.pacing_decision_pending);
        }
        // The error argument is optional: a null pointer changes nothing about the verdict, for
        // accepted and rejected states alike.
        EXPECT_EQ(policy.RestoreTemporalState(c.state, nullptr), c.accepted);
    }

    NativeFrameRatePolicy policy = RatePolicy(GameplayTimingMode::Enhanced60);
    // Starts from the opposite of the reset state, an address with nothing pending, so that both
    // fields have to change.
    ASSERT_TRUE(policy.RestoreTemporalState({0x1234, false}, nullptr));
    policy.ResetTemporalState();
    EXPECT_EQ(policy.CaptureTemporalState().frame_pacing_state_address, 0u);
    EXPECT_TRUE(policy.CaptureTemporalState().pacing_decision_pending);
}

// A clock state is accepted only if the two modes run at the same rate and its two frame numbers
// lie one step apart: 0.5 at 60 Hz, 1.0 at 30 Hz.
TEST(NativeFrameRatePolicy, GameplayClockRestoreTable) {
    struct Case {
        GameplayTimingMode runtime;
        GameplayTimingMode savestate;
        NativeGameplayClockState state;
        const char* error;  // empty: accepted
    };
    // {7, 1.0, 2.0} passes at 30 Hz and fails at 60 Hz, where the step is 0.5. Tick 7 with frame
    // 1.5 is accepted, so the tick need not match the frame number.
    const Case cases[] = {
        {GameplayTimingMode::Native30Interpolated, GameplayTimingMode::Enhanced60, {7, 1.0, 1.5},
         "savestate and runtime simulation rates differ"},
        {GameplayTimingMode::Enhanced60, GameplayTimingMode::Native30NoInterpolation, {7, 1.0, 2.0},
         "savestate and runtime simulation rates differ"},
        // Both 30 Hz modes share a rate.
        {GameplayTimingMode::Native30Interpolated, GameplayTimingMode::Native30NoInterpolation, {7, 1.0, 2.0}, ""},
        {GameplayTimingMode::Enhanced60, GameplayTimingMode::Enhanced60, {7, 1.0, 1.5}, ""},
        {GameplayTimingMode::Enhanced60, GameplayTimingMode::Enhanced60, {7, 1.0, 2.0},
         "native gameplay clock state is invalid"},
    };
    SparseMemoryBus bus = Title(1, 1, 1, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.runtime) << " " << static_cast<int>(c.savestate));
        NativeFrameRatePolicy policy = RatePolicy(c.runtime);
        // Advances the clock once so that it differs from a fresh one; a rejected restore that
        // reset the clock would otherwise go unnoticed.
        ASSERT_TRUE(policy.ApplyNativeTimeScaleAtGameStateUpdate(kGameState, bus));
        const NativeGameplayClockState before = policy.GameplayClock().CaptureState();
        const bool accepted = *c.error == '\0';
        EXPECT_EQ(policy.RestoreGameplayClock(c.savestate, c.state), accepted);
        EXPECT_EQ(policy.LastError(), c.error);
        const NativeGameplayClockState after = policy.GameplayClock().CaptureState();
        const NativeGameplayClockState expected = accepted ? c.state : before;
        EXPECT_EQ(after.simulation_tick, expected.simulation_tick);
        EXPECT_EQ(after.current_logical_frame, expected.current_logical_frame);
    }

    NativeFrameRatePolicy policy = RatePolicy(GameplayTimingMode::Enhanced60);
    // A value that is not a known mode is reported by an exception and not by a false return,
    // unlike a known mode with a different rate.
    EXPECT_THROW(policy.RestoreGameplayClock(static_cast<GameplayTimingMode>(3), {}), std::invalid_argument);
    // Leaves an error behind, so that the next lines show ResetGameplayClock clearing it as well
    // as the tick.
    EXPECT_FALSE(policy.RestoreGameplayClock(GameplayTimingMode::Native30Interpolated, {}));
    policy.ResetGameplayClock();
    EXPECT_TRUE(policy.LastError().empty());
    EXPECT_EQ(policy.GameplayClock().Context().stepIndex, 0u);
}

// The last error belongs to the policy as a whole. A success in one method also clears a failure
// left by another, so callers must read it right after the call that failed.
TEST(NativeFrameRatePolicy, ASuccessfulApplyClearsTheLastError) {
    NativeFrameRatePolicy policy = RatePolicy(GameplayTimingMode::Enhanced60);
    SparseMemoryBus bus = Title(1, 1, 1, 0, 0);
    EXPECT_FALSE(policy.ApplyFramePacingInterval(0, bus));
    ASSERT_FALSE(policy.LastError().empty());
    EXPECT_TRUE(policy.ApplyFramePacingInterval(kPacing, bus));
    EXPECT_TRUE(policy.LastError().empty());
    EXPECT_FALSE(policy.ApplyFramePacingDeadline(0, bus));
    EXPECT_TRUE(policy.ApplyNativeTimeScaleAtGameStateUpdate(kGameState, bus));
    EXPECT_TRUE(policy.LastError().empty());
}

}  // namespace
}  // namespace TavroNativeGame
