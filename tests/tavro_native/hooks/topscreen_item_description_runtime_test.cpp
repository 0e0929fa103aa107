/*
 * Plays arrivals at one guest hook address and checks when the runtime answers with a fixed
 * sequence of seven guest calls and when it makes none. Each test writes selector words into guest
 * memory and sets the shown and redrawRequested flags, then reads the recorded calls, registers
 * and memory changes. An arrival uses up the request, so it must be set again before each draw.
 * The stack test calls Execute directly, because it needs the exception itself.
 */
#include "tavro_native/hooks/topscreen_item_description_runtime.h"

#include <set>
#include <stdexcept>

#include <gtest/gtest.h>

#include "tavro_test/guest_hook_memory.h"
#include "tavro_test/scripted_guest_dispatcher.h"

namespace TavroNativeGame {
namespace {

using tavro_test::DistinctGuestState;
using tavro_test::GuestHookMemory;
using tavro_test::ScriptedGuestDispatcher;
using End = ScriptedGuestDispatcher::End;

constexpr std::uint32_t kDescriptionHook = 0x419830;
// The 0x40 bytes left above this pointer let the tests notice writes into the caller's part of the
// stack.
constexpr std::uint32_t kDescriptionSp = GuestHookMemory::kStackTop - 0x40;

class ItemDescriptionTest : public ::testing::Test {
protected:
    ItemDescriptionTest() : runtime(guest.Memory()), dispatcher(guest) { dispatcher.AddHookPc(kDescriptionHook); }

    ScriptedGuestDispatcher::Outcome Play(const tavro::recomp::a32::GuestState& entry) {
        return dispatcher.Play(entry, [this](auto& state, auto* result, auto* blocks) {
            return runtime.Execute(state, result, blocks);
        });
    }

