/*
 * Runs the rain adapter against a fake guest and follows one frame through its phases. At the
 * weather call site the adapter may first send the guest through surface probes that return to
 * that same site, then sets the particle count byte and makes the weather call itself. During that
 * call it decides at the particle routine whether a streak or splash is kept, moved or dropped,
 * and the block after the call puts the count byte back. Execute returns true when the adapter has
 * chosen the next pc and false when the title's own block should run.
 */
#include "tavro_native/hooks/topscreen_rain_adapter.h"

#include <bit>
#include <limits>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "tavro_test/guest_hook_memory.h"
#include "tavro_test/scripted_guest_dispatcher.h"

namespace TavroNativeGame {
namespace {

using tavro_test::DistinctGuestState;
using tavro_test::GuestHookMemory;
using tavro_test::ScriptedGuestDispatcher;
using End = ScriptedGuestDispatcher::End;
using State = tavro::recomp::a32::GuestState;
using Result = tavro::recomp::a32::ExecutionResult;

constexpr std::uint32_t kPlay = GuestHookMemory::kHeapBase + 0x1000;
constexpr std::uint32_t kGate = GuestHookMemory::kHeapBase + 0x100;
constexpr std::uint32_t kCapacityA = GuestHookMemory::kHeapBase + 0x400;
constexpr std::uint32_t kMatrix = GuestHookMemory::kHeapBase + 0x9800;
// Leaves room above for the stack word at sp + 0x1EC, and below for the probe scratch area and the
// deeper frames used for particles.
constexpr std::uint32_t kRainSp = GuestHookMemory::kStackTop - 0x1000;
constexpr std::uint32_t kSite = 0x2E2CC0;
// The weather call's return address: reaching it ends the frame.
constexpr std::uint32_t kAfter = 0x2E2CD0;
constexpr std::uint32_t kWeather = 0x463544;

// s1 is stored in guest memory as raw bits, so a NaN pattern survives unchanged. after carries the
// flag bits expected on top of the preset status registers.
struct VcmpRow {
    std::uint32_t s0;
    std::uint32_t s1;
    std::uint32_t after;
};
constexpr VcmpRow kVcmpRows[] = {
#include "../../fixtures/object_bank/vcmp_flags.inc"
};

class RainAdapterTest : public ::testing::Test {
protected:
    RainAdapterTest() : rain(guest.Memory()), dispatcher(guest) {
        guest.Put32(kPlay + 0xA98, 0xC0111DE);
        guest.Put32(kPlay + 0x5BF4, 1);
        // The title's own particle count, which scaling starts from and the end of the frame must
        // bring back.
        guest.Put8(kPlay + 0x326F, 40);
        guest.Put32(kPlay + 0xA54, kGate);
        guest.Put16(kGate + 0x194, 0x0000);
        guest.PutFloat(kPlay + 0x7F44, 1.0f);
        // Puts the eye at height 100 and, with the next two lines, the point looked at level with
        // it and 100 further along z. The spread test relies on this direction.
        guest.PutFloat(kPlay + 0x1B8 + 4, 100.0f);
        guest.PutFloat(kPlay + 0x1C4 + 4, 100.0f);
        guest.PutFloat(kPlay + 0x1C4 + 8, 100.0f);
        // The weather call's third argument comes from the stack; this value has to turn up in r2.
        guest.Put32(kRainSp + 0x1EC, 0x5EED);
        for (std::uint32_t pc : {kSite, kAfter}) dispatcher.AddHookPc(pc);
    }

    State Entry() {
        State state = DistinctGuestState(kSite, kRainSp);
        // The adapter finds the play state through r4 at the call site.
        state.r[4] = kPlay;
        return state;
    }

    ScriptedGuestDispatcher::Outcome Play(const State& entry) {
        return dispatcher.Play(entry, [this](auto& state, auto* result, auto* blocks) {
            return rain.Execute(state.r[15], state, result, blocks);
        });
    }

