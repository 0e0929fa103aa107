/*
 * Plays pause requests against a fake guest and checks the routine calls, memory words and
 * registers that come out. A request merely records what is wanted; the work starts when Execute
 * runs at the hook address. There the runtime sends the guest into a routine with lr pointing back
 * at the hook, so the next arrival brings that routine's result and the transaction moves one step
 * on. Once Execute declines the block, the title's own code runs with the registers it arrived
 * with. Test, runtime and dispatcher share one guest memory, so a callback can change the title's
 * state while a call is in progress.
 */
#include "tavro_native/hooks/topscreen_pause_transactions.h"

#include <array>
#include <set>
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

constexpr std::uint32_t kPauseHook = 0x41E988;
constexpr std::uint32_t kPlayState = GuestHookMemory::kHeapBase + 0x1000;
// Leaves stack above sp for the untouched check and stack below it for the 32 bytes a transaction
// takes.
constexpr std::uint32_t kPauseSp = GuestHookMemory::kStackTop - 0x100;

// The title's pause with its gates open: play state present in mode 3 variant 2, menu state 2.
class PauseTransactionTest : public ::testing::Test {
protected:
    PauseTransactionTest() : runtime(guest.Memory()), dispatcher(guest) {
        guest.Put32(0x5043E0, kPlayState);
        guest.Put8(kPlayState + 0x100, 3);
        guest.Put8(kPlayState + 0x101, 2);
        guest.Put32(0x50AF68, 2);
        // 0x55 here and 0x77 in the next word differ from the values a transaction writes there
        // (0, and 0 or 1), so a skipped write shows up in the checks.
        guest.Put32(0x50AF90, 0x55);
        guest.Put32(0x5043E8, 0x77);
        dispatcher.AddHookPc(kPauseHook);
    }

    // N calls take N + 1 arrivals: the first comes from the title, the rest from returning
    // routines. SelectSave, the longest run here with five calls, needs six, well under the
    // default of 64.
    ScriptedGuestDispatcher::Outcome Play(const tavro::recomp::a32::GuestState& entry, std::uint32_t arrivals = 64) {
        return dispatcher.Play(entry, [this](auto& state, auto* result, auto* blocks) {
            return runtime.Execute(state, result, blocks);
        }, arrivals);
    }

    // Takes the title's state at the hook as entry, not the state left by the previous call. sp
    // must be 32 below that entry for the first call and the fifth alike, so the stack is lowered
    // once per transaction and not once per call. lr must be the hook itself, or the routine's
    // return would never reach Execute again.
    static void ExpectCall(const ScriptedGuestDispatcher::Call& call, std::uint32_t routine, std::uint32_t r0,
                           std::uint32_t r1, const tavro::recomp::a32::GuestState& entry) {
        EXPECT_EQ(call.routine, routine) << std::hex << routine;
        EXPECT_EQ(call.r[0], r0) << std::hex << routine;
        EXPECT_EQ(call.r[1], r1) << std::hex << routine;
        EXPECT_EQ(call.r[2], entry.r[2]) << "r2 stays as saved";
        EXPECT_EQ(call.r[3], entry.r[3]) << "r3 stays as saved";
        EXPECT_EQ(call.lr, kPauseHook);
        EXPECT_EQ(call.sp, entry.r[13] - 32);
        EXPECT_EQ(call.result.detail, kPauseHook);
    }

    // Must stay ahead of the two members below: members are built in declaration order, and both
    // constructors take the guest.
    GuestHookMemory guest;
    TopScreenPauseTransactionRuntime runtime;
    ScriptedGuestDispatcher dispatcher;
};

