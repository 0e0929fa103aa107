/*
 * Drives the System page hook through scripted guest calls and checks that two guest words are
 * overridden only while the page itself draws. An armed arrival runs four calls: the guest's own,
 * a viewport call, the page draw and the viewport call again. The first three return to the hook
 * address, where Execute continues with the next step, and after the last one the guest resumes
 * behind the hook. Prepare arms the runtime beforehand and throws once a sequence is running;
 * Reset and Cancel end one early.
 */
#include "tavro_native/hooks/topscreen_system_page_runtime.h"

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

constexpr std::uint32_t kSystemPageHook = 0x30055C;
// One A32 instruction past the hook, since the sequence replaces the call that stands there.
constexpr std::uint32_t kResume = 0x300560;
// Leaves 0x80 bytes of caller stack above, which the armed test checks for stray writes.
constexpr std::uint32_t kSystemPageSp = GuestHookMemory::kStackTop - 0x80;
constexpr std::uint32_t kSelector = 0x5043F4;
constexpr std::uint32_t kTouch = 0x50AF68;

class SystemPageTest : public ::testing::Test {
protected:
    SystemPageTest() : runtime(guest.Memory()), dispatcher(guest) {
        // 6 and 13 differ from the 1 and 0 written during suppression, so a missed restore cannot
        // go unnoticed.
        guest.Put32(kSelector, 6);
        guest.Put32(kTouch, 13);
        dispatcher.AddHookPc(kSystemPageHook);
        dispatcher.AddResumePc(kResume);
    }

    ScriptedGuestDispatcher::Outcome Play(const tavro::recomp::a32::GuestState& entry) {
        return dispatcher.Play(entry, [this](auto& state, auto* result, auto* blocks) {
            return runtime.Execute(state, result, blocks);
        });
    }

    // Declared first because the runtime and the dispatcher are constructed from it.
    GuestHookMemory guest;
    TopScreenSystemPageRuntime runtime;
    ScriptedGuestDispatcher dispatcher;
};

TEST_F(SystemPageTest, UnarmedArrivalDeclinesAndChangesNothing) {
    const auto before = guest.Capture();
    const auto entry = DistinctGuestState(kSystemPageHook, kSystemPageSp);
    const auto outcome = Play(entry);
    EXPECT_EQ(outcome.end, End::TitleBlockRuns);
    EXPECT_TRUE(outcome.calls.empty());
    ScriptedGuestDispatcher::ExpectSameRegisters(entry, outcome.state);
    // An empty list allows no memory change at all.
    guest.ExpectChangesWithin(before, {});
    EXPECT_EQ(runtime.Step(), 0);
}

TEST_F(SystemPageTest, ArmedArrivalWrapsThePageDrawInChildSuppression) {
    runtime.Prepare(false);
    // Preparing again before the hook is reached is allowed, and the last value counts.
    runtime.Prepare(true);
    const auto before = guest.Capture();
    const auto entry = DistinctGuestState(kSystemPageHook, kSystemPageSp);
    dispatcher.ScriptReturn(0x4228D4, {0xABCD});
    dispatcher.OnCall([this](const ScriptedGuestDispatcher::Call& call, std::size_t index) {
        // Calls are counted from 0, so index 2 is the page draw. Both viewport calls must already
        // see the guest's own values.
        const bool suppressed = index == 2;
        EXPECT_EQ(runtime.Suppressing(), suppressed) << index;
        EXPECT_EQ(guest.Get32(kSelector), suppressed ? 1u : 6u) << index;
        EXPECT_EQ(guest.Get32(kTouch), suppressed ? 0u : 13u) << index;
        if (suppressed) {
            // The refused Prepare must also leave the sequence intact: the fourth call and the
            // restore still have to follow.
            EXPECT_THROW(runtime.Prepare(true), std::runtime_error);
        }
        (void)call;
    });
    const auto outcome = Play(entry);
    ASSERT_EQ(outcome.end, End::Resumed);
    ASSERT_EQ(outcome.calls.size(), 4u);
    // The guest's own call, with its registers exactly as they were.
    const auto& own = outcome.calls[0];
    EXPECT_EQ(own.routine, 0x4228D4u);
    EXPECT_EQ(own.sp, kSystemPageSp);
    // The return address is the hook itself, not the resume address, which is what brings control
    // back for the next step.
    EXPECT_EQ(own.lr, kSystemPageHook);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(own.r[i], entry.r[i]);
    for (std::size_t i : {1u, 3u}) {
        const auto& viewport = outcome.calls[i];
        EXPECT_EQ(viewport.routine, 0x2FEABCu);
        EXPECT_EQ(viewport.r[0], 0u);
        EXPECT_EQ(viewport.r[1], 0u);
        EXPECT_EQ(viewport.r[2], 480u);
        EXPECT_EQ(viewport.r[3], 400u);
        EXPECT_EQ(viewport.sp, kSystemPageSp - 32);
        EXPECT_EQ(viewport.lr, kSystemPageHook);
    }
    const auto& page = outcome.calls[2];
    EXPECT_EQ(page.routine, 0x41EC50u);
    // The page gets the value returned by the guest's own call. The viewport arguments loaded in
    // between must not leak into r0 or r1.
    EXPECT_EQ(page.r[0], 0xABCDu);
    EXPECT_EQ(page.r[1], entry.r[1]);
    EXPECT_EQ(page.sp, kSystemPageSp - 32);
    // Resumed after the hooked call with the registers 0x4228D4 returned.
    auto expected = entry;
    expected.r[0] = 0xABCD;
    expected.r[14] = kResume;
    expected.r[15] = kResume;
    ScriptedGuestDispatcher::ExpectSameRegisters(expected, outcome.state);
    EXPECT_EQ(outcome.lastResult.pc, kResume);
    EXPECT_EQ(outcome.lastResult.detail, kSystemPageHook);
    // Selector and touch must be back at 6 and 13 by now.
    guest.ExpectChangesWithin(before, {});
    dispatcher.ExpectStackAboveUntouched(before, kSystemPageSp);
    EXPECT_EQ(runtime.Step(), 0);
    EXPECT_TRUE(runtime.Armed()) << "armed stays as Prepare left it";
}

