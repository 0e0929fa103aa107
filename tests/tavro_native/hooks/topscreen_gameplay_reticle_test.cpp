/*
 * Tests the aiming reticle hook, which samples the player's aim on every visit and casts a ray
 * through a guest routine once the aim has held still. A hit sets the reticle's distance factor
 * and scale in guest memory and may tint the target through two further guest calls; a miss leaves
 * the title's block to run with its registers intact. Samples build on one another through
 * counters in the runtime, so most tests first settle the aim and then look at the fifth sample.
 */
#include <bit>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "tavro_native/hooks/topscreen_gameplay_runtime.h"
#include "tavro_test/guest_hook_memory.h"
#include "tavro_test/scripted_guest_dispatcher.h"

namespace TavroNativeGame {
namespace {

using tavro_test::DistinctGuestState;
using tavro_test::GuestHookMemory;
using tavro_test::ScriptedGuestDispatcher;
using End = ScriptedGuestDispatcher::End;

constexpr std::uint32_t kReticleSp = GuestHookMemory::kStackTop - 0x100;
constexpr std::uint32_t kReticlePlay = GuestHookMemory::kHeapBase + 0x8000;
constexpr std::uint32_t kReticlePlayer = GuestHookMemory::kHeapBase + 0x1000;
constexpr std::uint32_t kView = GuestHookMemory::kHeapBase + 0x1C000;
constexpr std::uint32_t kTarget = GuestHookMemory::kHeapBase + 0x1D000;
constexpr std::uint32_t kRecord = GuestHookMemory::kHeapBase + 0x1D100;
constexpr std::uint32_t kColours = GuestHookMemory::kHeapBase + 0x1D200;
constexpr std::uint32_t kListEntry = GuestHookMemory::kHeapBase + 0x1D400;
constexpr std::uint32_t kHook = 0x47B144;

class ReticleTest : public ::testing::Test {
protected:
    ReticleTest() : runtime(guest.Memory(), {}), dispatcher(guest) {
        TopScreenUiConfig config;
        config.quick_put_away = config.landing_roll_fix = config.roll_dash = false;
        config.aiming_reticle = true;
        runtime.SetConfig(config);
        dispatcher.AddHookPc(kHook);
        // The hook reaches the player and the view through these pointers. The values below form
        // one valid aim; the tests break or move single fields of it.
        guest.Put32(0x5043E0, kReticlePlay);
        guest.Put8(kReticlePlay + 0x100, 3);
        guest.Put8(kReticlePlay + 0x101, 2);
        guest.Put32(kReticlePlay + 0x20AC, kReticlePlayer);
        guest.Put8(kReticlePlayer + 0x1A9, 8);
        guest.Put32(kReticlePlayer + 0x1224, kView);
        guest.Put16(kView, 22);
        guest.Put16(kView + 0x36, 0x4000);
        guest.Put16(kReticlePlayer + 0x4A, 0x4000);
        guest.Put16(kReticlePlayer + 0x48, 0x82);
        // Sine table: entry k holds {sin, cos, sin step, cos step} for the angle k * 256.
        for (std::uint32_t k = 0; k < 256; ++k) {
            // The entries are straight lines, not real sines, and the values are exact in binary,
            // so interpolated results can be compared with no tolerance.
            guest.PutFloat(0x4DF42C + 16 * k, static_cast<float>(k) / 256.0f);
            guest.PutFloat(0x4DF42C + 16 * k + 4, 1.0f - static_cast<float>(k) / 256.0f);
            guest.PutFloat(0x4DF42C + 16 * k + 8, 0.5f);
            guest.PutFloat(0x4DF42C + 16 * k + 12, -0.25f);
        }
        hit = {350.0f, 0.0f, 0.0f};
        // Plays the part of the ray cast: the hit point is written to the buffer the hook passed
        // in r3. Whether it counts as a hit is decided separately by the scripted return value.
        dispatcher.OnCall([this](const auto& call, std::size_t) {
            if (call.routine != 0x369F9C) return;
            for (std::uint32_t i = 0; i < 3; ++i) guest.PutFloat(call.r[3] + 4 * i, hit[i]);
        });
    }

    ScriptedGuestDispatcher::Outcome Sample(std::uint32_t sp = kReticleSp) {
        return dispatcher.Play(DistinctGuestState(kHook, sp), [this](auto& state, auto* result, auto* blocks) {
            return runtime.Execute(kHook, state, result, blocks);
        });
    }