TEST_F(PauseTransactionTest, OpenLastPageCallsThreeRoutinesAndWritesThePageState) {
    struct Case {
        NativeA32TopScreenPage page;
        std::uint32_t pageState;
    };
    for (const Case c : {Case{NativeA32TopScreenPage::Gear, 0x10}, Case{NativeA32TopScreenPage::Map, 0x14},
                         Case{NativeA32TopScreenPage::Items, 0x0C}}) {
        SCOPED_TRACE(static_cast<int>(c.page));
        // A finished open leaves its own values behind, so they are put back for the next page.
        // After the Gear case 0x50AF68 holds 0x10, while the gates want menu state 2 there.
        guest.Put32(0x50AF68, 2);
        guest.Put32(0x50AF90, 0x55);
        guest.Put32(0x5043E8, 0x77);
        const auto before = guest.Capture();
        const auto entry = DistinctGuestState(kPauseHook, kPauseSp);
        // One runtime serves all three pages and its counters keep adding up, so the check below
        // compares with the value before the request.
        const std::uint64_t opens = runtime.lastPageOpens;
        runtime.RequestOpenLastPage(c.page);
        const auto outcome = Play(entry);
        ASSERT_EQ(outcome.end, End::TitleBlockRuns);
        ASSERT_EQ(outcome.calls.size(), 3u);
        ExpectCall(outcome.calls[0], 0x35B164, 0, 0, entry);
        ExpectCall(outcome.calls[1], 0x2F43E8, 0, 0, entry);
        ExpectCall(outcome.calls[2], 0x374BE8, kPlayState, 3, entry);
        // The calls changed r0, r1, sp and lr on the way; the title's block must find the values
        // it arrived with.
        ScriptedGuestDispatcher::ExpectSameRegisters(entry, outcome.state);
        dispatcher.ExpectStackAboveUntouched(before, kPauseSp);
        // Names the whole permitted footprint: a write to any other guest word, such as a tab
        // word, fails here.
        guest.ExpectChangesWithin(before, {0x5043E8, 0x50AF68, 0x50AF90});
        EXPECT_EQ(guest.Get32(0x5043E8), 1u);
        EXPECT_EQ(guest.Get32(0x50AF68), c.pageState);
        EXPECT_EQ(guest.Get32(0x50AF90), 0u);
        EXPECT_EQ(runtime.lastPageOpens, opens + 1);
        EXPECT_FALSE(runtime.Busy());
    }
    EXPECT_EQ(runtime.retiredTransactions, 0u);
}

TEST_F(PauseTransactionTest, SelectSaveRunsItsEightSteps) {
    // The eight steps are the five calls checked below and one write to each of the three words.
    const auto before = guest.Capture();
    const auto entry = DistinctGuestState(kPauseHook, kPauseSp);
    runtime.RequestSelectSave();
    // 0x2FD84C runs while menu state is still 2 and leaves it so.
    const auto outcome = Play(entry);
    ASSERT_EQ(outcome.end, End::TitleBlockRuns);
    ASSERT_EQ(outcome.calls.size(), 5u);
    ExpectCall(outcome.calls[0], 0x35B164, 0, 0, entry);
    ExpectCall(outcome.calls[1], 0x2F43E8, 0, 0, entry);
    ExpectCall(outcome.calls[2], 0x374BE8, kPlayState, 3, entry);
    ExpectCall(outcome.calls[3], 0x2FD84C, 1, 1, entry);
    ExpectCall(outcome.calls[4], 0x43ACA8, 0, 0, entry);
    ScriptedGuestDispatcher::ExpectSameRegisters(entry, outcome.state);
    dispatcher.ExpectStackAboveUntouched(before, kPauseSp);
    guest.ExpectChangesWithin(before, {0x5043E8, 0x50AF68, 0x50AF90});
    EXPECT_EQ(guest.Get32(0x5043E8), 1u);
    EXPECT_EQ(guest.Get32(0x50AF68), 0u);
    EXPECT_EQ(guest.Get32(0x50AF90), 0u);
    EXPECT_EQ(runtime.selectSaveCalls, 1u);
    EXPECT_EQ(runtime.lastPageOpens, 0u);
}

