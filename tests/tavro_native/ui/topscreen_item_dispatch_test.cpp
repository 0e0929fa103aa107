/*
 * Checks how guest routine entries for item lookup, item selection and input queries are answered
 * natively or handed back to the title, and how a gameplay D-pad press changes guest words. Tests
 * seed guest memory at fixed addresses, set an input frame and registers, then compare registers,
 * memory and runtime counters. A native item or query answer goes in r0 and copies r14 to r15,
 * while the two selection steps leave r15 on their own entry. Runtime counters and pending state
 * carry over between calls, so the order of steps inside a test matters. For the D-pad, Prepare
 * fills a result that Commit then acts on.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tavro_native/ui/topscreen_item_dispatch.h"
#include "topscreen_hud_test_memory.h"

namespace TavroNativeGame {
namespace {

using test::HudMemory;
using test::kHudHeap;

// The farthest owner field used here, at +0x5C75, falls at heap offset 0x5D75, below the play
// block at 0x8000, so both blocks fit in one heap without overlapping.
constexpr std::uint32_t kDispatchOwner = kHudHeap + 0x100;
constexpr std::uint32_t kDispatchPlay = kHudHeap + 0x8000;

// Copies the 0xE4000 bytes from 0x4FC000 up to but not including 0x5E0000. That range holds the
// fixed words seeded in these tests, so comparing two copies also reveals a write to a word that
// no check names.
std::vector<std::uint8_t> Snapshot(NativeA32Memory& memory) {
    std::vector<std::uint8_t> bytes(0x5E0000 - 0x4FC000);
    EXPECT_TRUE(memory.ReadBytes(0x4FC000, bytes));
    return bytes;
}

// EXPECT does not stop the test, so a failed read is reported with its hex address and the caller
// goes on. The local starts at zero so that it never returns an indeterminate value.
std::uint32_t Word(NativeA32Memory& memory, std::uint32_t address) {
    std::uint32_t value = 0;
    EXPECT_TRUE(memory.Read32(address, &value)) << std::hex << address;
    return value;
}

std::uint16_t Half(NativeA32Memory& memory, std::uint32_t address) {
    std::uint16_t value = 0;
    EXPECT_TRUE(memory.Read16(address, &value)) << std::hex << address;
    return value;
}

TEST(TopScreenItemDispatch, EntriesAreTheSevenSortedAddresses) {
    const auto entries = TopScreenItemDispatchEntries();
    // Comparing the whole list checks count and ascending order at once. 0x2C3961 below is one
    // byte past a real entry, so a match has to be exact rather than by range.
    const std::vector<std::uint32_t> expected{0x2C3950, 0x2C3960, 0x2C3970, 0x2EC3E4, 0x3494F4, 0x349504, 0x433B6C};
    EXPECT_EQ(std::vector<std::uint32_t>(entries.begin(), entries.end()), expected);
    EXPECT_TRUE(IsTopScreenItemDispatchEntry(0x2C3960));
    EXPECT_FALSE(IsTopScreenItemDispatchEntry(0x2C3961));
    EXPECT_FALSE(IsTopScreenItemDispatchEntry(0));
    EXPECT_FALSE(IsTopScreenItemDispatchEntry(0xFFFFFFFF));
}

TEST(TopScreenItemDispatch, DirectSlotItemHonoursGateAndAge) {
    // Only the gate's page is mapped: an item above the age table's range must not need it.
    HudMemory sparse(0x4FD000);
    sparse.Map("gate", 0x588000, 0x1000);
    // Item 70 resolves with the gate page alone. Item 30 needs its age byte at 0x506C58 + 30 =
    // 0x506C76, which is unmapped here, so the lookup gives no item rather than assuming an age.
    EXPECT_EQ(ResolveTopScreenDirectSlotItemGuest(sparse.Memory(), 3, 70), std::optional<std::uint8_t>(70));
    EXPECT_FALSE(ResolveTopScreenDirectSlotItemGuest(sparse.Memory(), 3, 30));

    HudMemory hud;
    NativeA32Memory& m = hud.Memory();
    hud.Put<std::uint8_t>(0x506C58 + 30, 1);
    // Age byte 9 lets item 30 through for age 0 and age 1, while age byte 1 lets it through for
    // age 1 but not age 0. Gate 255 refuses even item 70, which skips the age table. Slot 2 and
    // item 0 are refused with an open gate.
    const struct {
        std::uint8_t slot, item, age_byte, gate;
        std::uint32_t age;
        std::optional<std::uint8_t> expected;
    } cases[] = {
        {3, 30, 1, 0, 1, 30},            {3, 30, 1, 0, 0, std::nullopt}, {3, 30, 9, 0, 0, 30},
        {3, 30, 9, 0, 1, 30},            {3, 70, 1, 255, 1, std::nullopt}, {3, 30, 9, 255, 0, std::nullopt},
        {2, 30, 9, 0, 0, std::nullopt}, {3, 0, 9, 0, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        // The byte belongs to item 30 whatever item the row asks for. It is rewritten for every
        // row, with the gate and the age, so that no row inherits values from the one before.
        hud.Put<std::uint8_t>(0x506C58 + 30, c.age_byte);
        hud.Put<std::uint8_t>(0x588ECA, c.gate);
        hud.Put<std::uint32_t>(0x58795C, c.age);
        EXPECT_EQ(ResolveTopScreenDirectSlotItemGuest(m, c.slot, c.item), c.expected)
            << int(c.slot) << " " << int(c.item) << " age byte " << int(c.age_byte) << " gate " << int(c.gate);
    }
}

TEST(TopScreenItemDispatch, SlotItemReturnsAtOnceOrFallsBack) {
    HudMemory hud;
    NativeA32Memory& m = hud.Memory();
    TopScreenItemDispatchRuntime runtime;
    TopScreenExtendedInputFrame frame;
    GuestState state;
    // r0 carries the owner in and the answer out, so it has to be put back after a native answer
    // before the entry is run again.
    state.r[0] = kDispatchOwner;
    state.r[1] = 0x1203;  // only the low byte is the slot
    state.r[14] = 0x2C4000;

    // Nothing requested: the title answers without an attempt.
    EXPECT_FALSE(ShouldObserveTopScreenItemDispatch(kTopScreenSlotItemEntry, m, state, frame, runtime));
    EXPECT_FALSE(ExecuteTopScreenItemDispatch(kTopScreenSlotItemEntry, m, state, frame, runtime));
    // An entry is counted even when nothing was requested, but an attempt is not, so the two
    // counters tell a plain pass through the entry from a lookup that was tried.
    EXPECT_EQ(runtime.slot_item_entries, 1u);
    EXPECT_EQ(runtime.slot_item_attempts, 0u);

    runtime.direct_slot_item = 70;
    EXPECT_TRUE(ShouldObserveTopScreenItemDispatch(kTopScreenSlotItemEntry, m, state, frame, runtime));
    // The low byte of 0x1203 is slot 3, which the direct lookup accepts. r0 becomes 70 and r15
    // takes the value of r14, as if the guest routine had run and returned.
    EXPECT_TRUE(ExecuteTopScreenItemDispatch(kTopScreenSlotItemEntry, m, state, frame, runtime));
    EXPECT_EQ(state.r[0], 70u);
    EXPECT_EQ(state.r[15], 0x2C4000u);
    EXPECT_EQ(runtime.slot_item_overrides, 1u);

    // Gate closed: the attempt falls back to the title and leaves the registers alone.
    hud.Put<std::uint8_t>(0x588ECA, 255);
    // The success above left 70 and the return address in these registers. Resetting both makes a
    // write by the declined call visible.
    state.r[0] = kDispatchOwner;
    state.r[15] = 0;
    EXPECT_FALSE(ExecuteTopScreenItemDispatch(kTopScreenSlotItemEntry, m, state, frame, runtime));
    EXPECT_EQ(runtime.slot_item_native_fallbacks, 1u);
    EXPECT_EQ(state.r[0], kDispatchOwner);
    EXPECT_EQ(state.r[15], 0u);

    // The slot override answers the boots ids while the owner is idle.
    runtime.direct_slot_item = 0;
    hud.Put<std::uint8_t>(0x5879FC, 69);
    hud.Put<std::uint8_t>(0x5879FD, 70);
    // The previous flag serves slot 3 from 0x5879FC, giving 69, and the next flag serves slot 4
    // from 0x5879FD, giving 70. With the previous flag alone, slot 4 is not even observed.
    frame.slot_override_previous = 1;
    EXPECT_TRUE(ExecuteTopScreenItemDispatch(kTopScreenSlotItemEntry, m, state, frame, runtime));
    EXPECT_EQ(state.r[0], 69u);
    state.r[0] = kDispatchOwner;
    state.r[1] = 4;
    EXPECT_FALSE(ShouldObserveTopScreenItemDispatch(kTopScreenSlotItemEntry, m, state, frame, runtime));
    frame.slot_override_next = 1;
    EXPECT_TRUE(ExecuteTopScreenItemDispatch(kTopScreenSlotItemEntry, m, state, frame, runtime));
    EXPECT_EQ(state.r[0], 70u);
    // A nonzero byte at owner + 0x5C75 marks the owner as busy. Slot 4 and the next flag still
    // match, so this byte is what makes the call decline.
    hud.Put<std::uint8_t>(kDispatchOwner + 0x5C75, 1);
    state.r[0] = kDispatchOwner;
    EXPECT_FALSE(ExecuteTopScreenItemDispatch(kTopScreenSlotItemEntry, m, state, frame, runtime));
    state.r[0] = 0;
    EXPECT_FALSE(ResolveTopScreenSlotItemOverrideGuest(m, 0, 4, frame));
    frame.override_disable_b = 1;
    // The busy byte is cleared again so that override_disable_b is the remaining reason to refuse
    // a request that answered 70 earlier.
    hud.Put<std::uint8_t>(kDispatchOwner + 0x5C75, 0);
    EXPECT_FALSE(ResolveTopScreenSlotItemOverrideGuest(m, kDispatchOwner, 4, frame));
}

// Runs both halves of a selection on one runtime. Begin stores a pending value and sets bit 0x400
// in 0x50AF18, and completion uses up both. r14 holds the completion entry because begin is
// accepted from there.
TEST(TopScreenItemDispatch, SelectionBeginsOnceAndCompletes) {
    HudMemory hud;
    NativeA32Memory& m = hud.Memory();
    TopScreenItemDispatchRuntime runtime;
    GuestState state;
    state.r[14] = kTopScreenItemsSelectionCompletionEntry;
    // 0x11 puts marks in other bits of the word. They have to survive the round trip from 0x11 to
    // 0x411 and back.
    hud.Put<std::uint32_t>(0x50AF18, 0x11);
    TopScreenExtendedInputFrame frame;
    frame.zl_held = 1;

    // ZL went down while the tab was elsewhere: its edge is spent.
    EXPECT_FALSE(ExecuteTopScreenItemDispatch(kTopScreenItemsSelectionBeginEntry, m, state, frame, runtime));
    // The runtime recorded ZL as down during the declined call above. If it did not, this steady
    // hold would look like a new press as soon as the tab word becomes 2.
    hud.Put<std::uint32_t>(0x50672C, 2);
    EXPECT_FALSE(ExecuteTopScreenItemDispatch(kTopScreenItemsSelectionBeginEntry, m, state, frame, runtime));
    frame.zr_pressed = 1;
    EXPECT_TRUE(ShouldObserveTopScreenItemDispatch(kTopScreenItemsSelectionBeginEntry, m, state, frame, runtime));
    EXPECT_TRUE(ExecuteTopScreenItemDispatch(kTopScreenItemsSelectionBeginEntry, m, state, frame, runtime));
    EXPECT_EQ(runtime.pending_items_selection, 5u);
    EXPECT_EQ(Word(m, 0x50AF18), 0x411u);
    // r15 names the begin entry and not r14, so the guest carries on from the routine itself
    // instead of returning to its caller.
    EXPECT_EQ(state.r[15], kTopScreenItemsSelectionBeginEntry);
    // Three Execute calls made three updates, declined ones included. The Observe call between
    // them added nothing.
    EXPECT_EQ(runtime.items_selection_updates, 3u);

    // No second selection while one is pending, even on a fresh ZL edge.
    frame = {};
    frame.zl_pressed = 1;
    EXPECT_FALSE(ShouldObserveTopScreenItemDispatch(kTopScreenItemsSelectionBeginEntry, m, state, frame, runtime));
    EXPECT_FALSE(ExecuteTopScreenItemDispatch(kTopScreenItemsSelectionBeginEntry, m, state, frame, runtime));
    EXPECT_EQ(runtime.items_selection_begins, 1u);

    // From anywhere but the completion routine the begin is the title's.
    TopScreenItemDispatchRuntime other;
    GuestState elsewhere;
    elsewhere.r[14] = 0x100;
    EXPECT_FALSE(ShouldObserveTopScreenItemDispatch(kTopScreenItemsSelectionBeginEntry, m, elsewhere, frame, other));

    // With 11 in the cursor word, completion replaces it with the pending value 5 and writes 271
    // and 7 into three records, 8 bytes apart from 0x506700.
    hud.Put<std::uint32_t>(0x50674C, 11);
    EXPECT_TRUE(ShouldObserveTopScreenItemDispatch(kTopScreenItemsSelectionCompletionEntry, m, state, frame, runtime));
    EXPECT_TRUE(ExecuteTopScreenItemDispatch(kTopScreenItemsSelectionCompletionEntry, m, state, frame, runtime));
    EXPECT_EQ(Word(m, 0x50AF18), 0x11u);
    EXPECT_EQ(Word(m, 0x50674C), 5u);
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Half(m, 0x506700 + 8 * i), 271u);
        EXPECT_EQ(Half(m, 0x506702 + 8 * i), 7u);
    }
    EXPECT_EQ(runtime.pending_items_selection, 0u);
    EXPECT_EQ(runtime.items_selection_completions, 1u);
    EXPECT_EQ(state.r[15], kTopScreenItemsSelectionCompletionEntry);
    // Completion cleared the pending value, so a second pass through the same entry is left to the
    // title.
    EXPECT_FALSE(ShouldObserveTopScreenItemDispatch(kTopScreenItemsSelectionCompletionEntry, m, state, frame, runtime));
}

TEST(TopScreenItemDispatch, CompletionAwayFromTheCursorOnlyClearsTheBit) {
    HudMemory hud;
    NativeA32Memory& m = hud.Memory();
    TopScreenItemDispatchRuntime runtime;
    // Setting the pending value by hand lets completion run without a begin. With the cursor word
    // at 10, Execute still returns true and drops the pending value, but the completion counter
    // stays at 0.
    runtime.pending_items_selection = 23;
    GuestState state;
    hud.Put<std::uint32_t>(0x50AF18, 0x401);
    hud.Put<std::uint32_t>(0x50674C, 10);
    // 44 is a marker in the field that a full completion sets to 7, so an unwanted write to the
    // record would show.
    hud.Put<std::uint16_t>(0x506702, 44);
    EXPECT_TRUE(ExecuteTopScreenItemDispatch(kTopScreenItemsSelectionCompletionEntry, m, state, {}, runtime));
    EXPECT_EQ(Word(m, 0x50AF18), 1u);
    EXPECT_EQ(Word(m, 0x50674C), 10u);
    EXPECT_EQ(Half(m, 0x506700), 0u);
    EXPECT_EQ(Half(m, 0x506702), 44u);
    EXPECT_EQ(runtime.pending_items_selection, 0u);
    EXPECT_EQ(runtime.items_selection_completions, 0u);
}

TEST(TopScreenItemDispatch, QueriesAnswerFromTheFrameAndTraceStopsAt128) {
    HudMemory hud;
    NativeA32Memory& m = hud.Memory();
    TopScreenItemDispatchRuntime runtime;
    GuestState state;
    state.r[14] = 0x2D0000;
    TopScreenExtendedInputFrame frame;

    // Without override input the title answers and only the entry is counted.
    EXPECT_FALSE(ShouldObserveTopScreenItemDispatch(0x2C3960, m, state, frame, runtime));
    EXPECT_FALSE(ExecuteTopScreenItemDispatch(0x2C3960, m, state, frame, runtime));
    EXPECT_EQ(runtime.query_entries, 1u);
    // Index 2 of the per-query counters belongs to 0x2C3960. It counts answered queries, while
    // query_entries also counts the pass that was declined.
    EXPECT_EQ(runtime.query_calls[2], 0u);

    frame.zr_held = 1;
    EXPECT_TRUE(ShouldObserveTopScreenItemDispatch(0x2C3960, m, state, frame, runtime));
    EXPECT_TRUE(ExecuteTopScreenItemDispatch(0x2C3960, m, state, frame, runtime));
    EXPECT_EQ(state.r[0], 1u);
    EXPECT_EQ(state.r[15], 0x2D0000u);
    // The flags word masking item I makes the held query false, still answered natively.
    hud.Put<std::uint32_t>(0x50AF9C, 0x04000000);
    EXPECT_TRUE(ExecuteTopScreenItemDispatch(0x2C3960, m, state, frame, runtime));
    EXPECT_EQ(state.r[0], 0u);
    // The guest's own button word keeps the answer true.
    hud.Put<std::uint32_t>(0x50AF34 + 0x44, 1);
    EXPECT_TRUE(ExecuteTopScreenItemDispatch(0x2C3960, m, state, frame, runtime));
    EXPECT_EQ(state.r[0], 1u);
    // The three answers were true, false and true, hence three calls and two true results. A false
    // answer still counts as answered.
    EXPECT_EQ(runtime.query_calls[2], 3u);
    EXPECT_EQ(runtime.query_true_results[2], 2u);

    runtime.trace_enabled = true;
    // One call more than the trace can hold. r14 differs in each pass, so a record's return
    // address tells which call made it.
    for (int i = 0; i < 129; ++i) {
        state.r[14] = 0x2D0000 + 4 * static_cast<std::uint32_t>(i);
        ASSERT_TRUE(ExecuteTopScreenItemDispatch(0x2C3960, m, state, frame, runtime));
    }
    ASSERT_EQ(runtime.trace.size(), kTopScreenItemQueryTraceLimit);
    const TopScreenItemQueryTrace& last = runtime.trace.back();
    EXPECT_EQ(last.entry, 0x2C3960u);
    // The last record comes from i = 127, the 128th call. A full trace therefore drops new records
    // and keeps the old ones.
    EXPECT_EQ(last.return_pc, 0x2D0000u + 4 * 127);
    EXPECT_EQ(last.flags, 0x04000000u);
    EXPECT_EQ(last.native, 1u);
    EXPECT_EQ(last.result, 1u);
    EXPECT_EQ(last.frame.zr_held, 1u);
    // 3 earlier calls plus 129 in the loop make 132, so counting goes on after the trace is full.
    EXPECT_EQ(runtime.query_calls[2], 132u);
}

TEST(TopScreenItemDispatch, UnreadableQueryWordsDecline) {
    HudMemory hud(0x500000);  // the button words are unmapped
    TopScreenItemDispatchRuntime runtime;
    GuestState state;
    TopScreenExtendedInputFrame frame;
    // With this press set, the override has something to answer, so the refusals come from the
    // unreadable words and not from idle input.
    frame.zr_pressed = 1;
    EXPECT_FALSE(ResolveTopScreenItemQueryGuest(hud.Memory(), 0x349504, frame, nullptr));
    EXPECT_FALSE(ResolveTopScreenItemQueryGuest(hud.Memory(), 0x2C3970, frame, nullptr));
    EXPECT_FALSE(ExecuteTopScreenItemDispatch(0x349504, hud.Memory(), state, frame, runtime));
    EXPECT_FALSE(ExecuteTopScreenItemDispatch(0x100000, hud.Memory(), state, frame, runtime));
    // Index 0 belongs to 0x349504. Its call is counted although the read failed, with no true
    // result, and the unlisted entry 0x100000 adds nothing.
    EXPECT_EQ(runtime.query_calls[0], 1u);
    EXPECT_EQ(runtime.query_true_results[0], 0u);
}

// Seeds a scene that counts as gameplay, from which the tests break one condition after another.
// The brace lists passed to Prepare read view, velluna, L, R.
class GameplayDpad : public ::testing::Test {
protected:
    void SetUp() override {
        hud.Put<std::uint32_t>(0x5043E0, kDispatchPlay);
        hud.Put<std::uint8_t>(kDispatchPlay + 0x100, 3);
        hud.Put<std::uint8_t>(kDispatchPlay + 0x101, 2);
        hud.Put<std::uint16_t>(kDispatchPlay + 0x2DD4, 5);
        hud.Put<std::uint32_t>(0x50AF68, 2);
    }
    HudMemory hud;
    // Members are initialised in declaration order, so hud has to stay above this reference, which
    // binds to its memory.
    NativeA32Memory& m = hud.Memory();
    TopScreenGameplayDpadResult result;
    std::string error;
};

TEST_F(GameplayDpad, LAndRTogetherOnlyReportTheCombo) {
    // View is pressed as well as L and R, so a start would be possible. Comparing the whole range
    // shows that the combo leaves every fixed guest word as it was.
    const auto before = Snapshot(m);
    ASSERT_TRUE(PrepareTopScreenGameplayDpadGuest(m, {true, false, true, true}, &result, &error)) << error;
    EXPECT_TRUE(result.gameplay);
    EXPECT_TRUE(result.lr_combo);
    EXPECT_FALSE(result.view_started);
    EXPECT_EQ(Snapshot(m), before);
}

TEST_F(GameplayDpad, ViewStartsTheTransitionUnderItsGates) {
    ASSERT_TRUE(PrepareTopScreenGameplayDpadGuest(m, {true, false, false, false}, &result, &error)) << error;
    EXPECT_TRUE(result.view_started);
    EXPECT_EQ(Word(m, 0x50AF6C), 6u);
    EXPECT_EQ(Word(m, 0x50AF68), 1u);
    EXPECT_EQ(Word(m, 0x565660), 0u);

    // The companion variant also raises its own word; a blocked flags bit stops the plain one.
    hud.Put<std::uint32_t>(0x50AF68, 2);
    hud.Put<std::uint32_t>(0x50AFA4, 1);
    ASSERT_TRUE(PrepareTopScreenGameplayDpadGuest(m, {true, false, false, false}, &result, &error)) << error;
    EXPECT_EQ(Word(m, 0x565660), 1u);
    hud.Put<std::uint32_t>(0x50AF68, 2);
    hud.Put<std::uint32_t>(0x50AFA4, 0);
    hud.Put<std::uint32_t>(0x50AF9C, 1u << 28);
    ASSERT_TRUE(PrepareTopScreenGameplayDpadGuest(m, {true, false, false, false}, &result, &error)) << error;
    // The same result object held true after the previous call, so false here also shows that
    // Prepare resets it.
    EXPECT_FALSE(result.view_started);
    EXPECT_EQ(Word(m, 0x50AF68), 2u);

    // A special-mode owner, R held or a non-gameplay scene leave the view alone.
    hud.Put<std::uint32_t>(0x50AF9C, 0);
    // The check takes two hops: the play block points to an owner, and a nonzero word at +0x12B8
    // in that owner blocks the view. A null owner pointer, set further down, means no owner and is
    // not an error.
    hud.Put<std::uint32_t>(kDispatchPlay + 0x20AC, kHudHeap + 0x10000);
    hud.Put<std::uint32_t>(kHudHeap + 0x10000 + 0x12B8, 1);
    ASSERT_TRUE(PrepareTopScreenGameplayDpadGuest(m, {true, false, false, false}, &result, &error)) << error;
    EXPECT_FALSE(result.view_started);
    hud.Put<std::uint32_t>(kDispatchPlay + 0x20AC, 0);
    ASSERT_TRUE(PrepareTopScreenGameplayDpadGuest(m, {true, false, false, true}, &result, &error)) << error;
    EXPECT_FALSE(result.view_started);
    hud.Put<std::uint8_t>(kDispatchPlay + 0x101, 1);
    // Being outside gameplay is a normal outcome: Prepare returns true and reports it through the
    // gameplay flag.
    ASSERT_TRUE(PrepareTopScreenGameplayDpadGuest(m, {true, false, false, false}, &result, &error)) << error;
    EXPECT_FALSE(result.gameplay);
    EXPECT_EQ(Word(m, 0x50AF68), 2u);
}

TEST_F(GameplayDpad, VellunaIsReadyThenCommittedOnTheRoutinesYes) {
    ASSERT_TRUE(PrepareTopScreenGameplayDpadGuest(m, {false, true, false, false}, &result, &error)) << error;
    EXPECT_TRUE(result.velluna_ready);
    // An answer of 0 from the routine is a success that writes nothing. It also leaves
    // velluna_ready usable, since the next call commits with the same result.
    ASSERT_TRUE(CommitTopScreenGameplayVellunaGuest(m, 0, &result, &error));
    EXPECT_FALSE(result.velluna_committed);
    EXPECT_EQ(Word(m, 0x50AF94), 0u);
    ASSERT_TRUE(CommitTopScreenGameplayVellunaGuest(m, 1, &result, &error)) << error;
    EXPECT_TRUE(result.velluna_committed);
    EXPECT_EQ(Word(m, 0x50AF94), 1u);
    EXPECT_EQ(Word(m, 0x50AF68), 1u);

    hud.Put<std::uint32_t>(0x5043EC, 1);
    ASSERT_TRUE(PrepareTopScreenGameplayDpadGuest(m, {false, true, false, false}, &result, &error));
    EXPECT_FALSE(result.velluna_ready);
}

TEST_F(GameplayDpad, FailuresNameWhatWasUnreadable) {
    EXPECT_FALSE(PrepareTopScreenGameplayDpadGuest(m, {true, false, false, false}, nullptr, &error));
    EXPECT_EQ(error, "TopScreen gameplay D-pad result is null");
    EXPECT_FALSE(CommitTopScreenGameplayVellunaGuest(m, 1, nullptr, &error));
    EXPECT_EQ(error, "TopScreen gameplay D-pad result is null");
    // The pointer itself can still be read but leads to unmapped memory, so the error names the
    // next hop, the scene mode, and not the scene owner.
    hud.Put<std::uint32_t>(0x5043E0, 0x7000000);
    EXPECT_FALSE(PrepareTopScreenGameplayDpadGuest(m, {true, false, false, false}, &result, &error));
    EXPECT_EQ(error, "cannot read TopScreen gameplay scene mode");
    hud.Put<std::uint32_t>(0x5043E0, kDispatchPlay);
    hud.Put<std::uint32_t>(kDispatchPlay + 0x20AC, 0x7000000);
    EXPECT_FALSE(PrepareTopScreenGameplayDpadGuest(m, {true, false, false, false}, &result, &error));
    EXPECT_EQ(error, "cannot read TopScreen Yelm special owner");

    // Nothing pressed reads nothing at all.
    HudMemory empty(0x4FD000);
    EXPECT_TRUE(PrepareTopScreenGameplayDpadGuest(empty.Memory(), {}, &result, &error));
    EXPECT_FALSE(PrepareTopScreenGameplayDpadGuest(empty.Memory(), {false, true, false, false}, &result, &error));
    EXPECT_EQ(error, "cannot read TopScreen gameplay scene owner");

    // A velluna commit into read-only words is refused whole.
    HudMemory locked(0x4FD000);
    locked.Map("flags", 0x50A000, 0x1000, false);
    TopScreenGameplayDpadResult ready;
    // The flag is set by hand and the routine's answer is 1, so Commit gets as far as its write.
    // The page is mapped read-only, which makes that write the step that fails.
    ready.velluna_ready = true;
    EXPECT_FALSE(CommitTopScreenGameplayVellunaGuest(locked.Memory(), 1, &ready, &error));
    EXPECT_EQ(error, "cannot commit TopScreen velluna transition");
    EXPECT_FALSE(ready.velluna_committed);
}

}  // namespace
}  // namespace TavroNativeGame