    GuestHookMemory guest;
    TopScreenRainAdapter rain;
    ScriptedGuestDispatcher dispatcher;
};

TEST_F(RainAdapterTest, TablesAndTheDefaultConfigLeaveTheTitleAlone) {
    ASSERT_EQ(TopScreenRainAdapter::HookPcs().size(), 4u);
    ASSERT_EQ(TopScreenRainAdapter::ResumePcs().size(), 7u);
    ASSERT_EQ(TopScreenRainAdapter::NativeCallPcs().size(), 3u);
    EXPECT_EQ(TopScreenRainAdapter::NativeCallPcs()[2], kWeather);
    EXPECT_EQ(rain.Config(), kTopScreenRainDefaultConfig);
    EXPECT_EQ(rain.RandomState(), kTopScreenRainSeed);
    // With the default config no hook is wanted, and a direct Execute must still decline without
    // writing guest memory.
    for (std::uint32_t pc : TopScreenRainAdapter::HookPcs()) EXPECT_FALSE(rain.ShouldObserve(pc)) << std::hex << pc;
    State state = Entry();
    const auto snapshot = guest.Capture();
    Result result{};
    std::uint32_t blocks = 0;
    EXPECT_FALSE(rain.Execute(kSite, state, &result, &blocks));
    EXPECT_TRUE(guest.ChangesSince(snapshot).empty());
}

TEST_F(RainAdapterTest, ADensityAloneScalesTheCountAroundTheWeatherCall) {
    guest.Put32(kPlay + 0x3378, kCapacityA);
    // The scaled count is (40 * 150 + 50) / 100 = 60, where the 50 rounds to nearest. A capacity
    // of 200 leaves 60, and one of 50 cuts it to 50.
    for (const std::uint32_t capacity : {200u, 50u}) {
        guest.Put32(kCapacityA + 0x1F8, capacity);
        rain.SetConfig(150u << 16);  // {false, 150}
        ASSERT_TRUE(rain.ShouldObserve(kSite));
        const auto expected = static_cast<std::uint8_t>(std::min<std::uint32_t>(capacity, (40 * 150 + 50) / 100));
        // The weather call is the adapter's own block: it names the call site, not a continuation.
        State state = Entry();
        Result result{};
        std::uint32_t blocks = 0;
        ASSERT_TRUE(rain.Execute(kSite, state, &result, &blocks));
        EXPECT_EQ(state.r[15], kWeather);
        EXPECT_EQ(result.pc, kWeather);
        EXPECT_EQ(result.detail, kSite);
        EXPECT_EQ(blocks, 1u);
        EXPECT_EQ(state.r[0], kPlay);
        EXPECT_EQ(state.r[1], kPlay + 0x188);
        EXPECT_EQ(state.r[2], 0x5EEDu);
        EXPECT_EQ(state.r[13], kRainSp);
        EXPECT_EQ(state.r[14], kAfter);
        EXPECT_EQ(guest.Get8(kPlay + 0x326F), expected) << capacity;
        // The observed addresses change with the phase: during a frame the block after the call is
        // wanted and the call site is not, until the frame has ended.
        EXPECT_TRUE(rain.ShouldObserve(kAfter));
        EXPECT_FALSE(rain.ShouldObserve(kSite));
        // r4 is not set to the play state here, so the byte can be restored only from what the
        // adapter kept since the call site.
        State after = DistinctGuestState(kAfter, kRainSp);
        EXPECT_FALSE(rain.Execute(kAfter, after, &result, &blocks));
        EXPECT_EQ(guest.Get8(kPlay + 0x326F), 40);  // restored at the block after the call
        EXPECT_EQ(rain.lastCount, expected);
        EXPECT_EQ(rain.lastNativeCount, 40);
        EXPECT_EQ(rain.queries, 0u);
        EXPECT_FALSE(rain.BetweenPhases());
    }
    EXPECT_EQ(rain.draws, 2u);
    EXPECT_EQ(rain.surfaceDraws, 0u);
}

class RainAdapter3dTest : public RainAdapterTest {
protected:
    // Starts the frame with 3D rain and lets every probe return no surface; ends inside the weather call.
    ScriptedGuestDispatcher::Outcome RunToWeather() {
        // The low bit turns 3D rain on and the upper half holds the density in percent, where 0 is
        // taken as 100.
        rain.SetConfig(1);  // {true, 100}
        // Stops the run on entry to the weather routine, so a test can act as the title's particle
        // code in the middle of a frame.
        dispatcher.AddResumePc(kWeather);
        return Play(Entry());
    }