TEST_F(PauseTransactionTest, SelectSaveWritesTheOpenWordBeforeItsMenuCall) {
    // Looks at guest memory at the moment of a call, because the final values alone cannot show
    // the order. The open word must be 1 before 0x2FD84C runs, and the other two words must be 0
    // before 0x43ACA8 runs.
    dispatcher.OnCall([this](const ScriptedGuestDispatcher::Call& call, std::size_t) {
        if (call.routine == 0x2FD84C) {
            EXPECT_EQ(guest.Get32(0x5043E8), 1u);
        }
        if (call.routine == 0x43ACA8) {
            EXPECT_EQ(guest.Get32(0x50AF68), 0u);
            EXPECT_EQ(guest.Get32(0x50AF90), 0u);
        }
    });
    runtime.RequestSelectSave();
    // Five calls prove that both routines tested in the callback were reached; otherwise its
    // checks could pass by never running.
    EXPECT_EQ(Play(DistinctGuestState(kPauseHook, kPauseSp)).calls.size(), 5u);
}

TEST_F(PauseTransactionTest, StartCloseCallsTheClosingTabRoutine) {
    // Ties a tab's state word to its number and to the routine that closes it. The close request
    // names no tab, so the runtime has to find it from these words.
    struct Case {
        std::uint32_t word;
        std::uint8_t tab;
        std::uint32_t routine;
    };
    for (const Case c : {Case{0x50672C, 1, 0x2EB628}, Case{0x504484, 2, 0x2F8AF4}, Case{0x506CE8, 3, 0x2F0618},
                         Case{0x50A530, 4, 0x2E9920}}) {
        SCOPED_TRACE(c.tab);
        // Leaves exactly one tab open. For tab 2 the words become 0, 6, 0, 0, and 0x2F8AF4 must be
        // the routine chosen.
        for (std::uint32_t w : {0x50672Cu, 0x504484u, 0x506CE8u, 0x50A530u}) guest.Put32(w, w == c.word ? 6 : 0);
        // 9 and the 1 below are starting values the close has to replace with 2 and 0.
        guest.Put32(0x50AF68, 9);
        guest.Put32(0x5043E8, 1);
        const auto before = guest.Capture();
        const auto entry = DistinctGuestState(kPauseHook, kPauseSp);
        runtime.RequestStartClose();
        dispatcher.OnCall([this](const ScriptedGuestDispatcher::Call& call, std::size_t index) {
            // Index 1 is the second call. Both words must already be written by then, which places
            // the writes between the closing routine and 0x2FD84C.
            if (index == 1) {
                EXPECT_EQ(call.routine, 0x2FD84Cu);
                EXPECT_EQ(guest.Get32(0x50AF68), 2u);
                EXPECT_EQ(guest.Get32(0x5043E8), 0u);
            }
        });
        const auto outcome = Play(entry);
        ASSERT_EQ(outcome.end, End::TitleBlockRuns);
        ASSERT_EQ(outcome.calls.size(), 2u);
        ExpectCall(outcome.calls[0], c.routine, 0, 0, entry);
        ExpectCall(outcome.calls[1], 0x2FD84C, 1, 1, entry);
        ScriptedGuestDispatcher::ExpectSameRegisters(entry, outcome.state);
        // 0x50AF90 is absent on purpose: unlike the two page-opening transactions, a close leaves
        // that word alone.
        guest.ExpectChangesWithin(before, {0x5043E8, 0x50AF68});
        EXPECT_EQ(runtime.lastClosedPage, c.tab);
        dispatcher.OnCall({});
    }
    EXPECT_EQ(runtime.startCloseCalls, 4u);
}