    // Declining samples of a new steady aim: the one that sees it and three more.
    void Settle(std::uint32_t sp = kReticleSp, int samples = 4) {
        for (int i = 0; i < samples; ++i) ASSERT_TRUE(Sample(sp).calls.empty()) << i;
    }

    GuestHookMemory guest;
    TopScreenGameplayRuntime runtime;
    ScriptedGuestDispatcher dispatcher;
    std::array<float, 3> hit{};
};

TEST_F(ReticleTest, FifthSteadySampleCasts) {
    // Four samples pass without a guest call; the fifth is the first allowed to cast.
    Settle();
    dispatcher.ScriptReturn(0x369F9C, {0});
    const auto entry = DistinctGuestState(kHook, kReticleSp);
    const auto outcome = Sample();
    ASSERT_EQ(outcome.calls.size(), 1u);
    const auto& cast = outcome.calls[0];
    // The frame starts from the caller's sp rounded down to 8 bytes and is 0x220 bytes deep. The
    // buffers checked below lie inside it, for example r3 at 0x220 - 0x98 = 0x188 above the call's
    // sp.
    const std::uint32_t e = kReticleSp & ~7u;
    EXPECT_EQ(cast.routine, 0x369F9Cu);
    EXPECT_EQ(cast.r[0], kReticlePlay + 0xA98);
    EXPECT_EQ(cast.r[1], e - 0x198);
    EXPECT_EQ(cast.r[2], e - 0x118);
    EXPECT_EQ(cast.r[3], e - 0x98);
    EXPECT_EQ(cast.sp, e - 0x220);
    EXPECT_EQ(cast.stack0, e - 0x1DC);
    EXPECT_EQ(guest.Get32(e - 0x220 + 0x14), e - 0x1D8);
    ASSERT_EQ(outcome.end, End::TitleBlockRuns) << "a miss declines";
    ScriptedGuestDispatcher::ExpectSameRegisters(entry, outcome.state);
    EXPECT_EQ(runtime.reticleCasts, 1u);
    EXPECT_EQ(runtime.reticleHits, 0u);
}

TEST_F(ReticleTest, YawChangeOrAGapRestartsTheCount) {
    Settle();
    guest.Put16(kView + 0x36, 0x4300);  // 0x300 away: this sample restarts the count
    EXPECT_TRUE(Sample().calls.empty());
    // The restarting sample counts as the first of four, so three more decline before the cast.
    Settle(kReticleSp, 3);
    EXPECT_EQ(Sample().calls.size(), 1u);
    EXPECT_EQ(Sample().calls.size(), 1u) << "a steady aim keeps casting";

    // A single sample without the item throws away the whole count, and a full four declining
    // samples are needed again.
    guest.Put8(kReticlePlayer + 0x1A9, 0);  // one sample without an aiming item
    EXPECT_TRUE(Sample().calls.empty());
    guest.Put8(kReticlePlayer + 0x1A9, 8);
    Settle();
    EXPECT_EQ(Sample().calls.size(), 1u);
}

TEST_F(ReticleTest, CallerStackBoundary) {
    // Mapping page 0 makes the low stack addresses usable, so the exception comes from the check
    // on sp and not from unmapped memory.
    NativeA32MemoryRegionConfig low;
    low.name = "low";
    low.base = 0;
    low.size = 0x1000;
    low.writable = true;
    std::string error;
    ASSERT_TRUE(guest.Memory().MapRegion(low, &error)) << error;
    // An sp that is too low does no harm while samples decline; it matters only at the one that
    // casts.
    Settle(0x21F);
    try {
        // 0x21F rounds down to 0x218, which is less than the 0x220 bytes the frame needs. 0x220 is
        // the smallest value that fits and gives the call an sp of 0.
        Sample(0x21F);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "TopScreen aiming reticle has no caller stack");
    }
    runtime.Reset();  // the count starts again; the view and frame still follow on
    // Three declining samples are enough here because the first one after the reset already
    // matches the previous aim.
    Settle(0x220, 3);
    const auto outcome = Sample(0x220);
    ASSERT_EQ(outcome.calls.size(), 1u);
    EXPECT_EQ(outcome.calls[0].sp, 0u);
}

// The factor is distance / 700 held between 0.25 and 3, and the scale is the factor capped at 1.6.
// So 350 gives 0.5 for both, 2000 gives 2.857 and 1.6, 2500 would be 3.57 and is cut to 3, and 100
// would be 0.14 and is raised to 0.25.
TEST_F(ReticleTest, HitDistanceSetsTheFactorAndScale) {
    struct Case {
        float distance;
        float factor;
        float scale;
    };
    Settle();
    for (const Case c : {Case{350, 0.5f, 0.5f}, Case{2000, 2.857f, 1.6f}, Case{2500, 3.0f, 1.6f}, Case{100, 0.25f, 0.25f}}) {
        SCOPED_TRACE(c.distance);
        hit = {0.0f, 0.0f, c.distance};
        dispatcher.ScriptReturn(0x369F9C, {1});
        const auto outcome = Sample();
        ASSERT_EQ(outcome.calls.size(), 1u);
        EXPECT_NEAR(guest.GetFloat(kReticlePlay + 0x2224), c.factor, 1e-3);
        EXPECT_NEAR(runtime.reticleScale, c.scale, 1e-6);
        EXPECT_EQ(guest.GetFloat(kReticlePlay + 0x210C), c.distance);
        EXPECT_EQ(guest.GetFloat(kReticlePlay + 0x213C), 120.0f);
        EXPECT_EQ(guest.Get16(kReticlePlay + 0x2144), 375u);
        // The second hook is wanted because the scale is not 1.0 in any of these cases.
        EXPECT_TRUE(runtime.ShouldObserve(0x47B814));
    }
    EXPECT_EQ(guest.Get8(kReticlePlay + 0x2149), 8u);
}

TEST_F(ReticleTest, TargetIsTintedOnceThroughBothLists) {
    guest.Put32(kReticlePlay + 0x2218, kTarget);
    guest.Put32(kRecord, kColours);
    guest.Put32(kReticlePlay + 0x21E0 + 4 * 2, kListEntry);  // second list, element 2: visit 5
    guest.Put32(kListEntry + 0xC, 0xC0C0);
    dispatcher.ScriptReturn(0x372F0C, {kRecord});
    // Two hits, one for each of the two casting samples in this test.
    dispatcher.ScriptReturn(0x369F9C, {1, 1});
    Settle();
    const auto entry = DistinctGuestState(kHook, kReticleSp);
    const auto outcome = Sample();
    ASSERT_EQ(outcome.end, End::TitleBlockRuns);
    // The cast, the lookup at 0x372F0C, and one call at 0x372D94 for the single list slot that was
    // filled.
    ASSERT_EQ(outcome.calls.size(), 3u);
    EXPECT_EQ(outcome.calls[1].routine, 0x372F0Cu);
    EXPECT_EQ(outcome.calls[1].r[0], kTarget);
    EXPECT_EQ(outcome.calls[1].r[1], 41u);
    EXPECT_EQ(outcome.calls[2].routine, 0x372D94u);
    EXPECT_EQ(outcome.calls[2].r[0], 0xC0C0u);
    EXPECT_EQ(outcome.calls[2].r[1], kRecord);
    // The calls after the cast run on the guest's own sp; the 0x220-byte frame is gone by then.
    EXPECT_EQ(outcome.calls[2].sp, kReticleSp);
    ScriptedGuestDispatcher::ExpectSameRegisters(entry, outcome.state);
    EXPECT_EQ(guest.GetFloat(kColours + 0x6C), 1.0f);
    EXPECT_EQ(guest.GetFloat(kColours + 0x10C), 0.05f);
    EXPECT_EQ(guest.Get32(kReticlePlay + 0x221C), 2u);
    EXPECT_EQ(guest.Get8(kReticlePlay + 0x2146), 2u);
    const auto again = Sample();
    EXPECT_EQ(again.calls.size(), 1u) << "a target in state 2 is not queried again";
}

TEST_F(ReticleTest, NativeTrigonometryInterpolatesTheTable) {
    // The high byte 0x40 picks entry 64 and the low byte 0x80 is half a step. The sine is 0.25 +
    // 0.5 * 0.5 = 0.5 and the cosine 0.75 - 0.25 * 0.5 = 0.625.
    EXPECT_EQ(NativeTrigonometry(guest.Memory(), 0x4080, false), 64.0f / 256.0f + 0.25f);
    EXPECT_EQ(NativeTrigonometry(guest.Memory(), 0x4080, true), 1.0f - 64.0f / 256.0f - 0.125f);
    GuestHookMemory empty;
    // No region is mapped here, so the table read fails and must throw instead of returning a
    // number.
    NativeA32Memory bare;
    EXPECT_THROW(NativeTrigonometry(bare, 0, false), std::runtime_error);
}

}  // namespace
}  // namespace TavroNativeGame