    // Writes a 3x4 matrix by rows, identity plus a translation, so x, y and z lie at byte offsets
    // 12, 28 and 44. The returned words allow a bit-exact comparison later.
    std::array<std::uint32_t, 12> PutMatrix(float x, float y, float z) {
        const std::array<float, 12> values = {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z};
        std::array<std::uint32_t, 12> words{};
        for (std::uint32_t i = 0; i < 12; ++i) {
            words[i] = std::bit_cast<std::uint32_t>(values[i]);
            guest.Put32(kMatrix + 4 * i, words[i]);
        }
        return words;
    }

    void ExpectMatrix(const std::array<std::uint32_t, 12>& words) {
        for (std::uint32_t i = 0; i < 12; ++i) EXPECT_EQ(guest.Get32(kMatrix + 4 * i), words[i]) << i;
    }
};

TEST_F(RainAdapter3dTest, FourQueriesReturnToTheCallSiteEightTimesBeforeTheWeatherCall) {
    const auto outcome = RunToWeather();
    ASSERT_EQ(outcome.end, End::Resumed);
    ASSERT_EQ(outcome.calls.size(), 8u);
    // A query takes two routine calls in turn, so four queries make eight calls, all returning to
    // the call site.
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(outcome.calls[i].routine, i % 2 == 0 ? 0x358410u : 0x35E8A0u) << i;
        EXPECT_EQ(outcome.calls[i].lr, kSite) << i;
    }
    // Rounds sp down to a multiple of 8 and takes 64 bytes below it. The probe runs with sp at the
    // bottom of that block, so its own pushes land beneath the buffers at + 0xC and + 0x14.
    const std::uint32_t scratch = ((kRainSp & ~7u) - 64);
    EXPECT_EQ(outcome.calls[0].r[0], kPlay + 0xA98);
    EXPECT_EQ(outcome.calls[0].r[1], scratch + 0xC);
    EXPECT_EQ(outcome.calls[0].r[3], scratch);
    EXPECT_EQ(outcome.calls[0].sp, scratch);
    EXPECT_EQ(outcome.calls[1].r[0], kPlay);
    EXPECT_EQ(outcome.calls[1].r[2], scratch + 0x14);
    EXPECT_EQ(outcome.state.r[15], kWeather);
    EXPECT_EQ(outcome.state.r[13], kRainSp);
    EXPECT_EQ(outcome.state.r[14], kAfter);
    EXPECT_EQ(rain.queries, 4u);
    EXPECT_EQ(rain.surfaceDraws, 1u);
    EXPECT_TRUE(rain.ShouldObserve(0x371F1C));
    EXPECT_TRUE(rain.ShouldObserve(0x463ADC));
}

TEST_F(RainAdapter3dTest, ParticlesAreDroppedKeptOrPassedByTheirCaller) {
    ASSERT_EQ(RunToWeather().end, End::Resumed);
    Result result{};
    std::uint32_t blocks = 0;

    // A splash where no surface is known is dropped: the matrix stays, the caller continues.
    const auto splashWords = PutMatrix(20.0f, 0.0f, 60.0f);
    State splash = DistinctGuestState(0x371F1C, kRainSp - 0x80);
    splash.r[2] = kMatrix;
    // The return address tells the particles apart: 0x463CB4 marks a splash and 0x4638C8 a streak.
    splash.r[14] = 0x463CB4;
    ASSERT_TRUE(rain.Execute(0x371F1C, splash, &result, &blocks));
    EXPECT_EQ(splash.r[15], 0x463CB4u);
    EXPECT_EQ(result.pc, 0x463CB4u);
    EXPECT_EQ(result.detail, 0x371F1Cu);
    EXPECT_EQ(blocks, 1u);
    ExpectMatrix(splashWords);
    EXPECT_EQ(rain.splashesDropped, 1u);

    // A streak in the open is kept and emitted by the title's routine.
    const auto streakWords = PutMatrix(20.0f, 50.0f, 60.0f);
    State streak = splash;
    streak.r[14] = 0x4638C8;
    // The copied state already went to its caller when the splash was dropped, so its pc has to be
    // set to the routine again.
    streak.r[15] = 0x371F1C;
    EXPECT_FALSE(rain.Execute(0x371F1C, streak, &result, &blocks));
    ExpectMatrix(streakWords);
    EXPECT_EQ(rain.streaksKept, 1u);

    // Any other caller passes untouched.
    State other = splash;
    other.r[14] = 0x400000;
    other.r[15] = 0x371F1C;
    const State before = other;
    EXPECT_FALSE(rain.Execute(0x371F1C, other, &result, &blocks));
    ScriptedGuestDispatcher::ExpectSameRegisters(before, other);
    // Still one splash and one streak: the foreign caller was not counted.
    EXPECT_EQ(rain.streaksKept + rain.streaksDropped + rain.splashesKept + rain.splashesDropped, 2u);

    // The block after the weather call restores the byte and ends the frame.
    guest.Put8(kPlay + 0x326F, 99);
    State after = DistinctGuestState(kAfter, kRainSp);
    EXPECT_FALSE(rain.Execute(kAfter, after, &result, &blocks));
    EXPECT_EQ(guest.Get8(kPlay + 0x326F), 40);
    EXPECT_FALSE(rain.BetweenPhases());
}

TEST_F(RainAdapter3dTest, TheSplashGateSetsTheFlagsOfTheTitlesVcmp) {
    ASSERT_EQ(RunToWeather().end, End::Resumed);
    for (const VcmpRow& row : kVcmpRows) {
        guest.Put32(kMatrix + 0x34, row.s1);
        State state = DistinctGuestState(0x463ADC, kRainSp);
        state.r[4] = kMatrix;
        // Starts with the condition flags clear and other bits set in both status registers. The
        // result must add the comparison flags and keep those other bits.
        state.cpsr = 0x000001D3;
        state.fpscr = 0x03000000;
        Result result{};
        std::uint32_t blocks = 0;
        ASSERT_TRUE(rain.Execute(0x463ADC, state, &result, &blocks));
        EXPECT_EQ(state.cpsr, 0x000001D3u | row.after) << std::hex << row.s1;
        EXPECT_EQ(state.fpscr, 0x03000000u | row.after) << std::hex << row.s1;
        EXPECT_EQ(state.vfp[0], 0xF149F2CAu);
        EXPECT_EQ(state.vfp[1], row.s1);
        // Bit 29 is the carry flag. After a VCMP it is clear only for less than; equal, greater
        // and unordered set it, so a NaN takes the 0x463CDC branch as well.
        const bool carry = (row.after & (1u << 29)) != 0;
        EXPECT_EQ(state.r[15], carry ? 0x463CDCu : 0x463AF0u) << std::hex << row.s1;
    }
}

TEST_F(RainAdapter3dTest, ANonFiniteProbeHeightEndsTheRunWithTheFramesRegisters) {
    rain.SetConfig(1);
    const State entry = Entry();
    State state = entry;
    Result result{};
    std::uint32_t blocks = 0;
    ASSERT_TRUE(rain.Execute(kSite, state, &result, &blocks));  // floor probe
    state.r[15] = kSite;
    ASSERT_TRUE(rain.Execute(kSite, state, &result, &blocks));  // second probe
    ASSERT_EQ(state.r[15], 0x35E8A0u);
    // r2 is where the second routine would store its height. The NaN goes there, and r0 = 1
    // reports a surface, so the height is really looked at.
    guest.Put32(state.r[2], 0x7FC00000);
    state.r[0] = 1;
    state.r[15] = kSite;
    try {
        rain.Execute(kSite, state, &result, &blocks);
        ADD_FAILURE() << "a NaN height was accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "rain query result was rejected");
    }
    // The failure comes after one finished probe and during another, yet the registers must be
    // those the title had at the call site.
    ScriptedGuestDispatcher::ExpectSameRegisters(entry, state);

    // A probe returning with another stack pointer is refused too.
    rain.Reset();
    State again = entry;
    ASSERT_TRUE(rain.Execute(kSite, again, &result, &blocks));
    again.r[13] += 8;
    again.r[15] = kSite;
    EXPECT_THROW(rain.Execute(kSite, again, &result, &blocks), std::runtime_error);
}

TEST_F(RainAdapter3dTest, ResetDropsTheFrameWithoutRewritingTheByte) {
    ASSERT_EQ(RunToWeather().end, End::Resumed);
    ASSERT_TRUE(rain.BetweenPhases());
    // 77 must stay: Reset forgets the saved count and does not write it back, unlike the normal
    // end of a frame. The random state returns to the seed, while the draw counter keeps its 1.
    guest.Put8(kPlay + 0x326F, 77);
    rain.Reset();
    EXPECT_FALSE(rain.BetweenPhases());
    EXPECT_EQ(guest.Get8(kPlay + 0x326F), 77);
    EXPECT_EQ(rain.RandomState(), kTopScreenRainSeed);
    EXPECT_EQ(rain.lastCount, 0);
    EXPECT_EQ(rain.draws, 1u);
    EXPECT_FALSE(rain.ShouldObserve(0x371F1C));
}

TEST_F(RainAdapter3dTest, ADensityAboveOneSpreadsParticlesOnlyInAValidScene) {
    for (const bool valid : {true, false}) {
        rain.Reset();
        rain.SetConfig(150u << 16);
        // A zero here makes the scene invalid. A particle is then not spread but dropped, with
        // control going straight to its caller.
        guest.PutFloat(kPlay + 0x7F44, valid ? 1.0f : 0.0f);
        dispatcher.AddResumePc(kWeather);
        ASSERT_EQ(Play(Entry()).end, End::Resumed);
        ASSERT_TRUE(rain.ShouldObserve(0x371F1C));
        // The splash gate belongs to 3D rain, which this config leaves off, while the particle
        // routine is watched for the density alone.
        EXPECT_FALSE(rain.ShouldObserve(0x463ADC));
        const auto words = PutMatrix(100.0f, 50.0f, 100.0f);
        State streak = DistinctGuestState(0x371F1C, kRainSp - 0x80);
        streak.r[2] = kMatrix;
        streak.r[14] = 0x4638C8;
        Result result{};
        std::uint32_t blocks = 0;
        const bool taken = rain.Execute(0x371F1C, streak, &result, &blocks);
        EXPECT_EQ(taken, !valid);
        if (valid) {
            // Spread by 1.5 around the point 50 units ahead of the eye, (0, 50).
            EXPECT_FLOAT_EQ(guest.GetFloat(kMatrix + 12), 150.0f);
            EXPECT_FLOAT_EQ(guest.GetFloat(kMatrix + 28), 50.0f);
            EXPECT_FLOAT_EQ(guest.GetFloat(kMatrix + 44), 125.0f);
            EXPECT_EQ(guest.Get32(kMatrix), words[0]);
        } else {
            ExpectMatrix(words);
            EXPECT_EQ(streak.r[15], 0x4638C8u);
        }
        // Ends the frame so that the next pass can start at the call site again.
        State after = DistinctGuestState(kAfter, kRainSp);
        EXPECT_FALSE(rain.Execute(kAfter, after, &result, &blocks));
    }
}

TEST_F(RainAdapterTest, AddressesPastTheAddressSpaceAreRefused) {
    rain.SetConfig(1);
    State state = Entry();
    // The sum is 0x100000298, which would wrap to 0x298 in 32 bits and point at unrelated low
    // memory.
    state.r[4] = 0xFFFFF800;  // + 0xA98 passes 2^32
    Result result{};
    std::uint32_t blocks = 0;
    try {
        rain.Execute(kSite, state, &result, &blocks);
        ADD_FAILURE() << "no overflow";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "rain guest address overflow");
    }
    State lowStack = Entry();
    // Taking 64 bytes below 0x40 would put the scratch area at address 0, so the probe must not
    // start.
    lowStack.r[13] = 0x40;
    EXPECT_THROW(rain.Execute(kSite, lowStack, &result, &blocks), std::runtime_error);
}

}  // namespace
}  // namespace TavroNativeGame