TEST_F(PauseTransactionTest, SystemOpenCallsThePlanRoutine) {
    // Tab 2 has to be open, as its word is tested before the plan's routine may run; the next test
    // leaves it at 0.
    guest.Put32(0x504484, 10);
    const auto before = guest.Capture();
    const auto entry = DistinctGuestState(kPauseHook, kPauseSp);
    runtime.RequestSystemOpen({2, 0x2F8AF4});
    const auto outcome = Play(entry);
    ASSERT_EQ(outcome.end, End::TitleBlockRuns);
    ASSERT_EQ(outcome.calls.size(), 3u);
    ExpectCall(outcome.calls[0], 0x2F8AF4, 0, 0, entry);
    // r1 is 0 here, whereas SelectSave and the close pass 1 to the same routine.
    ExpectCall(outcome.calls[1], 0x2FD84C, 1, 0, entry);
    ExpectCall(outcome.calls[2], 0x43ACA8, 0, 0, entry);
    ScriptedGuestDispatcher::ExpectSameRegisters(entry, outcome.state);
    guest.ExpectChangesWithin(before, {0x5043E8, 0x50AF68});
    EXPECT_EQ(guest.Get32(0x5043E8), 1u);
    EXPECT_EQ(guest.Get32(0x50AF68), 0u);
    EXPECT_EQ(runtime.systemOpenCalls, 1u);
    EXPECT_EQ(runtime.systemSourcePage, 2u);
}

TEST_F(PauseTransactionTest, SystemOpenIsRetiredWhenItsTabIsNotOpen) {
    // Tab 2's word is 0.
    runtime.RequestSystemOpen({2, 0x2F8AF4});
    // The request is dropped on the first arrival, which then goes on to the title's block; no
    // guest routine runs and the registers need no repair.
    const auto outcome = Play(DistinctGuestState(kPauseHook, kPauseSp));
    EXPECT_EQ(outcome.end, End::TitleBlockRuns);
    EXPECT_TRUE(outcome.calls.empty());
    EXPECT_EQ(runtime.retiredTransactions, 1u);
    EXPECT_EQ(runtime.systemOpenCalls, 0u);
}

TEST_F(PauseTransactionTest, StartCloseWithinTheFirstThreeCallsAbortsOpenLastPageAndBeginsAtOnce) {
    guest.Put32(0x50672C, 3);  // tab 1 open: what the close will close
    const auto before = guest.Capture();
    const auto entry = DistinctGuestState(kPauseHook, kPauseSp);
    runtime.RequestOpenLastPage(NativeA32TopScreenPage::Gear);
    dispatcher.OnCall([this](const ScriptedGuestDispatcher::Call&, std::size_t index) {
        // Index 1 is the second call, so the request is waiting when that call returns and the
        // third call, 0x374BE8, has not yet begun.
        if (index == 1) runtime.RequestStartClose();  // while the second call runs
    });
    const auto outcome = Play(entry);
    ASSERT_EQ(outcome.end, End::TitleBlockRuns);
    ASSERT_EQ(outcome.calls.size(), 4u);
    EXPECT_EQ(outcome.calls[0].routine, 0x35B164u);
    EXPECT_EQ(outcome.calls[1].routine, 0x2F43E8u);
    // The abort and the close's first call happen in the same arrival.
    ExpectCall(outcome.calls[2], 0x2EB628, 0, 0, entry);
    // sp is 32 below the title's in both close calls, not 64, and r2 and r3 are the title's. The
    // abort therefore puts the saved registers back before the close saves them for itself.
    ExpectCall(outcome.calls[3], 0x2FD84C, 1, 1, entry);
    // One arrival from the title plus one return for each of four calls; the abort uses up none of
    // its own.
    EXPECT_EQ(outcome.arrivals, 5u);
    ScriptedGuestDispatcher::ExpectSameRegisters(entry, outcome.state);
    EXPECT_EQ(runtime.retiredTransactions, 1u);
    EXPECT_EQ(runtime.lastPageOpens, 0u);
    EXPECT_EQ(runtime.startCloseCalls, 1u);
    // The page state was never written; the close wrote its own words.
    guest.ExpectChangesWithin(before, {0x5043E8, 0x50AF68});
    // Gear's 0x10 would stand here if the open had reached its page write.
    EXPECT_EQ(guest.Get32(0x50AF68), 2u);
}