    // Declared first because the runtime and the dispatcher are both constructed from it.
    GuestHookMemory guest;
    TopScreenItemDescriptionRuntime runtime;
    ScriptedGuestDispatcher dispatcher;
};

TEST_F(ItemDescriptionTest, SevenCallsWithTheMatricesOnTheStack) {
    struct Case {
        std::uint32_t items;
        std::uint32_t itemsPosition;
        std::uint32_t gear;
        std::uint32_t gearPosition;
        std::uint32_t offset;
    };
    // The four selector words are written on each pass, so no case inherits the last one's. Only
    // the horizontal argument of the fifth call depends on them: position 1 gives 0, position 5
    // gives 300.
    for (const Case c : {Case{2, 1, 0, 0, 0}, Case{2, 5, 0, 0, 300}, Case{0, 0, 2, 19, 300}, Case{0, 0, 2, 26, 0}}) {
        SCOPED_TRACE(testing::Message() << c.items << " " << c.itemsPosition << " " << c.gear << " " << c.gearPosition);
        guest.Put32(0x50672C, c.items);
        guest.Put32(0x506774, c.itemsPosition);
        guest.Put32(0x504484, c.gear);
        guest.Put32(0x50448C, c.gearPosition);
        runtime.shown = true;
        runtime.redrawRequested = true;
        const auto before = guest.Capture();
        const auto entry = DistinctGuestState(kDescriptionHook, kDescriptionSp);
        const auto outcome = Play(entry);
        ASSERT_EQ(outcome.end, End::TitleBlockRuns);
        ASSERT_EQ(outcome.calls.size(), 7u);
        // The runtime takes 160 bytes below the caller's sp: 32 it leaves unwritten, then two
        // 64-byte matrices at sp - 128 and sp - 64.
        const std::uint32_t p = kDescriptionSp - 128;
        const std::uint32_t id = kDescriptionSp - 64;
        // Each row is the routine followed by r0 to r3. The last call repeats the fifth with r0
        // back at 0, so the offset does not outlast the draw.
        const std::uint32_t expected[7][5] = {
            {0x32471C, 0x5C58D8, 0, 0, 0},   {0x3246EC, 0x5C58D8, p, id, 0}, {0x3246BC, 0x5C58D8, id, 0, 0},
            {0x2F9C74, 0x5C58D8, 0, 0, 0},   {0x2FEABC, c.offset, 0, 480, 400}, {0x42CBCC, 0x5C1878, 0, 0, 0},
            {0x2FEABC, 0, 0, 480, 400},
        };
        for (int i = 0; i < 7; ++i) {
            const auto& call = outcome.calls[i];
            EXPECT_EQ(call.routine, expected[i][0]) << i;
            for (int r = 0; r < 4; ++r) EXPECT_EQ(call.r[r], expected[i][r + 1]) << i << " r" << r;
            EXPECT_EQ(call.sp, kDescriptionSp - 160) << i;
            // Returning to the hook address brings the guest back into the runtime, which then
            // issues the next call.
            EXPECT_EQ(call.lr, kDescriptionHook) << i;
        }
        // Compared as bits because 0x80000000 is -0.0 and would equal 0 as a float. 0xBC088889 is
        // -2/240 and 0xBBA3D70A is -2/400.
        const std::uint32_t projection[16] = {0,          0xBC088889, 0,          0x3F800000, 0xBBA3D70A, 0x80000000,
                                              0x80000000, 0x3F800000, 0,          0,          0x3F000000, 0xBF000000,
                                              0,          0,          0,          0x3F800000};
        std::set<std::uint32_t> allowed;
        for (std::uint32_t i = 0; i < 16; ++i) {
            EXPECT_EQ(guest.Get32(p + 4 * i), projection[i]) << i;
            EXPECT_EQ(guest.GetFloat(id + 4 * i), (i % 5 == 0) ? 1.0f : 0.0f) << i;
            allowed.insert(p + 4 * i);
            allowed.insert(id + 4 * i);
        }
        guest.ExpectChangesWithin(before, allowed);
        dispatcher.ExpectStackAboveUntouched(before, kDescriptionSp);
        ScriptedGuestDispatcher::ExpectSameRegisters(entry, outcome.state);
        // No call may stay pending once the guest continues.
        EXPECT_EQ(runtime.CallCount(), 0u);
        EXPECT_FALSE(runtime.redrawRequested);
    }
    EXPECT_EQ(runtime.redraws, 4u);
}

TEST_F(ItemDescriptionTest, RequestWhileNotShownIsConsumedWithoutADraw) {
    guest.Put32(0x50672C, 2);
    runtime.shown = false;
    runtime.redrawRequested = true;
    const auto before = guest.Capture();
    const auto entry = DistinctGuestState(kDescriptionHook, kDescriptionSp);
    auto outcome = Play(entry);
    EXPECT_EQ(outcome.end, End::TitleBlockRuns);
    EXPECT_TRUE(outcome.calls.empty());
    EXPECT_FALSE(runtime.redrawRequested);
    guest.ExpectChangesWithin(before, {});
    // Shown now, but the next arrival needs a new request.
    runtime.shown = true;
    // The first arrival cleared the request, so setting shown afterwards cannot bring the draw
    // back.
    outcome = Play(entry);
    EXPECT_TRUE(outcome.calls.empty());
    EXPECT_EQ(runtime.redraws, 0u);
}

TEST_F(ItemDescriptionTest, SystemPageOpenOrNoDescriptionPageDeclines) {
    // The first pair keeps 2, which draws above, and sets only 0x50A530 against it; the second
    // clears that word but selects 3.
    for (auto words : {std::pair<std::uint32_t, std::uint32_t>{2, 4}, {3, 0}}) {
        guest.Put32(0x50672C, words.first);
        guest.Put32(0x50A530, words.second);
        runtime.shown = true;
        runtime.redrawRequested = true;
        EXPECT_TRUE(Play(DistinctGuestState(kDescriptionHook, kDescriptionSp)).calls.empty());
    }
}

TEST_F(ItemDescriptionTest, BadCallerStackThrows) {
    guest.Put32(0x50672C, 2);
    // Both leave less than the 160 bytes needed: 100 - 160 wraps to 0xFFFFFFC4, and the other ends
    // 60 bytes below the stack base.
    for (std::uint32_t sp : {100u, GuestHookMemory::kStackBase + 100}) {
        runtime.shown = true;
        runtime.redrawRequested = true;
        auto state = DistinctGuestState(kDescriptionHook, sp);
        try {
            (void)runtime.Execute(state, nullptr, nullptr);
            ADD_FAILURE() << "no failure";
        } catch (const std::runtime_error& failure) {
            EXPECT_STREQ(failure.what(), "TopScreen item description has no valid caller stack");
        }
        EXPECT_EQ(runtime.CallCount(), 0u);
    }
}

}  // namespace
}  // namespace TavroNativeGame