TEST_F(SystemPageTest, PrepareDuringTheSequenceThrows) {
    runtime.Prepare(true);
    auto state = DistinctGuestState(kSystemPageHook, kSystemPageSp);
    // A single step is enough to put the runtime inside the sequence; from here even disarming is
    // refused.
    ASSERT_TRUE(runtime.Execute(state, nullptr, nullptr));
    for (bool armed : {false, true}) {
        try {
            runtime.Prepare(armed);
            ADD_FAILURE() << "no failure";
        } catch (const std::runtime_error& failure) {
            EXPECT_STREQ(failure.what(), "TopScreen System draw crossed a target boundary");
        }
    }
    runtime.Reset();
    EXPECT_EQ(runtime.Step(), 0);
    EXPECT_FALSE(runtime.Armed());
}

TEST_F(SystemPageTest, CancelEndsTheSuppression) {
    runtime.Prepare(true);
    auto state = DistinctGuestState(kSystemPageHook, kSystemPageSp);
    // Three steps reach the page draw. No dispatcher runs here, so setting the pc back to the hook
    // plays the return from each guest call.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(runtime.Execute(state, nullptr, nullptr));
        state.r[15] = kSystemPageHook;
    }
    ASSERT_TRUE(runtime.Suppressing());
    EXPECT_EQ(guest.Get32(kSelector), 1u);
    runtime.Cancel();
    EXPECT_EQ(guest.Get32(kSelector), 6u);
    EXPECT_EQ(guest.Get32(kTouch), 13u);
    EXPECT_EQ(runtime.Step(), 0);
    EXPECT_FALSE(runtime.Armed());
}

TEST_F(SystemPageTest, BadCallerStackThrows) {
    runtime.Prepare(true);
    // 8 minus the 32-byte frame would wrap around zero; 0x200 survives the subtraction and must be
    // refused all the same.
    for (std::uint32_t sp : {8u, 0x200u}) {
        auto state = DistinctGuestState(kSystemPageHook, sp);
        try {
            (void)runtime.Execute(state, nullptr, nullptr);
            ADD_FAILURE() << "no failure";
        } catch (const std::runtime_error& failure) {
            EXPECT_STREQ(failure.what(), "TopScreen System has no valid caller stack");
        }
        // The refusal comes before the first step. The runtime also stays armed, otherwise the
        // second stack value would be declined and not throw.
        EXPECT_EQ(runtime.Step(), 0);
    }
}

TEST(SystemPageFailure, SuppressionThatCannotBeginCancelsAndThrows) {
    // The selector word lies on a read-only page of this title.
    NativeA32Memory memory;
    std::string error;
    // The three data regions join without a gap: 0x4C0000 + 0x44000 = 0x504000, then one page,
    // then 0x505000. Only the page holding the selector is read-only, so the touch word at
    // 0x50AF68 could still be written.
    ASSERT_TRUE(memory.MapRegion({"data_low", 0x4C0000, 0x44000, true, false, {}}, &error)) << error;
    ASSERT_TRUE(memory.MapRegion({"data_selector", 0x504000, 0x1000, false, false, {}}, &error)) << error;
    ASSERT_TRUE(memory.MapRegion({"data_high", 0x505000, 0xCB000, true, false, {}}, &error)) << error;
    ASSERT_TRUE(memory.MapRegion({"stack", GuestHookMemory::kStackBase, GuestHookMemory::kStackSize, true, false, {}},
                                 &error))
        << error;
    TopScreenSystemPageRuntime runtime(memory);
    runtime.Prepare(true);
    auto state = DistinctGuestState(kSystemPageHook, kSystemPageSp);
    ASSERT_TRUE(runtime.Execute(state, nullptr, nullptr));  // the guest's own call
    state.r[0] = 0x99;
    state.r[15] = kSystemPageHook;
    // Taken before the viewport step loads its arguments and lowers sp. After the failure the
    // guest must see what its own call returned, with lr pointing behind the hook.
    auto saved = state;
    saved.r[14] = kResume;
    ASSERT_TRUE(runtime.Execute(state, nullptr, nullptr));  // the first viewport
    state.r[15] = kSystemPageHook;
    try {
        (void)runtime.Execute(state, nullptr, nullptr);
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "TopScreen System cannot prepare its draw state");
    }
    ScriptedGuestDispatcher::ExpectSameRegisters(saved, state);
    EXPECT_EQ(runtime.Step(), 0);
    EXPECT_FALSE(runtime.Armed());
    EXPECT_FALSE(runtime.Suppressing());
}

}  // namespace
}  // namespace TavroNativeGame