TEST_F(PauseTransactionTest, AbortRestoresTheRegistersByteForByte) {
    const auto entry = DistinctGuestState(kPauseHook, kPauseSp);
    runtime.RequestOpenLastPage(NativeA32TopScreenPage::Map);
    // The title reports that the pause routine could not run.
    dispatcher.ScriptReturn(0x2F43E8, {1});
    // The result 1 ends the transaction when the second routine returns, so 0x374BE8 is not called
    // and no page is opened.
    const auto outcome = Play(entry);
    ASSERT_EQ(outcome.end, End::TitleBlockRuns);
    EXPECT_EQ(outcome.calls.size(), 2u);
    ScriptedGuestDispatcher::ExpectSameRegisters(entry, outcome.state);
    EXPECT_EQ(runtime.retiredTransactions, 1u);
    EXPECT_FALSE(runtime.Busy());
}

// From its fourth call on, a SelectSave can no longer be cut short: a close asked for then stays
// pending until the last step is done.
TEST_F(PauseTransactionTest, StartCloseAfterTheThirdSelectSaveCallWaitsForTheEnd) {
    guest.Put32(0x50672C, 3);
    const auto entry = DistinctGuestState(kPauseHook, kPauseSp);
    runtime.RequestSelectSave();
    dispatcher.OnCall([this](const ScriptedGuestDispatcher::Call& call, std::size_t) {
        // RequestedKind is 0 while a transaction runs, since its request was consumed at the
        // start. With the two counters of state tested here, the close is requested once, during
        // the fourth call.
        if (call.routine == 0x2FD84C && runtime.RequestedKind() == 0 && runtime.selectSaveCalls == 0) {
            runtime.RequestStartClose();
        }
    });
    auto outcome = Play(entry);
    ASSERT_EQ(outcome.end, End::TitleBlockRuns);
    ASSERT_EQ(outcome.calls.size(), 5u);
    EXPECT_EQ(outcome.calls[4].routine, 0x43ACA8u);
    EXPECT_EQ(runtime.selectSaveCalls, 1u);
    // Still pending although the title's block has run: unlike the early abort, a completed
    // transaction does not start the next one in the same arrival.
    EXPECT_EQ(runtime.RequestedKind(), TopScreenPauseTransactionRuntime::kStartClose);
    // The next arrival begins it.
    dispatcher.OnCall({});
    outcome = Play(entry);
    ASSERT_EQ(outcome.calls.size(), 2u);
    EXPECT_EQ(outcome.calls[0].routine, 0x2EB628u);
    EXPECT_EQ(runtime.startCloseCalls, 1u);
    EXPECT_EQ(runtime.retiredTransactions, 0u);
}

// A request survives eight ageings and is retired by the ninth. A further ageing finds nothing
// pending and must not count a second retirement.
TEST_F(PauseTransactionTest, NinthAgeingRetiresAnUntakenRequest) {
    runtime.RequestStartClose();
    for (int i = 0; i < 8; ++i) runtime.AgeUndelivered();
    EXPECT_EQ(runtime.RequestedKind(), TopScreenPauseTransactionRuntime::kStartClose);
    EXPECT_EQ(runtime.Age(), 8u);
    runtime.AgeUndelivered();
    EXPECT_EQ(runtime.RequestedKind(), 0);
    EXPECT_EQ(runtime.retiredTransactions, 1u);
    runtime.AgeUndelivered();
    EXPECT_EQ(runtime.retiredTransactions, 1u);
    EXPECT_FALSE(runtime.Busy());
}

TEST_F(PauseTransactionTest, OpenLastPageWithPageZeroOrFourIsRetired) {
    // Both values lie just outside the pages that can be opened, and the cast gives a value with
    // no named page. Each must be retired before any call or write, hence the empty list of
    // permitted changes.
    for (auto page : {NativeA32TopScreenPage::None, static_cast<NativeA32TopScreenPage>(4)}) {
        const auto before = guest.Capture();
        const auto entry = DistinctGuestState(kPauseHook, kPauseSp);
        runtime.RequestOpenLastPage(page);
        const auto outcome = Play(entry);
        EXPECT_EQ(outcome.end, End::TitleBlockRuns);
        EXPECT_TRUE(outcome.calls.empty());
        ScriptedGuestDispatcher::ExpectSameRegisters(entry, outcome.state);
        guest.ExpectChangesWithin(before, {});
        EXPECT_EQ(runtime.RequestedKind(), 0);
    }
    EXPECT_EQ(runtime.retiredTransactions, 2u);
}

// A start close displaces a system open, which displaces an open last page; the reverse requests
// are ignored. SelectSave does not displace a pending open last page either. Reset drops whatever
// is pending.
TEST_F(PauseTransactionTest, RequestPrecedence) {
    runtime.RequestOpenLastPage(NativeA32TopScreenPage::Gear);
    runtime.RequestSelectSave();
    EXPECT_EQ(runtime.RequestedKind(), TopScreenPauseTransactionRuntime::kOpenLastPage);
    runtime.RequestSystemOpen({1, 0x2EB628});
    EXPECT_EQ(runtime.RequestedKind(), TopScreenPauseTransactionRuntime::kSystemOpen);
    runtime.RequestStartClose();
    runtime.RequestSystemOpen({1, 0x2EB628});
    runtime.RequestOpenLastPage(NativeA32TopScreenPage::Gear);
    EXPECT_EQ(runtime.RequestedKind(), TopScreenPauseTransactionRuntime::kStartClose);
    runtime.Reset();
    EXPECT_FALSE(runtime.Busy());
}

TEST_F(PauseTransactionTest, StackBelowTheReserveIsRefusedBeforeAnyWritabilityTest) {
    // sp 16: the range test would wrap; the size test must refuse it first. sp 0x100 lies in no region.
    for (std::uint32_t sp : {16u, 31u, 0x100u}) {
        SCOPED_TRACE(sp);
        runtime.RequestOpenLastPage(NativeA32TopScreenPage::Gear);
        auto entry = DistinctGuestState(kPauseHook, sp);
        // Execute works on the state by reference, so an untouched copy is needed to show that the
        // refusal changed no register.
        const auto copy = entry;
        try {
            (void)runtime.Execute(entry, nullptr, nullptr);
            ADD_FAILURE() << "no failure";
        } catch (const std::runtime_error& failure) {
            EXPECT_STREQ(failure.what(), "TopScreen pause transaction has no valid caller stack");
        }
        ScriptedGuestDispatcher::ExpectSameRegisters(copy, entry);
        EXPECT_EQ(runtime.RequestedKind(), 0) << "the request is consumed";
        EXPECT_FALSE(runtime.Busy());
    }
}

TEST_F(PauseTransactionTest, StrictGateRuleDuringOpenLastPage) {
    // With this word set, the mode at 0x588ED8 and the first routine's result decide whether an
    // open may go on.
    guest.Put32(0x50AF9C, 0x20000000);
    struct Case {
        std::uint16_t mode;
        std::uint32_t firstResult;
        bool completes;
    };
    // Modes 8 and 9 exempt the strict rule; 10 does not, and then only a non-zero first result holds.
    for (const Case c : {Case{8, 0, true}, Case{9, 0, true}, Case{10, 0, false}, Case{10, 1, true}}) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.firstResult);
        guest.Put16(0x588ED8, c.mode);
        // A completed case leaves Gear's 0x10 here, which would close the gates for the next one.
        guest.Put32(0x50AF68, 2);
        const std::uint64_t retired = runtime.retiredTransactions;
        const std::uint64_t opens = runtime.lastPageOpens;
        dispatcher.ScriptReturn(0x35B164, {c.firstResult});
        runtime.RequestOpenLastPage(NativeA32TopScreenPage::Gear);
        const auto outcome = Play(DistinctGuestState(kPauseHook, kPauseSp));
        // In mode 10 with a first result of 0 the second routine still runs; the abort comes on
        // its return, before 0x374BE8. With a first result of 1 all three run.
        EXPECT_EQ(outcome.calls.size(), c.completes ? 3u : 2u);
        EXPECT_EQ(runtime.lastPageOpens, opens + (c.completes ? 1 : 0));
        EXPECT_EQ(runtime.retiredTransactions, retired + (c.completes ? 0 : 1));
    }
}

TEST_F(PauseTransactionTest, SelectSaveUsesTheLenientGateRule) {
    guest.Put32(0x50AF9C, 0x20000000);
    // The same two words stop an open last page after two calls when its first result is 0;
    // SelectSave must still make all five of its calls.
    guest.Put16(0x588ED8, 10);
    runtime.RequestSelectSave();
    EXPECT_EQ(Play(DistinctGuestState(kPauseHook, kPauseSp)).calls.size(), 5u);
    EXPECT_EQ(runtime.selectSaveCalls, 1u);
}

TEST_F(PauseTransactionTest, GatesThatCloseMidwayAbort) {
    runtime.RequestOpenLastPage(NativeA32TopScreenPage::Gear);
    dispatcher.OnCall([this](const ScriptedGuestDispatcher::Call&, std::size_t index) {
        // The gates are read again after a call. The constructor set the mode and variant bytes at
        // kPlayState alone, and the pointer no longer leads there.
        if (index == 0) guest.Put32(0x5043E0, GuestHookMemory::kHeapBase + 0x2000);  // another play state
    });
    const auto outcome = Play(DistinctGuestState(kPauseHook, kPauseSp));
    EXPECT_EQ(outcome.calls.size(), 1u);
    EXPECT_EQ(runtime.retiredTransactions, 1u);
}

TEST(PauseTransactionFailure, FailedWriteStepThrowsWithTheRegistersBack) {
    // A title whose pause words are read-only: the close's first call runs, its first write fails.
    NativeA32Memory memory;
    std::string error;
    // Spans 0x4C0000 up to 0x5D0000, which takes in the tab words, the pause words and the mode,
    // so reads succeed and guest writes are refused.
    NativeA32MemoryRegionConfig data{"title_data", 0x4C0000, 0x110000, false, false, {}};
    NativeA32MemoryRegionConfig stack{"stack", GuestHookMemory::kStackBase, GuestHookMemory::kStackSize, true, false, {}};
    ASSERT_TRUE(memory.MapRegion(data, &error)) << error;
    ASSERT_TRUE(memory.MapRegion(stack, &error)) << error;
    const std::array<std::uint8_t, 4> open = {3, 0, 0, 0};
    // Seeds the word from the host side, which the read-only setting does not prevent.
    // Little-endian 3 marks tab 1 as open, so the close picks 0x2EB628.
    ASSERT_TRUE(memory.WriteHostBytes(0x50672C, open));
    TopScreenPauseTransactionRuntime runtime(memory);
    runtime.RequestStartClose();
    auto state = DistinctGuestState(kPauseHook, kPauseSp);
    const auto entry = state;
    ASSERT_TRUE(runtime.Execute(state, nullptr, nullptr));
    EXPECT_EQ(state.r[15], 0x2EB628u);
    // Plays the routine's return by hand, as no dispatcher is used here: a result of 0 and the pc
    // back at the hook. sp stays as Execute lowered it.
    state.r[0] = 0;
    state.r[15] = kPauseHook;
    try {
        (void)runtime.Execute(state, nullptr, nullptr);
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "TopScreen pause transaction state write failed");
    }
    // Even when a step throws, the saved registers come back first and the transaction is over, so
    // the caller is not left on the lowered stack.
    ScriptedGuestDispatcher::ExpectSameRegisters(entry, state);
    EXPECT_FALSE(runtime.Busy());
}

TEST_F(PauseTransactionTest, UnreadableGatesThrow) {
    guest.Put32(0x5043E0, 0x200);  // a play state in no region
    runtime.RequestOpenLastPage(NativeA32TopScreenPage::Gear);
    auto state = DistinctGuestState(kPauseHook, kPauseSp);
    EXPECT_THROW((void)runtime.Execute(state, nullptr, nullptr), std::runtime_error);
    // The close reads the same gates, so it must fail as well and not treat an unreadable play
    // state as closed gates.
    runtime.RequestStartClose();
    try {
        (void)runtime.Execute(state, nullptr, nullptr);
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "TopScreen pause transaction cannot read native pause state");
    }
}

}  // namespace
}  // namespace TavroNativeGame
